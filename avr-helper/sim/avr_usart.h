// USART at bit level: TXD is driven bit by bit at the baud rate, RXD is
// received with the three-sample majority vote (asynchronous) or at the XCK
// edges (synchronous master and slave, master SPI mode), and
// characters from the serial monitor reach UDR paced one frame apart. Every
// transmitted character also leaves on "9>out" when its frame ends.
#pragma once

#include "sim/avr_core.h"
#include "sim/avr_uart.h"

namespace studio::arduino {

struct avr_ioport_unit_t;

struct avr_usart_sample_hook_t
{
    void (*hook)(void *datum, uint64_t cycle, int sampling) = nullptr;
    void *datum = nullptr;
};

struct avr_usart_unit_t
{
    avr_io_t io;
    char name = 0;
    avr_bitfield_t power_bit;
    uint16_t udr_addr = 0, ucsra_addr = 0, ucsrb_addr = 0, ucsrc_addr = 0;
    avr_bitfield_t rxen, txen, u2x, usbs, ucsz, ucsz2, fe, dor, upe, rxb8;
    uint16_t ubrrl = 0, ubrrh = 0;
    avr_vector_t rxc, txc, udre;

    uint16_t monitor_fifo[64] = {};
    uint16_t monitor_read = 0, monitor_write = 0;
    uint32_t flags = 0;
    avr_ioport_unit_t *rxd = nullptr, *txd = nullptr;
    uint8_t rxd_mask = 0, txd_mask = 0;
    avr_usart_sample_hook_t sample;
    uint8_t gated = 0, power_reduced = 0, sleeping = 0;
    uint8_t tx_level = 1, rx_level = 1;
    uint8_t udr_full = 0, tx_busy = 0, tx_draining = 0;
    uint8_t tx_index = 0, tx_length = 0;
    uint16_t tx_data = 0;
    uint32_t tx_frame = 0;
    uint16_t tx_sent = 0;
    uint64_t tx_period = 0;
    uint8_t rx_active = 0, rx_bit_index = 0, rx_count = 0, rx_held = 0, dor_pending = 0;
    uint8_t samples = 0, samples_high = 0;
    uint16_t rx_shift = 0, rx_held_word = 0;
    uint16_t rx_buffer[2] = {};
    uint32_t rx_format = 0;
    uint64_t rx_step = 0, rx_bit_period = 0;
    uint64_t saved_timers[3] = {};

    // synchronous modes: XCK, and master SPI mode (UMSEL 3)
    avr_ioport_unit_t *xck = nullptr;
    uint8_t xck_mask = 0;
    uint8_t xck_out = 0, xck_level = 0, xck_seen = 0;
    uint8_t sync_edges = 0, sync_bits = 0;
};

void avr_usart_init(avr_t *avr, avr_usart_unit_t *usart);
void avr_usart_clock_gate(avr_usart_unit_t *usart, bool power_reduced, bool sleeping);

} // namespace studio::arduino
