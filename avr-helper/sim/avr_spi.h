// SPI at pin level: a master clocks SCK from a cycle timer and shifts MOSI /
// samples MISO on the edges of the four CPOL/CPHA modes; a slave follows the
// SCK edges the circuit drives while SS is low.
#pragma once

#include "sim/avr_core.h"
#include "sim/avr_twi.h"

namespace studio::arduino {

struct avr_ioport_unit_t;

enum {
    SPI_IRQ_INPUT = 0,
    SPI_IRQ_OUTPUT,
    SPI_IRQ_COUNT,
};

struct avr_spi_unit_t
{
    avr_io_t io;
    char name = 0;
    avr_bitfield_t power_bit;
    uint16_t spdr_addr = 0, spcr_addr = 0, spsr_addr = 0;
    avr_bitfield_t spe, mstr, cpol, cpha, dord;
    avr_bitfield_t wcol;
    avr_bitfield_t spr0, spr1, spi2x;
    avr_bitfield_t ss_pin, mosi_pin, miso_pin, sck_pin;
    avr_vector_t vector;
    uint8_t tx_data = 0;
    uint8_t rx_data = 0;
    uint8_t shift_out = 0, shift_in = 0;
    uint8_t mode = 0; // 0 off, 1 master, 2 slave
    uint8_t updating = 0;
    uint8_t active = 0;
    uint8_t selected = 0;
    uint8_t edges = 0;
    uint8_t sck_level = 0;
    uint8_t mosi_level = 0;
    uint8_t latched_cpha = 0, latched_cpol = 0, latched_dord = 0;
    uint8_t half_period = 2;
    uint8_t status_seen = 0;
    avr_edge_hook_t edge_callback{nullptr, nullptr};
    // pins resolved at init
    avr_ioport_unit_t *ss_port = nullptr, *mosi_port = nullptr, *miso_port = nullptr, *sck_port = nullptr;
    uint8_t ss_mask = 0, mosi_mask = 0, miso_mask = 0, sck_mask = 0;
};

constexpr uint32_t AVR_IOCTL_SPI_GETIRQ(char n)
{
    return AVR_IOCTL_DEF('s', 'p', 'i', n);
}
constexpr uint32_t AVR_IOCTL_SPI_EDGE_HOOK(char n)
{
    return AVR_IOCTL_DEF('s', 'p', 'e', n);
}

void avr_spi_init(avr_t *avr, avr_spi_unit_t *spi);

} // namespace studio::arduino
