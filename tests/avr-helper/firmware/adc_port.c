// Converts A0 over and over (AVCC reference, prescaler 128) and shows the
// upper 8 bits of each result on PORTD (D0..D7).
#include <avr/io.h>

int main(void)
{
    DDRD = 0xFF;
    ADMUX = 1 << REFS0;
    ADCSRA = (1 << ADEN) | 7;
    for (;;) {
        ADCSRA |= 1 << ADSC;
        while (ADCSRA & (1 << ADSC))
            ;
        unsigned int v = ADCL;
        v |= (unsigned int)ADCH << 8;
        PORTD = (unsigned char)(v >> 2);
    }
}
