/*
 * Simulates a USART one whole character at a time: a written byte leaves on an IRQ at once, and
 * cycle timers then move the flags at the pace of the configured baud rate. Received characters
 * wait in a 64-slot FIFO; input() starts rxcTimer(), which raises RXC, and udrRead() takes them
 * out. For sending, udrWrite() counts characters in tx_pending and txcTimer() counts them down.
 * The XON and XOFF IRQs tell the sender when to go on or pause. The unit's name, register
 * addresses and vectors must be filled in before avr_uart_init(), which registers the handlers
 * from them.
 */
#include "sim/avr_uart.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace studio::arduino {

namespace {

const char *uartIrqNames[UART_IRQ_COUNT] = {"8<in", "8>out", ">xon", ">xoff"};

// Adding 64 before the modulo keeps the result positive once the write index has wrapped: write 2
// and read 60 give -58 + 64 = 6 characters.
int fifoCount(const avr_uart_unit_t *u)
{
    return (u->monitor_write - u->monitor_read + 64) % 64;
}
bool fifoEmpty(const avr_uart_unit_t *u)
{
    return u->monitor_write == u->monitor_read;
}
// One slot stays unused because equal indices already mean an empty FIFO, so 63 characters is the
// limit.
bool fifoFull(const avr_uart_unit_t *u)
{
    return fifoCount(u) == 63;
}

// Repeats once per character time while characters wait. Returning 0 ends the timer, and input()
// starts it again.
avr_cycle_count_t rxcTimer(avr_t *avr, avr_cycle_count_t when, void *param)
{
    auto *u = static_cast<avr_uart_unit_t *>(param);
    if (!avr_regbit_get(avr, u->rxen) || fifoEmpty(u))
        return 0;
    // rx_start marks the moment RXC goes up, not every tick, because udrRead() measures from it
    // how fast the firmware empties the FIFO.
    if (!avr_regbit_get(avr, u->rxc.raised)) {
        u->rx_start = avr->cycle;
        u->fast_reads = 0;
    }
    avr_raise_interrupt(avr, &u->rxc);
    return when + u->cycles_per_char;
}

// Each tick finishes one character. With two pending, the first tick leaves one and lowers UDRE;
// the second raises TXC and then, if the transmitter is on, UDRE.
avr_cycle_count_t txcTimer(avr_t *avr, avr_cycle_count_t when, void *param)
{
    auto *u = static_cast<avr_uart_unit_t *>(param);
    if (u->tx_pending) {
        if (u->tx_pending == 1)
            avr_raise_interrupt(avr, &u->txc);
        u->tx_pending--;
        if (u->tx_pending) {
            if (avr_regbit_get(avr, u->udrc.raised))
                avr_clear_interrupt(avr, &u->udrc);
            return when + u->cycles_per_char;
        }
    }
    if (avr_regbit_get(avr, u->txen)) {
        avr_raise_interrupt(avr, &u->udrc);
        // While the UDRE interrupt is enabled the timer keeps running with nothing pending, so the
        // request is repeated every character time. Otherwise it stops, and the next udrWrite()
        // starts it again.
        if (avr_regbit_get(avr, u->udrc.enable))
            return when + u->cycles_per_char;
    }
    return 0;
}

void udrWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    auto *u = static_cast<avr_uart_unit_t *>(param);
    if (avr_regbit_get(avr, u->udrc.raised)) {
        avr_clear_interrupt(avr, &u->udrc);
        avr_regbit_clear(avr, u->udrc.raised);
    }
    if (u->flags & AVR_UART_FLAG_STDIO) {
        if (!u->echo_line)
            u->echo_line = static_cast<char *>(calloc(256, 1));
        u->echo_line[u->echo_length++] = v < ' ' ? '.' : char(v);
        u->echo_line[u->echo_length] = 0;
        // 255 characters and the terminating zero fill the 256-byte buffer exactly, so the line
        // has to be logged here at the latest. Control characters are already dots, so "Hi" plus a
        // newline is logged as "Hi.".
        if (v == '\n' || u->echo_length >= 255) {
            AVR_LOG(avr, LOG_OUTPUT, "\33[32m%s\n\33[0m", u->echo_line);
            u->echo_length = 0;
            u->echo_line[0] = 0;
        }
    }
    // The echo above also works with the transmitter off; the output IRQ and the flag timing do
    // not.
    if (avr_regbit_get(avr, u->txen)) {
        avr_raise_irq(&u->io.irq[UART_IRQ_OUTPUT], v);
        u->tx_pending++;
        if (u->tx_pending > 2)
            AVR_LOG(avr, LOG_TRACE, "UART%c: tx buffer overflow %d\n", u->name, u->tx_pending);
        // A running timer is left alone, since restarting it for a second character would stretch
        // the time of the first.
        if (!avr_cycle_timer_status(avr, txcTimer, u))
            avr_cycle_timer_register(avr, u->cycles_per_char, txcTimer, u);
    }
}

uint8_t udrRead(avr_t *avr, uint16_t addr, void *param)
{
    auto *u = static_cast<avr_uart_unit_t *>(param);
    uint8_t v = 0;
    if (avr_regbit_get(avr, u->rxen) && avr_regbit_get(avr, u->rxc.raised)) {
        if (fifoEmpty(u)) {
            AVR_LOG(avr, LOG_ERROR, "UART%c: BUG: rxc raised with empty rx buffer\n", u->name);
        } else {
            v = uint8_t(u->monitor_fifo[u->monitor_read]);
            u->monitor_read = uint16_t((u->monitor_read + 1) % 64);
        }
        u->fast_reads++;
        const uint64_t elapsed = avr->cycle - u->rx_start;
        // Limits reading to about the line rate. With 1000 cycles per character, RXC up at cycle 0
        // and reads at 100 and 200, the second read finds 200 < 2 * 1000 and drops RXC, so the
        // firmware has to wait for the next rxcTimer() tick before it sees more data.
        if (u->fast_reads > 1 && elapsed < u->fast_reads * u->cycles_per_char) {
            avr_clear_interrupt(avr, &u->rxc);
            avr_regbit_clear(avr, u->rxc.raised);
            u->fast_reads = 0;
        }
    } else {
        AVR_LOG(avr, LOG_TRACE, "UART%c: attempt to read empty rx buffer\n", u->name);
    }
    // RXC must not stay up with nothing left to read, so the timer is stopped with it. XOFF is
    // released before XON invites the sender to go on.
    if (fifoEmpty(u)) {
        avr_cycle_timer_cancel(avr, rxcTimer, u);
        avr_clear_interrupt(avr, &u->rxc);
        avr_regbit_clear(avr, u->rxc.raised);
        avr_raise_irq(&u->io.irq[UART_IRQ_OUT_XOFF], 0);
        avr_raise_irq(&u->io.irq[UART_IRQ_OUT_XON], 1);
    }
    if (!fifoFull(u))
        avr_regbit_clear(avr, u->dor);
    avr->data[addr] = v;
    return v;
}

uint8_t statusRead(avr_t *avr, uint16_t addr, void *param)
{
    auto *u = static_cast<avr_uart_unit_t *>(param);
    if (addr == u->fe.reg && !fifoEmpty(u))
        avr_regbit_setto(avr, u->fe, (u->monitor_fifo[u->monitor_read] >> 15) & 1);
    const uint8_t v = avr->data[addr];
    if (u->flags & AVR_UART_FLAG_POLL_SLEEP) {
        const bool rxIdle = !avr_regbit_get(avr, u->rxen) || !avr_regbit_get(avr, u->rxc.raised);
        const bool txIdle = !avr_regbit_get(avr, u->txen) || !avr_regbit_get(avr, u->txc.raised);
        // Firmware that spins on this register with nothing received and no TXC would keep a host
        // core busy; the short sleep eases that. The value was read before it and does not change.
        if (rxIdle && txIdle)
            usleep(1);
    }
    // Repeated at each poll while the FIFO is empty, so a sender that starts listening late still
    // gets its XON.
    if (avr_regbit_get(avr, u->rxen) && fifoEmpty(u)) {
        avr_raise_irq(&u->io.irq[UART_IRQ_OUT_XOFF], 0);
        avr_raise_irq(&u->io.irq[UART_IRQ_OUT_XON], 1);
    }
    return v;
}

void controlWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    auto *u = static_cast<avr_uart_unit_t *>(param);
    // The old enable bits are taken before the register changes, because the code after the write
    // acts on transitions only.
    const uint8_t udrie = avr_regbit_get(avr, u->udrc.enable);
    const uint8_t rxen = avr_regbit_get(avr, u->rxen);
    const uint8_t txen = avr_regbit_get(avr, u->txen);
    if (addr == u->ucsra_addr) {
        // flags keep their values; DOR is written 0; TXC is cleared by writing 1
        const uint8_t keep = uint8_t((u->udrc.raised.reg == addr ? 1 << u->udrc.raised.bit : 0)
                                     | (u->rxc.raised.reg == addr ? 1 << u->rxc.raised.bit : 0) | (1 << u->fe.bit)
                                     | (1 << u->upe.bit) | (u->txc.raised.reg == addr ? 1 << u->txc.raised.bit : 0));
        const uint8_t old = avr->data[addr];
        // With UDRE at bit 5 and U2X at bit 1, writing 0x02 over 0x20 gives 0x22: the flag
        // survives although the firmware wrote 0 there.
        uint8_t nv = uint8_t((old & keep) | (v & ~keep));
        nv = uint8_t(nv & ~(1 << u->dor.bit));
        avr_core_watch_write(avr, addr, nv);
        if (u->txc.raised.reg == addr && (v & (1 << u->txc.raised.bit))) {
            avr_clear_interrupt(avr, &u->txc);
            avr_regbit_clear(avr, u->txc.raised);
        }
    } else {
        const uint8_t keep = uint8_t(1 << u->rxb8.bit);
        avr_core_watch_write(avr, addr, uint8_t((avr->data[addr] & keep) | (v & ~keep)));
    }
    // Firmware often starts sending just by enabling the UDRE interrupt, so the request must come
    // from here when no timer is running. A running txcTimer() raises it later by itself.
    if (!udrie && avr_regbit_get(avr, u->udrc.enable) && avr_regbit_get(avr, u->txen)
        && !avr_cycle_timer_status(avr, txcTimer, u))
        avr_raise_interrupt(avr, &u->udrc);
    if (!rxen && avr_regbit_get(avr, u->rxen) && fifoEmpty(u)) {
        avr_raise_irq(&u->io.irq[UART_IRQ_OUT_XOFF], 0);
        avr_raise_irq(&u->io.irq[UART_IRQ_OUT_XON], 1);
    } else if (rxen && !avr_regbit_get(avr, u->rxen)) {
        // Switching the receiver off discards what was waiting; the timer has to go as well, or
        // RXC would have no data behind it.
        avr_raise_irq(&u->io.irq[UART_IRQ_OUT_XOFF], 1);
        avr_cycle_timer_cancel(avr, rxcTimer, u);
        u->monitor_read = u->monitor_write = 0;
        avr_clear_interrupt(avr, &u->rxc);
        avr_regbit_clear(avr, u->rxc.raised);
    }
    if (!txen && avr_regbit_get(avr, u->txen)) {
        avr_regbit_set(avr, u->udrc.raised);
    } else if (txen && !avr_regbit_get(avr, u->txen)) {
        avr_clear_interrupt(avr, &u->udrc);
        avr_regbit_clear(avr, u->udrc.raised);
    }
}

// Hooked to UBRRL only, so the rate is computed from the UBRRH, U2X and frame bits as they stand
// when the low byte is written.
void baudWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    auto *u = static_cast<avr_uart_unit_t *>(param);
    avr_core_watch_write(avr, addr, v);
    const uint32_t ubrr = (uint32_t(avr->data[u->ubrrl]) | (uint32_t(avr->data[u->ubrrh]) << 8)) & 0x0FFF;
    static const int bits[8] = {5, 6, 7, 8, 8, 8, 8, 9};
    const int data = bits[(avr_regbit_get(avr, u->ucsz2) << 2) | avr_regbit_get(avr, u->ucsz)];
    const int stop = avr_regbit_get(avr, u->usbs) + 1;
    const int mult = avr_regbit_get(avr, u->u2x) ? 8 : 16;
    // For 8 data bits, 1 stop bit, UBRR 103 and no U2X this is 11 * 16 * 104 = 18304 cycles, about
    // 1144 usec at 16 MHz.
    u->cycles_per_char = uint64_t(1 + data + 1 + stop) * uint64_t(mult) * (ubrr + 1);
    AVR_LOG(avr, LOG_TRACE, "UART: %c configured to %04x = %.4f bps (x%d), %d data %d stop\n", u->name, ubrr,
            double(avr->frequency_hz) / (mult * (ubrr + 1)), mult == 8 ? 2 : 1, data, stop);
    AVR_LOG(avr, LOG_TRACE, "UART: Roughly %d usec per byte\n",
            int(u->cycles_per_char * 1000000 / (avr->frequency_hz ? avr->frequency_hz : 1)));
}

void input(avr_irq_t *, uint32_t value, void *param)
{
    auto *u = static_cast<avr_uart_unit_t *>(param);
    avr_t *avr = u->io.avr;
    if (!avr_regbit_get(avr, u->rxen))
        return;
    // The first character into an empty FIFO becomes visible one character time later; those after
    // it follow on the ticks of the same timer.
    if (fifoEmpty(u) && !avr_cycle_timer_status(avr, rxcTimer, u)) {
        avr_cycle_timer_register(avr, u->cycles_per_char, rxcTimer, u);
        u->fast_reads = 0;
        avr_regbit_clear(avr, u->dor);
    }
    // Once DOR is set, further characters are lost too, until udrRead() makes room and clears it.
    if (avr_regbit_get(avr, u->dor) || fifoFull(u)) {
        avr_regbit_set(avr, u->dor);
        AVR_LOG(avr, LOG_ERROR, "UART%c: %s: RX buffer overrun, lost char=%c=0x%02X\n", u->name, "avr_uart_irq_input",
                char(value), unsigned(value & 0xFF));
    } else {
        u->monitor_fifo[u->monitor_write] = uint16_t(value & 0xFF);
        u->monitor_write = uint16_t((u->monitor_write + 1) % 64);
    }
    if (fifoFull(u))
        avr_raise_irq(&u->io.irq[UART_IRQ_OUT_XOFF], 1);
}

// The cast from avr_io_t works only while io is the first member of the unit; the ioctl and
// dealloc handlers rely on the same layout.
void uartReset(avr_io_t *io)
{
    auto *u = reinterpret_cast<avr_uart_unit_t *>(io);
    avr_t *avr = io->avr;
    if (u->udrc.vector) {
        avr_regbit_set(avr, u->udrc.raised);
        avr_regbit_clear(avr, u->dor);
    }
    avr_clear_interrupt(avr, &u->txc);
    avr_regbit_clear(avr, u->txc.raised);
    avr_clear_interrupt(avr, &u->rxc);
    avr_regbit_clear(avr, u->rxc.raised);
    avr_irq_register_notify(&u->io.irq[UART_IRQ_INPUT], input, u);
    avr_cycle_timer_cancel(avr, rxcTimer, u);
    avr_cycle_timer_cancel(avr, txcTimer, u);
    u->monitor_read = u->monitor_write = 0;
    u->tx_pending = 0;
    avr_regbit_setto(avr, u->ucsz, 3);
    avr_regbit_clear(avr, u->ucsz2);
    avr_regbit_set(avr, u->txen);
    // Until the firmware sets a baud rate, a character takes 100 usec, or 1600 cycles at 16 MHz.
    // Clocks below 10 kHz would round to 0 and the timers would not advance, hence the minimum of
    // 1.
    u->cycles_per_char = uint64_t(avr->frequency_hz) * 100 / 1000000;
    if (!u->cycles_per_char)
        u->cycles_per_char = 1;
}

// The unit name is part of each request code, so a unit answers only its own requests and returns
// -1 for others and for a null param.
int uartIoctl(avr_io_t *io, uint32_t ctl, void *param)
{
    auto *u = reinterpret_cast<avr_uart_unit_t *>(io);
    if (ctl == AVR_IOCTL_UART_SET_FLAGS(u->name)) {
        if (!param)
            return -1;
        u->flags = *static_cast<uint32_t *>(param);
        return 0;
    }
    if (ctl == AVR_IOCTL_UART_GET_FLAGS(u->name)) {
        if (!param)
            return -1;
        *static_cast<uint32_t *>(param) = u->flags;
        return 0;
    }
    return -1;
}

void uartDealloc(avr_io_t *io)
{
    auto *u = reinterpret_cast<avr_uart_unit_t *>(io);
    free(u->echo_line);
    u->echo_line = nullptr;
}

} // namespace

void avr_uart_init(avr_t *avr, avr_uart_unit_t *u)
{
    u->io.kind = "uart";
    u->io.irq_names = uartIrqNames;
    u->io.reset = uartReset;
    u->io.ioctl = uartIoctl;
    u->io.dealloc = uartDealloc;
    u->flags = AVR_UART_FLAG_POLL_SLEEP | AVR_UART_FLAG_STDIO;
    avr_register_io(avr, &u->io);
    avr_register_vector(avr, &u->rxc);
    avr_register_vector(avr, &u->txc);
    avr_register_vector(avr, &u->udrc);
    avr_io_setirqs(&u->io, AVR_IOCTL_UART_GETIRQ(u->name), UART_IRQ_COUNT, nullptr);
    // XOFF is written as a level and often repeated, for example by statusRead() at each poll,
    // which is why only this IRQ gets the filter flag.
    u->io.irq[UART_IRQ_OUT_XOFF].flags |= IRQ_FILTER;
    avr_register_io_write(avr, u->udr_addr, udrWrite, u);
    avr_register_io_read(avr, u->udr_addr, udrRead, u);
    avr_register_io_read(avr, u->ucsra_addr, statusRead, u);
    if (u->fe.reg && u->fe.reg != u->ucsra_addr)
        avr_register_io_read(avr, u->fe.reg, statusRead, u);
    avr_register_io_write(avr, u->ucsra_addr, controlWrite, u);
    avr_register_io_write(avr, u->ucsrb_addr, controlWrite, u);
    avr_register_io_write(avr, u->ubrrl, baudWrite, u);
}

} // namespace studio::arduino
