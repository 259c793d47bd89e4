// Two-wire interface (I2C) with the message bus model: every bus event is a
// 32-bit bus word on the output endpoint, answered on the input endpoint.
#pragma once

#include "sim/avr_core.h"

namespace studio::arduino {

enum {
    TWI_IRQ_INPUT = 0,
    TWI_IRQ_OUTPUT,
    TWI_IRQ_STATUS,
    TWI_IRQ_COUNT,
};

enum : uint8_t {
    TWI_COND_START = 0x01,
    TWI_COND_STOP = 0x02,
    TWI_COND_ADDR = 0x04,
    TWI_COND_ACK = 0x08,
    TWI_COND_WRITE = 0x10,
    TWI_COND_READ = 0x20,
};

enum : uint8_t {
    TWI_STATE_START = 0x01,
    TWI_STATE_ADDR = 0x04,
    TWI_STATE_ACK = 0x08,
    TWI_STATE_LATCHED = 0x10,
    TWI_STATE_READ = 0x20,
    TWI_STATE_SLAVE = 0x40,
};

constexpr uint32_t AVR_IOCTL_TWI_GETIRQ(char n)
{
    return AVR_IOCTL_DEF('t', 'w', 'i', n);
}
constexpr uint32_t AVR_IOCTL_TWI_EDGE_HOOK(char n)
{
    return AVR_IOCTL_DEF('t', 'w', 'e', n);
}

// Record handed to the edge-hook control request.
struct avr_edge_hook_t
{
    void (*hook)(void *datum, uint64_t cycle, int force);
    void *datum;
};

struct avr_ioport_unit_t;

// State of the pin-level bus engine (ATmega328P: SDA on PC4, SCL on PC5).
struct avr_twi_gpio_t
{
    uint8_t active = 0;
    uint8_t bus_busy = 0;
    int driving = 0;
    uint8_t sda = 1, scl = 1;           // sampled levels
    uint8_t sda_pull = 0, scl_pull = 0; // 1 = the engine pulls the line low
    uint8_t last_status = 0xF8;
    uint8_t master = 0;
    uint8_t phase = 0;     // 0 idle, 1 START wanted, 2 START made, 3/4 STOP, 5 SCL high, 6 SCL low
    uint8_t operation = 0; // 0 address, 1 data write, 2 data read
    uint8_t repeated = 0;
    uint8_t bits = 0;
    uint8_t shift = 0;
    uint8_t ack = 0;
    uint8_t bridge_answered = 0;
    uint8_t bridge_data = 0xFF;
    uint32_t half_period = 0;
    uint8_t slave_state = 0; // 0 idle, 1 address, 2 receive, 3 transmit, 4 wait for firmware, 5 not addressed
    uint8_t slave_bits = 0;
    uint8_t slave_shift = 0;
    uint8_t general_call = 0;
    uint8_t slave_ack = 0;
    uint8_t pending_status = 0;
    uint8_t lost_arbitration = 0;
};

struct avr_twi_t
{
    avr_io_t io;
    char name = 0;
    avr_bitfield_t disabled; // PRTWI
    uint16_t r_twbr = 0, r_twcr = 0, r_twsr = 0, r_twar = 0, r_twamr = 0, r_twdr = 0;
    avr_bitfield_t twen, twea, twsta, twsto, twwc;
    avr_bitfield_t twsr; // status field
    avr_bitfield_t twps; // prescaler field
    avr_vector_t twi;
    uint8_t state = 0;
    uint8_t peer_addr = 0;
    uint8_t next_twstate = 0;
    avr_bitfield_t sda_pin, scl_pin; // absent: message model
    avr_ioport_unit_t *sda_port = nullptr, *scl_port = nullptr;
    uint8_t sda_mask = 0, scl_mask = 0;
    avr_edge_hook_t edge{nullptr, nullptr};
    avr_twi_gpio_t gpio;
};

uint32_t avr_twi_irq_msg(uint8_t flags, uint8_t address, uint8_t data);
void avr_twi_init(avr_t *avr, avr_twi_t *twi);
void avr_twi_clock_gate(avr_twi_t *twi);

} // namespace studio::arduino
