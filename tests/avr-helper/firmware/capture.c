// Input capture on ICP1 (D8), rising edge, prescaler 64: the captured count
// goes out on the serial port as two bytes, low first.
#include <avr/io.h>

static void put(uint8_t c)
{
    while (!(UCSR0A & (1 << UDRE0))) {}
    UDR0 = c;
}

int main(void)
{
    UBRR0H = 0;
    UBRR0L = 16;
    UCSR0A = 1 << U2X0;
    UCSR0C = 3 << UCSZ00;
    UCSR0B = 1 << TXEN0;
    TCNT1 = 0;
    TCCR1B = (1 << ICES1) | (1 << CS11) | (1 << CS10);
    while (!(TIFR1 & (1 << ICF1))) {}
    const uint16_t at = ICR1;
    put((uint8_t)at);
    put((uint8_t)(at >> 8));
    for (;;) {}
}
