// Counts its starts in EEPROM byte 0 and reports the count; the value
// survives a reset of the chip.
#include "report.h"
#include <avr/eeprom.h>

int main(void)
{
    uint8_t n = eeprom_read_byte((uint8_t *)0);
    if (n == 0xFF)
        n = 0;
    ++n;
    eeprom_update_byte((uint8_t *)0, n);
    eeprom_busy_wait();
    report_byte(eeprom_read_byte((uint8_t *)0));
    report_done();
    for (;;) {}
}
