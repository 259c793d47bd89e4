/*
 * Simulates a USART bit by bit on the port pins. A byte written to UDR waits in udr_full until
 * loadShifter() turns it into a frame, which txTick() or, for a synchronous slave, the XCK edges
 * shift out. Asynchronous reception starts at a falling RXD edge, takes three samples per bit and
 * builds the word in receiveBit(). Monitor input skips the pins and enters as whole words, but
 * ends in the same store() and two-word buffer. status() mirrors the oldest word into the flags,
 * and avr_usart_clock_gate() freezes and resumes the timers.
 */
#include "sim/avr_usart.h"

#include "sim/avr_ioport.h"

#include <initializer_list>

namespace studio::arduino {

namespace {

const char *usartIrqNames[UART_IRQ_COUNT] = {"16<in", "9>out", ">xon", ">xoff"};

constexpr int kOverrideSlot = 3;

int fifoCount(const avr_usart_unit_t *u)
{
    return (u->monitor_write - u->monitor_read + 64) % 64;
}
bool fifoEmpty(const avr_usart_unit_t *u)
{
    return u->monitor_write == u->monitor_read;
}

uint8_t ucsrc(const avr_usart_unit_t *u)
{
    return u->io.avr->data[u->ucsrc_addr];
}
// The top two bits of UCSRC select the mode: 0 asynchronous, 1 synchronous, 3 master SPI. Value 2
// matches none of them, and udrWrite() drops bytes written in it.
bool asyncMode(const avr_usart_unit_t *u)
{
    return (ucsrc(u) >> 6) == 0;
}
bool rxOn(const avr_usart_unit_t *u)
{
    return avr_regbit_get(u->io.avr, u->rxen);
}
bool txOn(const avr_usart_unit_t *u)
{
    return avr_regbit_get(u->io.avr, u->txen);
}

// UBRR is a 12-bit value, so only the low four bits of UBRRH count. UBRR 103 gives 104.
uint32_t divisor(const avr_usart_unit_t *u)
{
    const avr_t *avr = u->io.avr;
    return uint32_t(avr->data[u->ubrrl] | (avr->data[u->ubrrh] & 0x0F) << 8) + 1;
}

uint8_t umsel(const avr_usart_unit_t *u)
{
    return ucsrc(u) >> 6;
}
bool mspim(const avr_usart_unit_t *u)
{
    return umsel(u) == 3;
}
bool syncMode(const avr_usart_unit_t *u)
{
    return umsel(u) == 1;
}
uint8_t ucpol(const avr_usart_unit_t *u)
{
    return ucsrc(u) & 1;
}
// The direction of the XCK pin decides between master (output) and slave (input). Without such a
// pin the answer is false.
bool xckOutput(const avr_usart_unit_t *u)
{
    return u->xck && avr_ioport_is_output(u->xck, u->xck_mask);
}

// In the clocked modes one bit is a full XCK period, two half periods of divisor() cycles each;
// syncTick() runs once per half.
uint64_t bitTime(const avr_usart_unit_t *u)
{
    if (syncMode(u) || mspim(u))
        return 2 * uint64_t(divisor(u));
    return uint64_t(divisor(u)) * (avr_regbit_get(u->io.avr, u->u2x) ? 8 : 16);
}

// Frame format: bits 0-7 data bits, 8-15 parity (0, 2 even, 3 odd), 16-23 stop bits.
uint32_t format(const avr_usart_unit_t *u)
{
    static const uint8_t dataBits[8] = {5, 6, 7, 8, 8, 8, 8, 9};
    const uint8_t c = ucsrc(u);
    // Master SPI frames have 8 bits without parity or stop bits; bit 24 is set when the lowest bit
    // goes first.
    if (mspim(u))
        return 8 | uint32_t((c >> 2) & 1) << 24;
    const uint8_t size = uint8_t(((c >> 1) & 3) | (avr_regbit_get(u->io.avr, u->ucsz2) << 2));
    const uint8_t upm = (c >> 4) & 3;
    // UCSRC 0x06 gives 0x00010008 (8 data bits, no parity, 1 stop bit) and 0x3E gives 0x00020308
    // (8 data bits, odd parity, 2 stop bits). Parity setting 1 counts as none.
    return dataBits[size] | uint32_t(upm & 2 ? upm : 0) << 8 | uint32_t(((c >> 3) & 1) + 1) << 16;
}

// Paces the monitor input like a real line: with divisor 104 and no U2X, a frame of 8 data bits
// and 1 stop bit takes 1664 * 10 = 16640 cycles.
uint64_t frameTime(const avr_usart_unit_t *u)
{
    if (mspim(u))
        return 16 * uint64_t(divisor(u));
    const uint32_t f = format(u);
    return bitTime(u) * (1 + (f & 0xFF) + ((f >> 8) & 0xFF ? 1 : 0) + ((f >> 16) & 0xFF));
}

// The hook gets 1 when RXD is about to be sampled and 0 after the transmitter has updated its
// outputs.
void notifySample(avr_usart_unit_t *u, int sampling)
{
    if (u->sample.hook)
        u->sample.hook(u->sample.datum, u->io.avr->cycle, sampling);
}

void drive(avr_usart_unit_t *u)
{
    if (mspim(u)) {
        avr_ioport_override(u->rxd, u->rxd_mask, kOverrideSlot, false, false, 0);
        avr_ioport_override(u->txd, u->txd_mask, kOverrideSlot, false, false, 0);
        avr_ioport_override(u->xck, u->xck_mask, kOverrideSlot, false, false, 0);
        return;
    }
    // tx_draining keeps the TXD override on after TXEN is cleared, so a frame in progress is not
    // cut off on the pin.
    const bool rx = rxOn(u), tx = txOn(u) || u->tx_draining;
    const bool xck = syncMode(u) && (rx || tx);
    avr_ioport_override(u->xck, u->xck_mask, kOverrideSlot, xck, u->xck_out != 0, 0);
    avr_ioport_override(u->rxd, u->rxd_mask, kOverrideSlot, rx, false, rx ? 1 : 0);
    avr_ioport_override(u->txd, u->txd_mask, kOverrideSlot, tx, u->tx_level != 0, tx ? 2 : 0);
}

// A received word holds the data in bits 0-8, FE in bit 9, UPE in 10 and DOR in 11. The flags
// describe the word that the next udrRead() returns, so firmware has to read them before UDR, and
// this must run after each change of the buffer.
void status(avr_usart_unit_t *u)
{
    avr_t *avr = u->io.avr;
    if (u->rx_count) {
        const uint16_t head = u->rx_buffer[0];
        avr_regbit_setto(avr, u->fe, (head >> 9) & 1);
        avr_regbit_setto(avr, u->upe, (head >> 10) & 1);
        avr_regbit_setto(avr, u->dor, (head >> 11) & 1);
        avr_regbit_setto(avr, u->rxb8, (head >> 8) & 1);
        avr_raise_interrupt(avr, &u->rxc);
    } else {
        avr_regbit_clear(avr, u->fe);
        avr_regbit_clear(avr, u->upe);
        avr_regbit_clear(avr, u->dor);
        avr_regbit_clear(avr, u->rxb8);
        avr_clear_interrupt(avr, &u->rxc);
        avr_regbit_clear(avr, u->rxc.raised);
    }
}

void store(avr_usart_unit_t *u, uint16_t word)
{
    // The overrun mark goes on the first word stored after the loss, not on the lost one.
    if (u->dor_pending) {
        word |= 1 << 11;
        u->dor_pending = 0;
    }
    // A third word is parked instead of lost. If udrRead() frees a place in time it moves up; if
    // the next frame begins first, it is dropped. With A and B buffered and C parked, the start
    // bit of D discards C and D carries DOR.
    if (u->rx_count >= 2) {
        u->rx_held_word = word;
        u->rx_held = 1;
        return;
    }
    u->rx_buffer[u->rx_count++] = word;
    status(u);
}

// ---------------------------------------------------------------- transmitter

avr_cycle_count_t txTick(avr_t *avr, avr_cycle_count_t when, void *param);

// Builds the frame so that bit 0 is sent first. With 8 data bits, no parity and 1 stop bit, 0x41
// becomes 0x282 in 10 bits: start 0, data shifted up by one, stop 1.
void loadShifter(avr_usart_unit_t *u)
{
    avr_t *avr = u->io.avr;
    const uint32_t f = format(u);
    const int bits = int(f & 0xFF), parity = int((f >> 8) & 0xFF), stops = int((f >> 16) & 0xFF);
    const bool spi = mspim(u);
    uint32_t frame = 0; // start bit 0
    int n = spi ? 0 : 1;
    int ones = 0;
    for (int i = 0; i < bits; ++i) {
        // Master SPI normally sends the highest bit first, so the data is reversed here and the
        // shifting code can always go upwards.
        const int b = (u->tx_data >> (spi && !(f >> 24) ? bits - 1 - i : i)) & 1;
        ones += b;
        frame |= uint32_t(b) << n++;
    }
    if (parity)
        frame |= uint32_t((ones & 1) ^ (parity == 3)) << n++;
    for (int i = 0; i < stops; ++i)
        frame |= 1u << n++;
    u->tx_frame = frame;
    u->tx_length = uint8_t(n);
    u->tx_index = 0;
    u->sync_edges = 0;
    u->tx_sent = uint16_t(u->tx_data & ((1u << bits) - 1));
    u->udr_full = 0;
    u->tx_busy = 1;
    u->tx_period = (syncMode(u) || spi) ? divisor(u) : bitTime(u);
    // UDRE rises as soon as the byte has moved to the shifter, so the firmware can queue the next
    // one while this frame is still going out.
    avr_raise_interrupt(avr, &u->udre);
}

// Starts the transmit timer if a byte waits and sending is allowed. It can be called at any time:
// a timer already running is left alone and picks the byte up at the end of its frame.
void kick(avr_usart_unit_t *u)
{
    avr_t *avr = u->io.avr;
    if (u->gated || !u->udr_full || !(txOn(u) || u->tx_draining))
        return;
    if (syncMode(u) && !xckOutput(u))
        return; // slave: the XCK edges clock the frame
    if (!avr_cycle_timer_status(avr, txTick, u))
        avr_cycle_timer_register(avr, 1, txTick, u);
}

void syncReceive(avr_usart_unit_t *u);
void receiveBit(avr_usart_unit_t *u, int bit);

// End of a frame in the shifter; returns true when the next one was loaded.
bool frameEnd(avr_usart_unit_t *u)
{
    avr_t *avr = u->io.avr;
    u->tx_busy = 0;
    // TXC is raised only when no byte follows, so an uninterrupted stream gives it once, after the
    // last frame.
    if (!u->udr_full) {
        u->tx_draining = 0;
        avr_raise_interrupt(avr, &u->txc);
    }
    // Has to come before loadShifter(), which overwrites tx_sent with the next character.
    avr_raise_irq(&u->io.irq[UART_IRQ_OUTPUT], u->tx_sent);
    if (u->udr_full && txOn(u)) {
        loadShifter(u);
        return true;
    }
    return false;
}

void shiftOut(avr_usart_unit_t *u)
{
    if (u->tx_index < u->tx_length)
        u->tx_level = (u->tx_frame >> u->tx_index++) & 1;
    else
        u->tx_level = 1;
    drive(u);
    notifySample(u, 0);
}

// The received bit is taken before the frame can end, since frameEnd() may already load the next
// one. The frame is over when its last bit has been sampled, not when it was put out.
void sampleEdge(avr_usart_unit_t *u)
{
    if (rxOn(u)) {
        notifySample(u, 1);
        syncReceive(u);
    }
    if (u->tx_busy && ++u->sync_edges >= u->tx_length)
        frameEnd(u);
}

// Synchronous master and master SPI mode: one tick per XCK half period.
avr_cycle_count_t syncTick(avr_usart_unit_t *u, avr_cycle_count_t when)
{
    if (!u->tx_busy) {
        if (!u->udr_full)
            return 0;
        loadShifter(u);
        if (mspim(u) && !(ucsrc(u) & 2)) {
            shiftOut(u); // UCPHA 0: the first bit is out before the first edge
            return when + u->tx_period;
        }
    }
    u->xck_out = !u->xck_out;
    // Leaving means moving away from the idle level set by UCPOL. Synchronous mode shifts on that
    // edge and samples on the way back; master SPI does the same with UCPHA 1 and the opposite
    // with UCPHA 0.
    const bool leaving = u->xck_out != ucpol(u);
    const bool phase1 = mspim(u) && (ucsrc(u) & 2);
    const bool shiftEdge = mspim(u) ? (leaving == phase1) : leaving;
    drive(u);
    notifySample(u, 0);
    if (shiftEdge) {
        if (u->tx_index < u->tx_length)
            shiftOut(u);
    } else {
        sampleEdge(u);
        if (!u->tx_busy) {
            // With UCPHA 0 the last sample falls on the leaving edge, so the clock still has to go
            // back to idle. In the other cases it is already there.
            u->xck_out = ucpol(u);
            drive(u);
            return 0;
        }
    }
    return when + u->tx_period;
}

avr_cycle_count_t txTick(avr_t *avr, avr_cycle_count_t when, void *param)
{
    auto *u = static_cast<avr_usart_unit_t *>(param);
    if (syncMode(u) || mspim(u))
        return syncTick(u, when);
    if (!u->tx_busy) {
        if (!u->udr_full)
            return 0;
        loadShifter(u);
    }
    // Each bit is held for one period. The call after the last bit finds the index at the end,
    // which means the stop bit has had its full time.
    if (u->tx_index < u->tx_length) {
        u->tx_level = (u->tx_frame >> u->tx_index++) & 1;
        drive(u);
        notifySample(u, 0);
        return when + u->tx_period;
    }
    (void)avr;
    // The start bit of a queued byte goes out in the same tick, so back-to-back frames have no
    // gap.
    if (frameEnd(u)) {
        u->tx_level = (u->tx_frame >> u->tx_index++) & 1;
        drive(u);
        notifySample(u, 0);
        return when + u->tx_period;
    }
    u->tx_level = 1;
    drive(u);
    notifySample(u, 0);
    return 0;
}

void udrWrite(avr_t *avr, uint16_t, uint8_t v, void *param)
{
    auto *u = static_cast<avr_usart_unit_t *>(param);
    // A byte written while another is waiting is dropped, and the waiting one stays.
    if (u->gated || u->udr_full || (ucsrc(u) >> 6) == 2)
        return;
    // The ninth bit is taken from UCSRB at this moment, so it must be set before UDR is written.
    u->tx_data = uint16_t(v | (avr->data[u->ucsrb_addr] & 1) << 8);
    u->udr_full = 1;
    avr_clear_interrupt(avr, &u->udre);
    avr_regbit_clear(avr, u->udre.raised);
    kick(u);
}

// ---------------------------------------------------------------- receiver

avr_cycle_count_t sampler(avr_t *avr, avr_cycle_count_t when, void *param);
avr_cycle_count_t monitorTimer(avr_t *avr, avr_cycle_count_t when, void *param);

// Schedules the next monitor character if the buffer has room. While it is full nothing runs, and
// udrRead() calls this again after taking a word.
void monitorKick(avr_usart_unit_t *u)
{
    avr_t *avr = u->io.avr;
    if (u->gated || u->rx_count > 1 || fifoEmpty(u))
        return;
    if (!avr_cycle_timer_status(avr, monitorTimer, u))
        avr_cycle_timer_register(avr, frameTime(u), monitorTimer, u);
}

// Resets the receiving side only; a frame being sent goes on. The count must be 0 before status()
// so that RXC and the error flags fall.
void flush(avr_usart_unit_t *u)
{
    avr_t *avr = u->io.avr;
    avr_cycle_timer_cancel(avr, sampler, u);
    avr_cycle_timer_cancel(avr, monitorTimer, u);
    u->rx_active = 0;
    u->rx_held = 0;
    u->dor_pending = 0;
    u->rx_count = 0;
    u->samples = u->samples_high = 0;
    u->monitor_read = u->monitor_write = 0;
    status(u);
    avr_raise_irq(&u->io.irq[UART_IRQ_OUT_XOFF], 1);
}

// Takes one decided bit: index 0 is the start bit, then come the data bits, lowest first, the
// optional parity bit and the first stop bit. rx_format was captured at the start bit, so a
// register write during the frame does not change its layout.
void receiveBit(avr_usart_unit_t *u, int bit)
{
    const int bits = int(u->rx_format & 0xFF), parity = int((u->rx_format >> 8) & 0xFF);
    const int index = u->rx_bit_index++;
    if (index == 0) {
        if (bit) {
            u->rx_active = 0; // false start
            return;
        }
        if (u->rx_held) {
            u->rx_held = 0;
            u->dor_pending = 1;
        }
        u->rx_shift = 0;
        return;
    }
    if (index <= bits) {
        u->rx_shift |= uint16_t(bit << (index - 1));
        return;
    }
    if (parity && index == bits + 1) {
        int ones = 0;
        for (int i = 0; i < bits; ++i)
            ones += (u->rx_shift >> i) & 1;
        // For 0x41 with odd parity a 1 is expected; a received 0 sets bit 10, and the word is
        // still stored.
        if (((ones & 1) ^ (parity == 3)) != bit)
            u->rx_shift |= 1 << 10;
        return;
    }
    // first stop bit ends the frame
    u->rx_active = 0;
    if (!bit)
        u->rx_shift |= 1 << 9;
    if (u->io.avr->data[u->ucsra_addr] & 1) { // multiprocessor mode: addresses only
        // With 9 data bits the ninth marks an address; with fewer, the stop bit does. Frames that
        // are not addresses are dropped before they reach the buffer.
        const bool address = bits == 9 ? (u->rx_shift >> 8) & 1 : bit;
        if (!address)
            return;
    }
    store(u, u->rx_shift);
}

void syncReceive(avr_usart_unit_t *u)
{
    const int bit = avr_ioport_level(u->rxd, u->rxd_mask) ? 1 : 0;
    if (mspim(u)) {
        // Master SPI has no start bit, so the first bit of a byte is where a parked word is given
        // up, as receiveBit() does at the start bit.
        if (u->sync_bits == 0) {
            u->rx_shift = 0;
            if (u->rx_held) {
                u->rx_held = 0;
                u->dor_pending = 1;
            }
        }
        const int lsbFirst = (ucsrc(u) >> 2) & 1;
        if (lsbFirst)
            u->rx_shift |= uint16_t(bit << u->sync_bits);
        else
            u->rx_shift = uint16_t((u->rx_shift << 1) | bit);
        if (++u->sync_bits == 8) {
            u->sync_bits = 0;
            store(u, uint16_t(u->rx_shift & 0xFF));
            u->rx_shift = 0;
        }
        return;
    }
    if (u->rx_active) {
        receiveBit(u, bit);
    } else if (!bit) {
        u->rx_active = 1;
        u->rx_bit_index = 0;
        u->rx_format = format(u);
        receiveBit(u, 0);
    }
}

avr_cycle_count_t xckProcess(avr_t *, avr_cycle_count_t, void *param)
{
    auto *u = static_cast<avr_usart_unit_t *>(param);
    // Checked again because the mode or pin direction can change in the two cycles since the edge
    // was seen.
    if (!syncMode(u) || xckOutput(u) || u->gated)
        return 0;
    const uint8_t level = avr_ioport_level(u->xck, u->xck_mask) ? 1 : 0;
    // The pin is read now rather than at the edge, so a pulse that has already returned to the old
    // level has no effect.
    if (level == u->xck_seen)
        return 0;
    u->xck_seen = level;
    if (level == ucpol(u)) {
        sampleEdge(u);
    } else {
        if (!u->tx_busy && u->udr_full && txOn(u))
            loadShifter(u);
        shiftOut(u);
    }
    return 0;
}

void xckChanged(avr_irq_t *, uint32_t value, void *param)
{
    auto *u = static_cast<avr_usart_unit_t *>(param);
    // Recorded in every mode, because avr_usart_clock_gate() takes it as the last level seen.
    u->xck_level = value ? 1 : 0;
    if (!syncMode(u) || xckOutput(u) || u->gated)
        return;
    // the input is synchronised: two cycles later
    avr_cycle_timer_register(u->io.avr, 2, xckProcess, u);
}

// Three samples around the middle of the bit decide by majority. With divisor 104 and no U2X they
// fall 728, 832 and 936 cycles after the edge, and the next group starts at 936 + 1664 - 208 =
// 2392, one bit time after the first.
avr_cycle_count_t sampler(avr_t *avr, avr_cycle_count_t when, void *param)
{
    auto *u = static_cast<avr_usart_unit_t *>(param);
    if (!u->rx_active)
        return 0;
    notifySample(u, 1);
    const int level = avr_ioport_level(u->rxd, u->rxd_mask) ? 1 : 0;
    u->samples++;
    u->samples_high = uint8_t(u->samples_high + level);
    if (u->samples < 3)
        return when + u->rx_step;
    const int bit = u->samples_high >= 2;
    u->samples = u->samples_high = 0;
    receiveBit(u, bit);
    return u->rx_active ? when + u->rx_bit_period - 2 * u->rx_step : 0;
}

void rxdChanged(avr_irq_t *irq, uint32_t value, void *param)
{
    auto *u = static_cast<avr_usart_unit_t *>(param);
    const uint8_t old = u->rx_level;
    u->rx_level = value ? 1 : 0;
    (void)irq;
    // Only a falling edge on an idle receiver starts a frame; edges inside a frame are ignored
    // through rx_active.
    if (!(old && !value) || u->rx_active || u->gated || !asyncMode(u) || !rxOn(u))
        return;
    avr_t *avr = u->io.avr;
    u->rx_active = 1;
    u->rx_bit_index = 0;
    u->samples = u->samples_high = 0;
    u->rx_format = format(u);
    u->rx_step = divisor(u);
    u->rx_bit_period = bitTime(u);
    const uint64_t first = u->rx_bit_period / 2 > u->rx_step ? u->rx_bit_period / 2 - u->rx_step : 1;
    avr_cycle_timer_register(avr, first, sampler, u);
}

avr_cycle_count_t monitorTimer(avr_t *avr, avr_cycle_count_t when, void *param)
{
    auto *u = static_cast<avr_usart_unit_t *>(param);
    if (u->gated || !rxOn(u) || u->rx_count >= 2 || fifoEmpty(u))
        return 0;
    const uint16_t v = u->monitor_fifo[u->monitor_read];
    u->monitor_read = uint16_t((u->monitor_read + 1) % 64);
    uint16_t word = uint16_t(v & 0x1FF);
    // Bit 15 of a monitor word asks for a framing error: 0x8041 is stored as 0x0241.
    if (v & 0x8000)
        word |= 1 << 9;
    store(u, word);
    avr_raise_irq(&u->io.irq[UART_IRQ_OUT_XOFF], 0);
    avr_raise_irq(&u->io.irq[UART_IRQ_OUT_XON], 1);
    if (u->rx_count < 2 && !fifoEmpty(u))
        return when + frameTime(u);
    (void)avr;
    return 0;
}

void monitorInput(avr_irq_t *, uint32_t value, void *param)
{
    auto *u = static_cast<avr_usart_unit_t *>(param);
    if (!rxOn(u) || fifoCount(u) >= 63)
        return;
    u->monitor_fifo[u->monitor_write] = uint16_t(value);
    u->monitor_write = uint16_t((u->monitor_write + 1) % 64);
    if (fifoCount(u) == 63)
        avr_raise_irq(&u->io.irq[UART_IRQ_OUT_XOFF], 1);
    // With a word still unread no timer is started here; udrRead() does it once that word is
    // taken.
    if (u->rx_count == 0)
        monitorKick(u);
}

uint8_t udrRead(avr_t *avr, uint16_t addr, void *param)
{
    auto *u = static_cast<avr_usart_unit_t *>(param);
    if (!u->rx_count || u->power_reduced) {
        avr->data[addr] = 0;
        return 0;
    }
    const uint8_t v = uint8_t(u->rx_buffer[0]);
    u->rx_buffer[0] = u->rx_buffer[1];
    u->rx_count--;
    // The parked word takes the freed place, so the count goes from 2 to 1 and back to 2.
    if (u->rx_held) {
        u->rx_buffer[u->rx_count++] = u->rx_held_word;
        u->rx_held = 0;
    }
    status(u);
    monitorKick(u);
    avr->data[addr] = v;
    return v;
}

// ---------------------------------------------------------------- registers

void controlWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    auto *u = static_cast<avr_usart_unit_t *>(param);
    if (u->power_reduced)
        return;
    if (addr == u->ucsra_addr) {
        // Only the two lowest bits are writable; the flags above them stay, and TXC is cleared by
        // writing a 1 to it.
        avr->data[addr] = uint8_t((avr->data[addr] & ~0x03) | (v & 0x03));
        if (v & 0x40) {
            avr_clear_interrupt(avr, &u->txc);
            avr_regbit_clear(avr, u->txc.raised);
        }
    } else if (addr == u->ucsrb_addr) {
        const bool rxWas = rxOn(u), txWas = txOn(u);
        avr->data[addr] = uint8_t((v & ~0x02) | (avr->data[addr] & 0x02));
        // With data still queued or shifting, the transmitter stays active until frameEnd() finds
        // nothing left to send.
        if (txWas && !txOn(u) && (u->udr_full || u->tx_busy))
            u->tx_draining = 1;
        if (!rxWas && rxOn(u)) {
            avr_raise_irq(&u->io.irq[UART_IRQ_OUT_XOFF], 0);
            avr_raise_irq(&u->io.irq[UART_IRQ_OUT_XON], 1);
        } else if (rxWas && !rxOn(u)) {
            flush(u);
        }
        // Raised again because a flag that was already up must request its interrupt when the new
        // value enables it. status() does this for RXC.
        if (avr_regbit_get(avr, u->udre.raised))
            avr_raise_interrupt(avr, &u->udre);
        if (avr_regbit_get(avr, u->txc.raised))
            avr_raise_interrupt(avr, &u->txc);
        status(u);
    } else if (addr == u->ucsrc_addr) {
        avr->data[addr] = v;
        // The idle level follows UCPOL only between frames; a change during one would add a false
        // clock edge.
        if (!u->tx_busy)
            u->xck_out = ucpol(u);
    } else if (addr == u->ubrrh) {
        avr->data[addr] = v & 0x0F;
    } else {
        avr->data[addr] = v;
    }
    drive(u);
    // Runs after every register write, so a byte that waited for TXEN starts to go out as soon as
    // it is enabled.
    kick(u);
}

void usartReset(avr_io_t *io)
{
    auto *u = reinterpret_cast<avr_usart_unit_t *>(io);
    avr_t *avr = io->avr;
    avr_cycle_timer_cancel(avr, txTick, u);
    u->gated = u->power_reduced = u->sleeping = 0;
    u->tx_draining = u->udr_full = u->tx_busy = 0;
    u->tx_level = 1;
    u->rx_level = avr_ioport_level(u->rxd, u->rxd_mask) ? 1 : 0;
    avr_cycle_timer_cancel(avr, xckProcess, u);
    u->xck_out = 0;
    // Starting from the current pin level keeps the first xckProcess() from taking it for an edge.
    u->xck_level = u->xck_seen = avr_ioport_level(u->xck, u->xck_mask) ? 1 : 0;
    u->sync_bits = 0;
    avr->data[u->ucsra_addr] = 0x20;
    avr->data[u->ucsrb_addr] = 0;
    avr->data[u->ucsrc_addr] = 0x06;
    avr_clear_interrupt(avr, &u->txc);
    flush(u);
    avr->data[u->ucsra_addr] = 0x20;
    drive(u);
}

int usartIoctl(avr_io_t *io, uint32_t ctl, void *param)
{
    auto *u = reinterpret_cast<avr_usart_unit_t *>(io);
    avr_t *avr = io->avr;
    if (ctl == AVR_IOCTL_DEF('u', 's', 'e', 0) || ctl == AVR_IOCTL_DEF('u', 's', 'e', u->name)) {
        if (!param)
            return -1;
        u->sample = *static_cast<avr_usart_sample_hook_t *>(param);
        return 0;
    }
    if (ctl == AVR_IOCTL_UART_SET_FLAGS(u->name) || ctl == AVR_IOCTL_UART_GET_FLAGS(u->name)) {
        if (!param)
            return -1;
        if (ctl == AVR_IOCTL_UART_SET_FLAGS(u->name))
            u->flags = *static_cast<uint32_t *>(param);
        else
            *static_cast<uint32_t *>(param) = u->flags;
        return 0;
    }
    // Gating requests are acted on but still answered with -1, like an unknown code. Sleep needs
    // both arguments to be nonzero.
    if (ctl == AVR_IOCTL_DEF('p', 'r', 'r', 'g') && u->power_bit.reg) {
        avr_usart_clock_gate(u, avr_regbit_get(avr, u->power_bit), u->sleeping);
    } else if (ctl == AVR_IOCTL_DEF('s', 'l', 'p', 'g') && param) {
        const int32_t *arg = static_cast<const int32_t *>(param);
        avr_usart_clock_gate(u, u->power_reduced, arg[0] && arg[1] != 0);
    }
    return -1;
}

} // namespace

// Stops the unit while its clock is off for either reason. Timers are handled only when the
// combined state changes, so sleeping with the power already reduced does not overwrite the saved
// times.
void avr_usart_clock_gate(avr_usart_unit_t *u, bool powerReduced, bool sleeping)
{
    avr_t *avr = u->io.avr;
    const uint8_t before = u->gated;
    u->power_reduced = powerReduced;
    u->sleeping = sleeping;
    u->gated = powerReduced || sleeping;
    const avr_cycle_timer_t timers[3] = {txTick, sampler, monitorTimer};
    if (!before && u->gated) {
        avr_cycle_timer_cancel(avr, xckProcess, u);
        u->xck_seen = u->xck_level;
        for (int i = 0; i < 3; ++i) {
            u->saved_timers[i] = avr_cycle_timer_status(avr, timers[i], u);
            avr_cycle_timer_cancel(avr, timers[i], u);
        }
    } else if (before && !u->gated) {
        for (int i = 0; i < 3; ++i)
            if (u->saved_timers[i])
                avr_cycle_timer_register(avr, u->saved_timers[i] > 1 ? u->saved_timers[i] - 1 : 1, timers[i], u);
        // These two must follow the restored timers, because they start a new one only if none is
        // running.
        monitorKick(u);
        kick(u);
    }
    drive(u);
}

void avr_usart_init(avr_t *avr, avr_usart_unit_t *u)
{
    u->io.kind = "uart";
    u->io.irq_names = usartIrqNames;
    u->io.reset = usartReset;
    u->io.ioctl = usartIoctl;
    avr_register_io(avr, &u->io);
    avr_register_vector(avr, &u->rxc);
    avr_register_vector(avr, &u->txc);
    avr_register_vector(avr, &u->udre);
    // Uses the same IRQ request code as the character-level module, so listeners find either one
    // in the same way.
    avr_io_setirqs(&u->io, AVR_IOCTL_UART_GETIRQ(u->name), UART_IRQ_COUNT, nullptr);
    u->io.irq[UART_IRQ_OUT_XOFF].flags |= IRQ_FILTER;
    u->rxd = avr_ioport_getpin(avr, AVR_IO_REGBIT(0x2B, 0), &u->rxd_mask);
    u->txd = avr_ioport_getpin(avr, AVR_IO_REGBIT(0x2B, 1), &u->txd_mask);
    u->xck = avr_ioport_getpin(avr, AVR_IO_REGBIT(0x2B, 4), &u->xck_mask);
    if (u->rxd)
        avr_irq_register_notify(&u->rxd->io.irq[0], rxdChanged, u);
    if (u->xck)
        avr_irq_register_notify(&u->xck->io.irq[4], xckChanged, u);
    avr_irq_register_notify(&u->io.irq[UART_IRQ_INPUT], monitorInput, u);
    avr_register_io_write(avr, u->udr_addr, udrWrite, u);
    avr_register_io_read(avr, u->udr_addr, udrRead, u);
    // UCSRA needs no read handler, because status() and the interrupt calls keep its flags up to
    // date in data memory.
    for (uint16_t r : {u->ucsra_addr, u->ucsrb_addr, u->ucsrc_addr, u->ubrrl, u->ubrrh})
        avr_register_io_write(avr, r, controlWrite, u);
}

} // namespace studio::arduino
