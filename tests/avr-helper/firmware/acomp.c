// Analog comparator interrupt on rising output edges: each interrupt reports
// ACSR with ACO; the test moves AIN0 (D6) and AIN1 (D7).
#include "report.h"
#include <avr/interrupt.h>

ISR(ANALOG_COMP_vect)
{
    report_byte(ACSR & (1 << ACO) ? 1 : 0);
}

int main(void)
{
    ACSR = (1 << ACI) | (1 << ACIE) | (1 << ACIS1) | (1 << ACIS0);
    sei();
    report_byte(0x55); // ready
    for (;;)
        ;
}
