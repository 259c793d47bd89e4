// Output of the differential programs: standard output on the host, the
// GPIOR0 byte port on the AVR (GPIOR1 marks the end).
#pragma once
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#if defined(__AVR__)
#include <avr/io.h>
static void out_byte(char c) { GPIOR0 = (uint8_t)c; }
static void out_end(void)
{
    GPIOR1 = 1;
    for (;;) {
    }
}
#else
static void out_byte(char c) { putchar(c); }
static void out_end(void) { fflush(stdout); }
#endif

static void out_str(const char *s)
{
    while (*s)
        out_byte(*s++);
}

static char line[96];
#define OUT(...)                                                                                                       \
    do {                                                                                                               \
        snprintf(line, sizeof line, __VA_ARGS__);                                                                      \
        out_str(line);                                                                                                 \
    } while (0)
