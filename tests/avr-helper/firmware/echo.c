// Serial echo at 115200 baud: every received byte goes back out. With HOLD
// defined the receiver is enabled but never read.
#include <avr/io.h>

int main(void)
{
    UBRR0H = 0;
    UBRR0L = 16;
    UCSR0A = 1 << U2X0;
    UCSR0C = 3 << UCSZ00;
    UCSR0B = (1 << RXEN0) | (1 << TXEN0);
    for (;;) {
#ifndef HOLD
        if (UCSR0A & (1 << RXC0)) {
            const uint8_t c = UDR0;
            while (!(UCSR0A & (1 << UDRE0))) {}
            UDR0 = c;
        }
#endif
    }
}
