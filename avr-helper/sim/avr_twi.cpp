/*
 * Models the AVR two-wire interface by hooking firmware accesses to TWCR, TWDR and TWSR. A TWCR
 * write is compared with the previous register bits and becomes a START, a STOP or the next byte,
 * sent as a packed word on the output IRQ. Answers return through twiInput, which updates the
 * shared state bits, peer_addr and TWDR. Statuses that need firmware's attention come from a cycle
 * timer that also raises the interrupt. When both pins resolve to ports, the TWCR, TWDR and input
 * handlers pass the work to the avr_twi_gpio functions. avr_twi_init has to run first, as it
 * installs the register hooks.
 */
#include "sim/avr_twi.h"
#include "sim/avr_twi_gpio.h"

namespace studio::arduino {

namespace {

const char *twiIrqNames[TWI_IRQ_COUNT] = {"8<input", "32>output", "8>status"};

// Length of one SCL clock in CPU cycles. TWBR 72 with prescaler bits 0 gives 16 + 2 * 72 * 1 = 160
// cycles, or 100 kHz at 16 MHz.
avr_cycle_count_t sclPeriod(avr_twi_t *p)
{
    avr_t *avr = p->io.avr;
    static const int factor[4] = {1, 4, 16, 64};
    return 16 + 2 * avr_cycle_count_t(avr->data[p->r_twbr]) * factor[avr_regbit_get(avr, p->twps) & 3];
}

void statusSet(avr_twi_t *p, uint8_t status, bool interrupt)
{
    avr_t *avr = p->io.avr;
    // The bitfield holds only the upper five bits of TWSR, so 0x08 is stored as 1 and the
    // prescaler bits below stay as firmware set them.
    avr_regbit_setto(avr, p->twsr, uint8_t(status >> 3));
    AVR_LOG(avr, LOG_TRACE, "%s %02x\n", "_avr_twi_status_set", status);
    avr_raise_irq(&p->io.irq[TWI_IRQ_STATUS], status);
    if (interrupt)
        avr_raise_interrupt(avr, &p->twi);
}

avr_cycle_count_t stateTimer(avr_t *, avr_cycle_count_t, void *param)
{
    auto *p = static_cast<avr_twi_t *>(param);
    statusSet(p, p->next_twstate, true);
    return 0;
}

// There is a single next_twstate slot, so a second call before the timer fires replaces the status
// that will be reported. Nine periods stand for eight bits plus the acknowledge: at 160 cycles per
// clock, 1440 cycles.
void delayState(avr_twi_t *p, int periods, uint8_t status)
{
    p->next_twstate = status;
    avr_cycle_timer_register(p->io.avr, sclPeriod(p) * avr_cycle_count_t(periods), stateTimer, p);
}

void emit(avr_twi_t *p, uint8_t flags, uint8_t address, uint8_t data)
{
    avr_raise_irq(&p->io.irq[TWI_IRQ_OUTPUT], avr_twi_irq_msg(flags, address, data));
}

// TWEN toggled: switching off resets the module; a set own address makes it a slave
void enableChanged(avr_t *avr, avr_twi_t *p, uint8_t twenBefore)
{
    // Called only when TWEN changed, so a set old value means the module is being switched off.
    // Status 0xF8 is set without an interrupt because there is nothing for firmware to handle.
    if (twenBefore) {
        avr_regbit_clear(avr, p->twea);
        avr_regbit_clear(avr, p->twsta);
        avr_regbit_clear(avr, p->twsto);
        avr_clear_interrupt(avr, &p->twi);
        avr_core_watch_write(avr, p->r_twdr, 0xFF);
        statusSet(p, 0xF8, false);
        p->state = 0;
        p->peer_addr = 0;
    }
    AVR_LOG(avr, LOG_TRACE, "TWEN: %d\n", avr_regbit_get(avr, p->twen));
    if (avr->data[p->r_twar]) {
        AVR_LOG(avr, LOG_TRACE, "TWEN Slave: %02x&%02x\n", avr->data[p->r_twar] >> 1, avr->data[p->r_twamr] >> 1);
        p->state |= TWI_STATE_SLAVE;
    }
}

// Writing TWINT as one clears the flag; writing zero keeps what it was.
void interruptFlagWrite(avr_t *avr, avr_twi_t *p, bool intWritten, uint8_t twintBefore)
{
    // The raw write has already stored the TWINT bit as written, so both branches must correct it.
    // Writing 0x45 while the flag is set would otherwise lose a pending event.
    if (intWritten) {
        avr_clear_interrupt(avr, &p->twi);
        avr_regbit_clear(avr, p->twi.raised);
    } else {
        avr_regbit_setto(avr, p->twi.raised, twintBefore);
    }
}

void stopRequested(avr_t *avr, avr_twi_t *p)
{
    AVR_LOG(avr, LOG_TRACE, "<<<<< I2C stop\n");
    // The peer hears of a STOP only if a START was made before. TWSTO clears itself, and no
    // interrupt follows a STOP.
    if (p->state & TWI_STATE_START)
        emit(p, TWI_COND_STOP, p->peer_addr, 1);
    avr_regbit_clear(avr, p->twsto);
    statusSet(p, 0xF8, false);
    p->state = 0;
}

void startRequested(avr_t *avr, avr_twi_t *p)
{
    AVR_LOG(avr, LOG_TRACE, ">>>>> I2C %sstart\n", (p->state & TWI_STATE_START) ? "RE" : "");
    // A START bit left in state means no STOP came in between, so this is a repeated START (0x10
    // rather than 0x08). The test has to come before state is overwritten below.
    delayState(p, 0, (p->state & TWI_STATE_START) ? 0x10 : 0x08);
    p->state = TWI_STATE_START;
    p->peer_addr = 0;
}

// The first byte after a START: the peer's address and direction.
void masterAddress(avr_t *avr, avr_twi_t *p, uint8_t twdr)
{
    AVR_LOG(avr, LOG_TRACE, "I2C Master address %02x\n", twdr);
    // The old acknowledge must go before the emit: a listener may answer from inside it, and
    // twiInput then sets the ACK bit that is read right after.
    p->state &= uint8_t(~TWI_STATE_ACK);
    p->state |= TWI_STATE_ADDR;
    p->peer_addr = twdr;
    emit(p, TWI_COND_START, p->peer_addr, 0);
    bool ack = p->state & TWI_STATE_ACK;
    if (p->peer_addr & 1) {
        // Lets the first masterData call of a read go ahead although firmware has not read TWDR
        // yet.
        p->state |= TWI_STATE_READ;
        delayState(p, 9, ack ? 0x40 : 0x48);
    } else {
        delayState(p, 0, ack ? 0x18 : 0x20);
    }
}

// A data byte of an addressed transfer, once the latch is ready.
void masterData(avr_t *avr, avr_twi_t *p, uint8_t twdr, bool twea)
{
    bool read = p->peer_addr & 1;
    uint8_t flags;
    if (!read) {
        AVR_LOG(avr, LOG_TRACE, "I2C WRITE byte %02x to %02x\n", twdr, p->peer_addr);
        flags = TWI_COND_WRITE;
    } else {
        AVR_LOG(avr, LOG_TRACE, "I2C READ byte from %02x\n", p->peer_addr);
        flags = TWI_COND_READ;
    }
    p->state &= uint8_t(~TWI_STATE_ACK);
    if (twea)
        flags |= TWI_COND_ACK;
    AVR_LOG(avr, LOG_TRACE, "state %02x want %02x\n", p->state, read ? TWI_STATE_READ : TWI_STATE_LATCHED);
    // A write needs a TWDR write since the last step, and a read needs the READ bit. Without it no
    // word is sent and no status is scheduled.
    if ((!read && (p->state & TWI_STATE_LATCHED)) || (read && (p->state & TWI_STATE_READ))) {
        emit(p, flags, p->peer_addr, avr->data[p->r_twdr]);
        bool ack = p->state & TWI_STATE_ACK;
        if (!read)
            delayState(p, 9, ack ? 0x28 : 0x30);
        else
            delayState(p, 9, twea ? 0x50 : 0x58);
    } else {
        AVR_LOG(avr, LOG_TRACE, "I2C latch is not ready, do nothing\n");
    }
}

void slaveData(avr_t *avr, avr_twi_t *p, uint8_t twdr, bool twea)
{
    // Taken before the emits, since a listener answering inside one re-enters twiInput, which can
    // reset state.
    bool latchedAtFirst = p->state & TWI_STATE_LATCHED;
    if (p->state & TWI_STATE_ADDR) {
        if (!(p->peer_addr & 1)) {
            AVR_LOG(avr, LOG_TRACE, "I2C slave WRITE byte\n");
            emit(p, TWI_COND_ACK, p->peer_addr, 0);
        } else {
            AVR_LOG(avr, LOG_TRACE, "I2C slave READ byte\n");
            if (p->state & TWI_STATE_LATCHED)
                emit(p, TWI_COND_READ | TWI_COND_ACK, p->peer_addr, twdr);
            else
                AVR_LOG(avr, LOG_TRACE, "I2C latch is not ready, do nothing\n");
        }
    } else {
        p->state |= TWI_STATE_ADDR;
    }
    uint8_t flags = TWI_COND_ADDR | (twea ? TWI_COND_ACK : 0) | (latchedAtFirst ? TWI_COND_READ : 0);
    emit(p, flags, p->peer_addr, twdr);
}

// TWINT cleared with neither START nor STOP: the next byte of the transfer.
void transferStep(avr_t *avr, avr_twi_t *p)
{
    // The tests run from START without an address, to an addressed master, to a slave. The SLAVE
    // check in the second one matters because slaveData sets the ADDR bit too.
    uint8_t twdr = avr->data[p->r_twdr];
    bool twea = avr_regbit_get(avr, p->twea);
    if ((p->state & TWI_STATE_START) && !(p->state & TWI_STATE_ADDR))
        masterAddress(avr, p, twdr);
    else if ((p->state & TWI_STATE_ADDR) && !(p->state & TWI_STATE_SLAVE))
        masterData(avr, p, twdr, twea);
    else if (p->state & TWI_STATE_SLAVE)
        slaveData(avr, p, twdr, twea);
    // Each TWDR write serves one step, so the next data byte needs a new one.
    p->state &= uint8_t(~TWI_STATE_LATCHED);
}

void twcrWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    auto *p = static_cast<avr_twi_t *>(param);
    if (p->sda_port) {
        avr_twi_gpio_twcr_write(p, v);
        return;
    }
    // The old bits are read before the write is stored, because START, STOP and enable act on a
    // change and not on a level. Writing 0xA4 with TWSTA clear starts; writing it again with TWSTA
    // still set does not.
    uint8_t twen = avr_regbit_get(avr, p->twen);
    uint8_t twsta = avr_regbit_get(avr, p->twsta);
    uint8_t twsto = avr_regbit_get(avr, p->twsto);
    uint8_t twint = avr_regbit_get(avr, p->twi.raised);
    avr_core_watch_write(avr, addr, v);
    AVR_LOG(avr, LOG_TRACE, "%s %02x START:%d STOP:%d ACK:%d INT:%d TWSR:%02x (state %02x)\n", "avr_twi_write", v,
            avr_regbit_get(avr, p->twsta), avr_regbit_get(avr, p->twsto), avr_regbit_get(avr, p->twea),
            avr_regbit_get(avr, p->twi.raised), avr_regbit_get(avr, p->twsr) << 3, p->state);
    if (twen != avr_regbit_get(avr, p->twen))
        enableChanged(avr, p, twen);
    if (!avr_regbit_get(avr, p->twen))
        return;
    bool intWritten = (v & 0x80) != 0;
    interruptFlagWrite(avr, p, intWritten, twint);
    // STOP is handled before START. When both are written, stopRequested zeroes state, so the
    // START that follows reports 0x08 and not 0x10.
    if (!twsto && avr_regbit_get(avr, p->twsto))
        stopRequested(avr, p);
    if (!twsta && avr_regbit_get(avr, p->twsta)) {
        startRequested(avr, p);
        return;
    }
    // After a lone STOP this still runs, as TWSTO is already clear again, but with state 0 no
    // branch of transferStep matches.
    if (intWritten && !avr_regbit_get(avr, p->twsta) && !avr_regbit_get(avr, p->twsto))
        transferStep(avr, p);
}

void twdrWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    auto *p = static_cast<avr_twi_t *>(param);
    if (p->sda_port) {
        avr_twi_gpio_data_write(p, v);
        return;
    }
    avr_core_watch_write(avr, addr, v);
    // Marks fresh data for masterData. Bytes that twiInput puts into TWDR bypass this hook and do
    // not set the mark.
    p->state |= TWI_STATE_LATCHED;
}

uint8_t twdrRead(avr_t *avr, uint16_t addr, void *param)
{
    auto *p = static_cast<avr_twi_t *>(param);
    if (!p->sda_port)
        p->state |= TWI_STATE_READ;
    return avr->data[addr];
}

// Firmware can change only the low bits; the status field is read-only to it. With 0xF8 in the
// register, writing 0x03 gives 0xFB.
void twsrWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    auto *p = static_cast<avr_twi_t *>(param);
    const uint8_t keep = p->sda_port ? 0xFC : 0xF8; // bit 2 is reserved on the pin-level chip
    const uint8_t old = avr->data[addr];
    avr_core_watch_write(avr, addr, uint8_t((old & keep) | (v & uint8_t(~keep))));
}

void twiInput(avr_irq_t *, uint32_t value, void *param)
{
    auto *p = static_cast<avr_twi_t *>(param);
    avr_t *avr = p->io.avr;
    if (!avr_regbit_get(avr, p->twen))
        return;
    AVR_LOG(avr, LOG_TRACE, "%s %08x\n", "avr_twi_irq_input", value);
    if (p->sda_port) {
        avr_twi_gpio_input(p, value);
        return;
    }
    // The same layout as avr_twi_irq_msg builds, with the lowest byte unused.
    uint8_t flags = uint8_t(value >> 8);
    uint8_t address = uint8_t(value >> 16);
    uint8_t data = uint8_t(value >> 24);
    if (flags & TWI_COND_START) {
        p->state = 0;
        p->peer_addr = 0;
        if (flags & TWI_COND_ADDR) {
            uint8_t twar = avr->data[p->r_twar] >> 1;
            uint8_t mask = uint8_t(~(avr->data[p->r_twamr] >> 1));
            AVR_LOG(avr, LOG_TRACE, "I2C slave start %2x (want %02x&%02x)\n", address, twar, mask);
            // Compares seven-bit addresses, and ones in TWAMR are ignored positions. TWAR 0x42
            // gives 0x21; an incoming 0x40 gives 0x20, which matches only if TWAMR has bit 1 set.
            if (((address >> 1) & mask & 0x7F) == (twar & mask & 0x7F)) {
                p->state = TWI_STATE_SLAVE;
                p->peer_addr = address;
                if (flags & TWI_COND_WRITE) {
                    delayState(p, 9, 0x60);
                } else {
                    p->peer_addr |= 1;
                    delayState(p, 9, 0xA8);
                }
            }
        } else {
            AVR_LOG(avr, LOG_TRACE, "I2C slave start without address?\n");
        }
    }
    if (flags & TWI_COND_STOP)
        delayState(p, 9, (flags & TWI_COND_WRITE) ? 0x60 : 0xA8);
    if (flags & TWI_COND_ACK) {
        AVR_LOG(avr, LOG_TRACE, "I2C received ACK:%d\n", data & 1);
        if (data & 1)
            p->state |= TWI_STATE_ACK;
        else
            p->state &= uint8_t(~TWI_STATE_ACK);
    }
    if (p->state & TWI_STATE_SLAVE) {
        if (flags & TWI_COND_WRITE) {
            avr_core_watch_write(avr, p->r_twdr, data);
            delayState(p, 9, 0x80);
        }
    } else if (flags & TWI_COND_READ) {
        AVR_LOG(avr, LOG_TRACE, "I2C received %02x\n", data);
        avr_core_watch_write(avr, p->r_twdr, data);
    }
}

void twiReset(avr_io_t *io)
{
    // The cast relies on io being the first member of avr_twi_t.
    auto *p = reinterpret_cast<avr_twi_t *>(io);
    avr_t *avr = io->avr;
    avr_irq_register_notify(&p->io.irq[TWI_IRQ_INPUT], twiInput, p);
    p->state = 0;
    p->peer_addr = 0;
    if (p->sda_port)
        avr_twi_gpio_reset(p);
    avr_regbit_setto(avr, p->twsr, 0xF8 >> 3);
    avr_core_watch_write(avr, p->r_twdr, 0xFF);
}

int twiIoctl(avr_io_t *io, uint32_t ctl, void *param)
{
    auto *p = reinterpret_cast<avr_twi_t *>(io);
    // The record is copied, so it may be temporary, but its datum must outlive the hook's use.
    // Without attached pins the request is refused with -1.
    if (ctl == AVR_IOCTL_TWI_EDGE_HOOK(p->name) && param && p->sda_port) {
        p->edge = *static_cast<avr_edge_hook_t *>(param);
        return 0;
    }
    if (ctl == AVR_IOCTL_DEF('p', 'r', 'r', 'g'))
        avr_twi_clock_gate(p); // PRR written: PRTWI may have changed
    return -1;
}

} // namespace

// Flags 0x01, address 0xA0 and data 0 give 0x00A00100. The address byte includes the direction
// bit.
uint32_t avr_twi_irq_msg(uint8_t flags, uint8_t address, uint8_t data)
{
    return (uint32_t(flags) << 8) | (uint32_t(address) << 16) | (uint32_t(data) << 24);
}

// The caller fills in the name, register addresses and bitfields beforehand and keeps p alive as
// long as avr, since the hooks hold the pointer.
void avr_twi_init(avr_t *avr, avr_twi_t *p)
{
    p->io.kind = "twi";
    p->io.irq_names = twiIrqNames;
    p->io.reset = twiReset;
    p->io.ioctl = twiIoctl;
    avr_register_io(avr, &p->io);
    avr_register_vector(avr, &p->twi);
    avr_io_setirqs(&p->io, AVR_IOCTL_TWI_GETIRQ(p->name), TWI_IRQ_COUNT, nullptr);
    avr_register_io_write(avr, p->r_twcr, twcrWrite, p);
    avr_register_io_write(avr, p->r_twdr, twdrWrite, p);
    avr_register_io_read(avr, p->r_twdr, twdrRead, p);
    avr_register_io_write(avr, p->r_twsr, twsrWrite, p);
    if (p->sda_pin.reg && p->scl_pin.reg)
        avr_twi_gpio_attach(avr, p);
}

} // namespace studio::arduino
