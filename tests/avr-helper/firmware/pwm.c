// analogWrite-style PWM the way the Arduino core sets the timers up: timer 0
// fast PWM, the other timers phase-correct 8-bit, prescaler 64 throughout.
#include <avr/io.h>

#define PC8 ((1 << WGM10))

int main(void)
{
    TCCR0A = (1 << WGM01) | (1 << WGM00);
    TCCR0B = (1 << CS01) | (1 << CS00);
    TCCR1B = (1 << CS11) | (1 << CS10);
    TCCR1A = PC8;
    TCCR2B = (1 << CS22);
    TCCR2A = (1 << WGM20);
#if defined(__AVR_ATmega2560__)
    TCCR3B = (1 << CS31) | (1 << CS30);
    TCCR3A = PC8;
    TCCR4B = (1 << CS41) | (1 << CS40);
    TCCR4A = PC8;
    TCCR5B = (1 << CS51) | (1 << CS50);
    TCCR5A = PC8;
    // D11 OC1A 64, D12 OC1B 191, D10 OC2A 100, D5 OC3A 10, D3 OC3C 250,
    // D6 OC4A 128, D8 OC4C 77, D46 OC5A 200, D44 OC5C 1
    DDRB |= (1 << 5) | (1 << 6) | (1 << 4);
    DDRE |= (1 << 3) | (1 << 5);
    DDRH |= (1 << 3) | (1 << 5);
    DDRL |= (1 << 3) | (1 << 5);
    TCCR1A |= (1 << COM1A1) | (1 << COM1B1);
    OCR1A = 64;
    OCR1B = 191;
    TCCR2A |= (1 << COM2A1);
    OCR2A = 100;
    TCCR3A |= (1 << COM3A1) | (1 << COM3C1);
    OCR3A = 10;
    OCR3C = 250;
    TCCR4A |= (1 << COM4A1) | (1 << COM4C1);
    OCR4A = 128;
    OCR4C = 77;
    TCCR5A |= (1 << COM5A1) | (1 << COM5C1);
    OCR5A = 200;
    OCR5C = 1;
#else
    // D6 OC0A 50 (fast), D9 OC1A 128, D10 OC1B 25, D11 OC2A 200, D3 OC2B 3
    DDRD |= (1 << 6) | (1 << 3);
    DDRB |= (1 << 1) | (1 << 2) | (1 << 3);
    TCCR0A |= (1 << COM0A1);
    OCR0A = 50;
    TCCR1A |= (1 << COM1A1) | (1 << COM1B1);
    OCR1A = 128;
    OCR1B = 25;
    TCCR2A |= (1 << COM2A1) | (1 << COM2B1);
    OCR2A = 200;
    OCR2B = 3;
#endif
    for (;;) {}
}
