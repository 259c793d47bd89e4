// Counts pin-change interrupts on D8 (PB0, PCINT0) and mirrors the count on
// PORTD; the main loop sleeps in idle between changes.
#include "report.h"
#include <avr/interrupt.h>
#include <avr/sleep.h>

volatile uint8_t count;

ISR(PCINT0_vect)
{
    ++count;
    PORTD = count;
    report_byte(count);
}

int main(void)
{
    DDRD = 0xFF;
    PORTB |= 1; // pull-up on D8
    PCMSK0 = 1;
    PCICR = 1;
    set_sleep_mode(SLEEP_MODE_IDLE);
    sei();
    for (;;)
        sleep_mode();
}
