// Timer 0 in CTC mode interrupts every 1000 cycles (OCR0A 124, prescaler 8);
// the ISR counts while the main loop does busy arithmetic. The low byte of the
// count goes to GPIOR0; the whole count (`ticks`) and the loop's result
// (`work`) stay in SRAM for the benchmark to read. Built with -DPOLL, each
// round also copies the count the way millis() does, with interrupts off for
// the copy and SREG restored after it.
#include "report.h"
#include <avr/interrupt.h>

volatile uint32_t ticks;
volatile uint32_t work;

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
    for (;;) {
        x = x * 1103515245u + 12345u;
#ifdef POLL
        uint8_t s = SREG;
        cli();
        uint32_t t = ticks;
        SREG = s;
        x ^= t;
#endif
        work = x;
    }
}
