/* An I2C device on two port lines, bit-banged by the library: it follows
 * start, stop, address and data bytes, acknowledges and answers reads. */
#include "t2fake_internal.h"
#include <string.h>

static struct
{
    int on, port, scl, sda; /* bus lines */
    int scl_lv, sda_lv;     /* levels seen on the wire */
    int state;              /* 0 idle, 1 receiving, 2 sending */
    int bits, acking, reading;
    uint8_t byte, out, addr;
    unsigned index;
    int drive; /* device pulls SDA low */
} i2c;
uint8_t (*t2fake_i2c_reply)(uint8_t addr, unsigned index);
int (*t2fake_i2c_present)(uint8_t addr);
uint8_t t2fake_i2c_written[64];
unsigned t2fake_i2c_written_len;
void t2fake_i2c_attach(int port, int scl, int sda)
{
    memset(&i2c, 0, sizeof i2c);
    i2c.on = 1;
    i2c.port = port;
    i2c.scl = scl;
    i2c.sda = sda;
    i2c.scl_lv = i2c.sda_lv = 1;
}
void t2fake_i2c_detach(void)
{
    i2c.on = 0;
}
static int i2c_master_scl(void)
{
    GPIO_TypeDef *p = &t2fake_gpio[i2c.port];
    return (t2fake_pin_mode(i2c.port, i2c.scl) == GPIO_MODE_OUTPUT_PP) ? (int)((p->ODR >> i2c.scl) & 1) : 1;
}
static int i2c_master_sda(void)
{
    GPIO_TypeDef *p = &t2fake_gpio[i2c.port];
    return t2fake_pin_mode(i2c.port, i2c.sda) == GPIO_MODE_OUTPUT_PP ? (int)((p->ODR >> i2c.sda) & 1) : 1;
}

static void i2c_start(void)
{
    i2c.state = 1;
    i2c.bits = 0;
    i2c.acking = 0;
    i2c.drive = 0;
    i2c.index = 0;
    i2c.addr = 0;
    i2c.reading = 0;
}
static void i2c_stop(void)
{
    i2c.state = 0;
    i2c.drive = 0;
}

/* SCL rising: the master's acknowledge of a sent byte, or a received bit */
static void i2c_sample(int sda)
{
    if (i2c.acking) {
        if (i2c.state == 2 && sda)
            i2c.state = 0; /* master said: no more */
    } else if (i2c.state == 1) {
        i2c.byte = (uint8_t)(i2c.byte << 1 | sda);
        ++i2c.bits;
    }
}

/* The acknowledge clock is over: a read goes on with the reply's next byte
 * and its first bit. */
static void i2c_end_ack(void)
{
    i2c.acking = 0;
    i2c.drive = 0;
    if (i2c.reading) {
        i2c.state = i2c.state ? 2 : 0;
        if (i2c.state == 2) {
            i2c.out = t2fake_i2c_reply ? t2fake_i2c_reply(i2c.addr, i2c.index++) : 0xFF;
            i2c.bits = 0;
        }
    }
    if (i2c.state == 2) {
        i2c.drive = !((i2c.out >> 7) & 1);
        i2c.bits = 1;
    }
}

/* The first byte after a start: answers whether a device has the address. */
static int i2c_take_address(void)
{
    i2c.addr = i2c.byte;
    int ack = t2fake_i2c_present && t2fake_i2c_present(i2c.addr);
    i2c.reading = i2c.addr & 1;
    if (!i2c.reading)
        t2fake_i2c_written_len = 0;
    return ack;
}

/* Eight bits in: keep the address or the data byte and acknowledge it, or
 * leave the bus on a missing device. */
static void i2c_byte_received(void)
{
    int ack = 1;
    if (i2c.addr == 0) {
        ack = i2c_take_address();
    } else if (t2fake_i2c_written_len < sizeof t2fake_i2c_written) {
        t2fake_i2c_written[t2fake_i2c_written_len++] = i2c.byte;
    }
    if (!ack) {
        i2c.state = 0;
        return;
    }
    i2c.drive = 1;
    i2c.acking = 1;
    i2c.bits = 0;
}

/* Sending: the next bit of the reply byte, then SDA released for the
 * master's acknowledge. */
static void i2c_send_bit(void)
{
    if (i2c.bits < 8) {
        i2c.drive = !((i2c.out >> (7 - i2c.bits)) & 1);
        ++i2c.bits;
    } else {
        i2c.drive = 0;
        i2c.acking = 1;
    }
}

/* SCL falling: the device sets what it drives for the next clock */
static void i2c_drive(void)
{
    if (i2c.acking)
        i2c_end_ack();
    else if (i2c.state == 1 && i2c.bits == 8)
        i2c_byte_received();
    else if (i2c.state == 2)
        i2c_send_bit();
}

static void i2c_edge(void)
{
    if (!i2c.on)
        return;
    int scl = i2c_master_scl();
    int sda = i2c_master_sda() && !i2c.drive;
    int old_scl = i2c.scl_lv, old_sda = i2c.sda_lv;
    i2c.scl_lv = scl;
    i2c.sda_lv = sda;
    if (old_scl && scl && old_sda && !sda) {
        i2c_start();
        return;
    }
    if (old_scl && scl && !old_sda && sda) {
        i2c_stop();
        return;
    }
    if (!i2c.state)
        return;
    if (!old_scl && scl)
        i2c_sample(sda);
    else if (old_scl && !scl)
        i2c_drive();
}
static void i2c_update(void)
{
    if (!i2c.on)
        return;
    i2c_edge();
    i2c.sda_lv = i2c_master_sda() && !i2c.drive; /* the device may have changed its drive */
}

void t2fake_i2c_lines_changed(int port)
{
    if (i2c.on && port == i2c.port)
        i2c_update();
}
int t2fake_i2c_sda_line(int port, int pin)
{
    return i2c.on && port == i2c.port && pin == i2c.sda;
}
int t2fake_i2c_sda_level(void)
{
    return i2c.sda_lv;
}
