// Test firmware reports its results through two general-purpose I/O
// registers that the tests watch: bytes on GPIOR0, the end marker on GPIOR1.
#pragma once
#include <avr/io.h>

static inline void report_byte(unsigned char b)
{
    GPIOR0 = b;
}
static inline void report_u16(unsigned int v)
{
    report_byte(v & 0xFF);
    report_byte(v >> 8);
}
static inline void report_done(void)
{
    GPIOR1 = 1;
}
