// Output of the differential programs: standard output on the host, USART 0
// at 115200 baud on the AVR (the helper's serial output; GPIOR1 marks the end).
#pragma once
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#if defined(__AVR__)
#include <avr/io.h>
static void out_byte(char c)
{
    static uint8_t ready;
    // The port is set up once, on the first byte.
    if (!ready) {
        UBRR0H = 0;
        // At 16 MHz with double speed, 16 gives 16000000 / (8 * 17) = 117647 baud, about 2 % above
        // 115200.
        UBRR0L = 16;
        UCSR0A = 1 << U2X0;
        UCSR0C = 3 << UCSZ00;
        UCSR0B = 1 << TXEN0;
        ready = 1;
    }
    while (!(UCSR0A & (1 << UDRE0))) {}
    UDR0 = (uint8_t)c;
}
static void out_end(void)
{
    // Without a byte sent before, TXC0 is never set and this loop does not end.
    while (!(UCSR0A & (1 << TXC0))) {}
    GPIOR1 = 1;
    for (;;) {}
}
#else
static void out_byte(char c)
{
    putchar(c);
}
static void out_end(void)
{
    fflush(stdout);
}
#endif

static void out_str(const char *s)
{
    while (*s)
        out_byte(*s++);
}

// Room for 95 characters and the terminator; snprintf cuts longer text.
static char line[96];
#define OUT(...)                                                                                                       \
    do {                                                                                                               \
        snprintf(line, sizeof line, __VA_ARGS__);                                                                      \
        out_str(line);                                                                                                 \
    } while (0)
