// Toggles D13 (PB5, or PB7 on the Mega) every millisecond.
#include <avr/io.h>
#include <util/delay.h>

#if defined(__AVR_ATmega2560__)
#define LED (1 << 7)
#else
#define LED (1 << 5)
#endif

int main(void)
{
    DDRB |= LED;
    for (;;) {
        PORTB ^= LED;
        _delay_ms(1);
    }
}
