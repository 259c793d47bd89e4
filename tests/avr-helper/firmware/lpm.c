// Reads a table from flash with LPM and reports its checksum and two bytes.
#include "report.h"
#include <avr/pgmspace.h>

static const uint8_t table[64] PROGMEM = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4,  6, 2,
                                          6, 4, 3, 3, 8, 3, 2, 7, 9, 5, 0, 2, 8, 8, 4, 1, 9, 7, 1, 6,  9, 3,
                                          9, 9, 3, 7, 5, 1, 0, 5, 8, 2, 0, 9, 7, 4, 9, 4, 4, 5, 9, 200};

int main(void)
{
    uint16_t sum = 0;
    for (uint8_t i = 0; i < sizeof table; ++i)
        sum = (uint16_t)(sum * 31u + pgm_read_byte(&table[i]));
    report_u16(sum);
    report_byte(pgm_read_byte(&table[0]));
    report_byte(pgm_read_byte(&table[63]));
    report_done();
    for (;;) {}
}
