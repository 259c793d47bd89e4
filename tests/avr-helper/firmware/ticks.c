// Counts timer 0 compare A interrupts in its ISR while the main loop does busy
// arithmetic; the count goes to GPIOR0.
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
    TIMSK0 = 1 << OCIE0A;
    sei();
    uint32_t x = 1;
    for (;;)
        x = x * 1103515245u + 12345u;
}
