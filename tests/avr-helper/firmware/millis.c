// Arduino-style time keeping: timer 0 in fast PWM with prescaler 64, the
// overflow ISR counts milliseconds; OC0A (D6) carries a PWM of OCR0A 63. The
// millisecond count after about 100 ms is reported.
#include "report.h"
#include <avr/interrupt.h>

volatile uint32_t overflows;

ISR(TIMER0_OVF_vect)
{
    ++overflows;
}

static uint32_t millis(void)
{
    uint8_t s = SREG;
    cli();
    uint32_t m = overflows;
    SREG = s;
    return m * 1024u / 1000u;
}

int main(void)
{
    DDRD |= 1 << 6;
    TCCR0A = (1 << COM0A1) | (1 << WGM01) | (1 << WGM00);
    OCR0A = 63;
    TCCR0B = (1 << CS01) | (1 << CS00);
    TIMSK0 = 1 << TOIE0;
    sei();
    while (millis() < 100) {}
    report_u16((uint16_t)millis());
    report_done();
    for (;;) {}
}
