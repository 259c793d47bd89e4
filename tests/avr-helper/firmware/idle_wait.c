// Waits in polling loops that only read SRAM, as the Wire library waits for
// its interrupt-driven transfers: timer 0 interrupts every 160 cycles (OCR0A
// 19, prescaler 8) and its ISR moves the state the loops read. Each round
// reports a byte on GPIOR0; after 200 rounds GPIOR1 marks the end. GPIOR2 is
// written while one of the waits lasts.
#include "report.h"
#include <avr/interrupt.h>

volatile uint8_t state;
volatile uint32_t timeout;
volatile uint16_t ticks;
volatile uint8_t stored;
volatile uint8_t rounds;

ISR(TIMER0_COMPA_vect)
{
    ++ticks;
    if ((ticks & 3) == 0)
        state = state ? 0 : 2;
}

int main(void)
{
    TCCR0A = 1 << WGM01;
    OCR0A = 19;
    TIMSK0 = 1 << OCIE0A;
    TCCR0B = 1 << CS01;
    sei();
    uint8_t spins = 0;
    for (uint8_t round = 0; round < 200; ++round) {
        // the Wire library's wait: the state, then a 32-bit timeout that stays 0
        while (state == 2) {
            if (timeout > 0ul)
                break;
        }
        // a plain wait on one byte
        while (state == 0) {}
        // a wait that counts in SRAM and leaves its registers and flags as it found them
        while (state == 2)
            __asm__ volatile("lds r24, rounds\n\tsubi r24, 0xFF\n\tsts rounds, r24\n\tclr r24" ::: "r24", "memory");
        // a wait that writes the same byte to a register someone listens to
        while (state == 0)
            GPIOR2 = 1;
        // waits that write: a count, and the same byte again and again
        uint8_t seen = ticks;
        while ((uint8_t)ticks == seen)
            ++spins;
        seen = ticks;
        while ((uint8_t)ticks == seen)
            stored = 5;
        report_byte((uint8_t)(ticks ^ spins ^ rounds));
    }
    report_done();
    for (;;) {}
}
