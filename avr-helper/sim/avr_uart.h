// USART at character level: characters leave at once on "8>out", received
// characters are presented one character time apart; the flags follow the
// baud rate through cycle timers.
#pragma once

#include "sim/avr_core.h"

namespace studio::arduino {

enum {
    UART_IRQ_INPUT = 0,
    UART_IRQ_OUTPUT,
    UART_IRQ_OUT_XON,
    UART_IRQ_OUT_XOFF,
    UART_IRQ_COUNT,
};

enum : uint32_t {
    AVR_UART_FLAG_POLL_SLEEP = 1,
    AVR_UART_FLAG_STDIO = 2,
};

struct avr_uart_unit_t
{
    avr_io_t io;
    char name = 0;
    avr_bitfield_t power_bit;
    uint16_t udr_addr = 0, ucsra_addr = 0, ucsrb_addr = 0, ucsrc_addr = 0;
    avr_bitfield_t rxen, txen, u2x, usbs, ucsz, ucsz2, fe, dor, upe, rxb8;
    uint16_t ubrrl = 0, ubrrh = 0;
    avr_vector_t rxc, txc, udrc;

    uint16_t monitor_fifo[64] = {};
    uint16_t monitor_read = 0, monitor_write = 0;
    uint8_t tx_pending = 0;
    uint32_t fast_reads = 0;
    uint32_t flags = 3;
    uint64_t cycles_per_char = 0;
    uint64_t rx_start = 0;
    char *echo_line = nullptr;
    uint32_t echo_length = 0;
};

constexpr uint32_t AVR_IOCTL_UART_GETIRQ(char n)
{
    return AVR_IOCTL_DEF('u', 'a', 'r', n);
}
constexpr uint32_t AVR_IOCTL_UART_SET_FLAGS(char n)
{
    return AVR_IOCTL_DEF('u', 'a', 's', n);
}
constexpr uint32_t AVR_IOCTL_UART_GET_FLAGS(char n)
{
    return AVR_IOCTL_DEF('u', 'a', 'g', n);
}

void avr_uart_init(avr_t *avr, avr_uart_unit_t *uart);

} // namespace studio::arduino
