// SPI master loopback: sends four bytes in mode 0 at clock/16 and reports
// each byte received (the test wires MOSI back to MISO), then one byte in
// mode 3 with LSB first.
#include "report.h"

static unsigned char transfer(unsigned char b)
{
    SPDR = b;
    while (!(SPSR & (1 << SPIF)))
        ;
    return SPDR;
}

int main(void)
{
    DDRB = (1 << PB2) | (1 << PB3) | (1 << PB5); // SS, MOSI, SCK
    PORTB = 1 << PB2;
    SPCR = (1 << SPE) | (1 << MSTR) | (1 << SPR0);
    static const unsigned char bytes[4] = {0xA5, 0x3C, 0x00, 0xFF};
    for (unsigned char i = 0; i < 4; ++i)
        report_byte(transfer(bytes[i]));
    SPCR = (1 << SPE) | (1 << MSTR) | (1 << CPOL) | (1 << CPHA) | (1 << DORD);
    report_byte(transfer(0x81));
    report_done();
    for (;;)
        ;
}
