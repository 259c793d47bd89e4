// INT0 on falling edges, INT1 on any change: each interrupt reports 0x10 + n;
// the test drives D2 and D3.
#include "report.h"
#include <avr/interrupt.h>

ISR(INT0_vect)
{
    report_byte(0x10);
}
ISR(INT1_vect)
{
    report_byte(0x11);
}

int main(void)
{
    PORTD = (1 << PD2) | (1 << PD3); // pull-ups
    EICRA = (1 << ISC01) | (1 << ISC10);
    EIFR = 3;
    EIMSK = 3;
    sei();
    report_byte(0x01); // ready
    for (;;)
        ;
}
