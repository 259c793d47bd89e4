// TWI master traffic: writes two bytes to the device at 0x3C, then reads two
// bytes from it and reports them with the status codes seen; the first byte
// read ends up on PORTD.
#include "report.h"
#include <util/twi.h>

static uint8_t wait_twi(void)
{
    while (!(TWCR & (1 << TWINT))) {}
    return TW_STATUS;
}

static uint8_t start(void)
{
    TWCR = (1 << TWINT) | (1 << TWSTA) | (1 << TWEN);
    return wait_twi();
}

static uint8_t send(uint8_t b)
{
    TWDR = b;
    TWCR = (1 << TWINT) | (1 << TWEN);
    return wait_twi();
}

static uint8_t receive(uint8_t ack, uint8_t *status)
{
    TWCR = (1 << TWINT) | (1 << TWEN) | (ack ? (1 << TWEA) : 0);
    *status = wait_twi();
    return TWDR;
}

static void stop(void)
{
    TWCR = (1 << TWINT) | (1 << TWSTO) | (1 << TWEN);
}

int main(void)
{
    PORTC |= (1 << 4) | (1 << 5); // pull-ups on SDA and SCL, as the Wire library sets them
    TWBR = 72;                    // 100 kHz at 16 MHz
    report_byte(start());
    report_byte(send(0x3C << 1));
    report_byte(send(0x10));
    report_byte(send(0x20));
    stop();
    report_byte(start());
    report_byte(send((0x3C << 1) | 1));
    uint8_t st;
    uint8_t a = receive(1, &st);
    report_byte(st);
    report_byte(a);
    uint8_t b = receive(0, &st);
    report_byte(st);
    report_byte(b);
    stop();
    DDRD = 0xFF; // the first byte read, visible on D0..D7
    PORTD = a;
    report_done();
    for (;;) {}
}
