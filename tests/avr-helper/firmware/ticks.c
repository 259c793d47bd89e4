// Timer 0 in CTC mode interrupts every 1000 cycles (OCR0A 124, prescaler 8);
// the ISR counts while the main loop does busy arithmetic. The count goes to
// GPIOR0.
#include "report.h"
#include <avr/interrupt.h>

volatile uint16_t ticks;

ISR(TIMER0_COMPA_vect)
{
    ++ticks;
    GPIOR0 = (uint8_t)ticks;
}

int main(void)
{
    TCCR0A = 1 << WGM01;
    OCR0A = 124;
    TIMSK0 = 1 << OCIE0A;
    TCCR0B = 1 << CS01;
    sei();
    uint32_t x = 1;
    for (;;)
        x = x * 1103515245u + 12345u;
}
