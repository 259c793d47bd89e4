// Pin-level TWI bus engine: SDA and SCL as open-drain lines through the port
// override slot 4, clocked by the module's own cycle timer. The other bus
// devices answer through the bridge (acknowledge and read words on the input
// endpoint), and the engine drives their bits on their behalf.
#include "sim/avr_twi_gpio.h"

#include "sim/avr_ioport.h"

namespace studio::arduino {

namespace {

constexpr uint8_t TWINT = 0x80, TWEA = 0x40, TWSTA = 0x20, TWSTO = 0x10, TWWC = 0x08, TWEN = 0x04, TWIE = 0x01;

// A direct reference into data memory, so changes made through it do not run the TWCR write hook
// again.
uint8_t &twcr(avr_twi_t *t)
{
    return t->io.avr->data[t->r_twcr];
}

void edge(avr_twi_t *t, uint64_t cycle, int force)
{
    if (t->edge.hook)
        t->edge.hook(t->edge.datum, cycle, force);
}

// Reads the real line levels, which can be low although the engine has released the line, because
// another device pulls it.
void sample(avr_twi_t *t)
{
    t->gpio.sda = avr_ioport_level(t->sda_port, t->sda_mask) ? 1 : 0;
    t->gpio.scl = avr_ioport_level(t->scl_port, t->scl_mask) ? 1 : 0;
}

// Drives both lines: 1 pulls the line low, 0 releases it.
void level(avr_twi_t *t, uint8_t pullSda, uint8_t pullScl)
{
    // While this count is above zero lineChanged ignores pin changes, so the engine does not take
    // its own edges for another device's. A count rather than a flag keeps that true for nested
    // calls.
    t->gpio.driving++;
    // With the engine inactive the same calls switch the overrides off and give the pins back to
    // the port.
    const bool on = t->gpio.active;
    avr_ioport_override(t->sda_port, t->sda_mask, 4, on, false, pullSda ? 2 : 1);
    avr_ioport_override(t->scl_port, t->scl_mask, 4, on, false, pullScl ? 2 : 1);
    t->gpio.driving--;
    t->gpio.sda_pull = pullSda;
    t->gpio.scl_pull = pullScl;
    // Brings the stored levels up to date, since lineChanged was muted and compares its next edge
    // with them.
    sample(t);
}

// Changes TWSR only. last_status keeps the last reported code, which masterByte and slaveBeginByte
// need after TWSR has gone back to 0xF8.
void setStatus(avr_twi_t *t, uint8_t status)
{
    avr_t *avr = t->io.avr;
    avr_regbit_setto(avr, t->twsr, uint8_t(status >> 3));
    AVR_LOG(avr, LOG_TRACE, "%s %02x\n", "_avr_twi_status_set", status);
    avr_raise_irq(&t->io.irq[TWI_IRQ_STATUS], status);
}

void report(avr_twi_t *t, uint8_t status)
{
    setStatus(t, status);
    // Stored before the interrupt is raised, so the handler's next TWCR write finds the right
    // status to continue from.
    t->gpio.last_status = status;
    avr_raise_interrupt(t->io.avr, &t->twi);
}

// Half an SCL clock in CPU cycles. TWBR 72 with prescaler bits 0 gives 72 + 8 = 80, so a full
// clock is 160.
uint32_t halfPeriod(avr_twi_t *t)
{
    avr_t *avr = t->io.avr;
    static const uint32_t factor[4] = {1, 4, 16, 64};
    return uint32_t(avr->data[t->r_twbr]) * factor[avr_regbit_get(avr, t->twps) & 3] + 8;
}

avr_cycle_count_t masterClock(avr_t *avr, avr_cycle_count_t when, void *param);

// The delay here is relative to now, while masterClock returns the absolute cycle of its next run,
// or 0 to stop.
void arm(avr_twi_t *t, uint32_t cycles)
{
    avr_cycle_timer_register(t->io.avr, cycles, masterClock, t);
}

// Sets SDA for the current bit while SCL is held low, most significant bit first. For 0xA0, bit 0
// is a one and releases the line, and bit 1 is a zero and pulls it. Phase 5 then makes the next
// tick release SCL.
void putBit(avr_twi_t *t, uint64_t cycle)
{
    avr_twi_gpio_t &g = t->gpio;
    uint8_t pull = 0;
    if (g.operation != 2) {
        if (g.bits < 8)
            pull = !((g.shift >> (7 - g.bits)) & 1);
        else
            pull = g.bridge_answered && g.ack;
    } else {
        if (g.bits < 8)
            pull = g.bridge_answered ? !((g.bridge_data >> (7 - g.bits)) & 1) : 0;
        else
            pull = g.ack;
    }
    level(t, pull, 1);
    edge(t, cycle, 0);
    g.phase = 5;
}

// Decides the acknowledge and the status for a complete address byte. pending_status is set even
// without a match, but slaveClockFalling reports it only if the byte is acknowledged.
void slaveAddress(avr_twi_t *t)
{
    avr_t *avr = t->io.avr;
    avr_twi_gpio_t &g = t->gpio;
    const uint8_t byte = g.slave_shift;
    const uint8_t twar = avr->data[t->r_twar];
    const uint8_t twamr = avr->data[t->r_twamr];
    const bool twea = twcr(t) & TWEA;
    g.general_call = 0;
    if (byte == 0) {
        g.general_call = 1;
        // The general call is answered only when TWAR bit 0 and TWEA are both set.
        g.slave_ack = (twar & 1) ? twea : 0;
        g.pending_status = g.lost_arbitration ? 0x78 : 0x70;
    } else if (byte == 1) {
        g.slave_ack = 0;
        g.pending_status = g.lost_arbitration ? 0xB0 : 0xA8;
    } else {
        // Ones in TWAMR drop out of the comparison, and so does the direction bit. TWAR 0x42 with
        // byte 0x43 and no mask leaves 0x01 & 0xFE = 0, a match, and the set bit 0 selects 0xA8.
        const bool match = (((byte ^ twar) & ~twamr) & 0xFE) == 0;
        g.slave_ack = match ? twea : 0;
        if (byte & 1)
            g.pending_status = g.lost_arbitration ? 0xB0 : 0xA8;
        else
            g.pending_status = g.lost_arbitration ? 0x68 : 0x60;
    }
}

// Resumes a slave that waited for firmware, choosing the next step from the last reported status.
// Both level calls release SCL, which ends the clock stretch.
void slaveBeginByte(avr_twi_t *t)
{
    avr_t *avr = t->io.avr;
    avr_twi_gpio_t &g = t->gpio;
    g.slave_bits = 0;
    g.slave_shift = 0;
    const uint8_t s = g.last_status;
    if (s == 0xA8 || s == 0xB0 || s == 0xB8) {
        g.slave_state = 3;
        // The byte is taken from TWDR now, so firmware must load it before clearing TWINT. Its
        // first bit goes on SDA before SCL is let go.
        g.slave_shift = avr->data[t->r_twdr];
        g.slave_ack = (twcr(t) & TWEA) ? 1 : 0;
        level(t, !(g.slave_shift & 0x80), 0);
        return;
    }
    if (s == 0x60 || s == 0x68 || s == 0x70 || s == 0x78 || s == 0x80 || s == 0x90)
        g.slave_state = 2;
    else if (s == 0xA0)
        g.slave_state = g.bus_busy ? 1 : 0;
    else
        g.slave_state = 0;
    level(t, 0, 0);
}

void resetEngine(avr_twi_t *t)
{
    avr_cycle_timer_cancel(t->io.avr, masterClock, t);
    // active survives the reset, because level uses it to choose between releasing the lines and
    // removing the overrides.
    const uint8_t active = t->gpio.active;
    t->gpio = avr_twi_gpio_t();
    t->gpio.active = active;
    t->gpio.last_status = 0xF8;
    level(t, 0, 0);
}

// Waits for a free bus (or the repeated START's released lines), then pulls SDA.
inline avr_cycle_count_t startBegin(avr_twi_t *t, avr_cycle_count_t when, avr_cycle_count_t next)
{
    avr_twi_gpio_t &g = t->gpio;
    if (g.repeated || !g.bus_busy) {
        level(t, 0, 0);
        edge(t, when, 1);
        // If another device still holds a line low, phase stays 1 and the attempt is repeated
        // after another half period.
        if (g.sda && g.scl && bool(g.bus_busy) == bool(g.repeated)) {
            g.bus_busy = 1;
            g.master = 1;
            level(t, 1, 0);
            g.phase = 2;
        }
    } else {
        edge(t, when, 1);
    }
    return next;
}

inline avr_cycle_count_t startDone(avr_twi_t *t)
{
    avr_twi_gpio_t &g = t->gpio;
    // SCL goes low half a period after SDA. Phase 0 with the timer stopped then holds the bus
    // until firmware writes TWCR.
    level(t, 1, 1);
    g.phase = 0;
    report(t, g.repeated ? 0x10 : 0x08);
    return 0;
}

inline avr_cycle_count_t stopBegin(avr_twi_t *t, avr_cycle_count_t when, avr_cycle_count_t next)
{
    level(t, 1, 0);
    edge(t, when, 1);
    // While another device stretches SCL, phase stays 3 and this step runs again. The STOP needs
    // SCL high before SDA may rise.
    if (t->gpio.scl)
        t->gpio.phase = 4;
    return next;
}

// SDA released with SCL high; a START written meanwhile follows once the bus is free.
inline avr_cycle_count_t stopDone(avr_twi_t *t, avr_cycle_count_t next)
{
    avr_twi_gpio_t &g = t->gpio;
    level(t, 0, 0);
    g.bus_busy = 0;
    g.master = 0;
    g.phase = 0;
    twcr(t) &= uint8_t(~TWSTO);
    g.last_status = 0xF8;
    avr_raise_irq(&t->io.irq[TWI_IRQ_OUTPUT], avr_twi_irq_msg(TWI_COND_STOP, t->peer_addr, 1));
    // With TWSTA written together with TWSTO, the bus is now free, so a fresh START follows and
    // reports 0x08.
    if (twcr(t) & TWSTA) {
        g.repeated = 0;
        g.phase = 1;
        return next;
    }
    return 0;
}

// Lost the bus mid-address: go on as an addressed slave when TWEA allows, else report it.
void arbitrationLost(avr_twi_t *t)
{
    avr_twi_gpio_t &g = t->gpio;
    g.master = 0;
    // Only an address byte can turn into being addressed, since the winning master may be calling
    // this module.
    if (g.operation == 0 && (twcr(t) & TWEA)) {
        g.slave_state = 1;
        g.slave_bits = uint8_t(g.bits + 1);
        // Rebuilds what the bus carried: the bits sent so far, with the lost one replaced by the
        // sampled level. Sending 0xE4 and losing the third bit gives (0xE4 >> 5) & 0xFE = 6, then
        // | 0 = 6, binary 110.
        g.slave_shift = uint8_t(((g.shift >> (8 - g.slave_bits)) & 0xFE) | g.sda);
        g.lost_arbitration = 1;
        // If the eighth bit was the lost one, slaveClockRising will not see it, so the address is
        // judged here. lost_arbitration must already be set, as it selects the status.
        if (g.slave_bits == 8)
            slaveAddress(t);
        level(t, 0, 0);
    } else {
        g.slave_state = 5;
        level(t, 0, 0);
        report(t, 0x38);
    }
    g.phase = 0;
}

// SCL released: sample the bit (or the acknowledge) once the other side lets the clock rise.
inline avr_cycle_count_t clockHigh(avr_twi_t *t, avr_cycle_count_t when, avr_cycle_count_t next)
{
    avr_twi_gpio_t &g = t->gpio;
    // True on the first try only; on later tries SCL is already released and the engine is waiting
    // for it to rise.
    const bool held = g.scl_pull;
    level(t, g.sda_pull, 0);
    edge(t, when, held ? 0 : 1);
    if (!g.scl)
        return next; // the other side stretches the clock
    bool lost = false;
    if (g.operation == 2) {
        // Bits are read back from the line, so bridge data driven by putBit and data from a device
        // on the pins take the same path.
        if (g.bits < 8)
            g.shift = uint8_t((g.shift << 1) | g.sda);
        else if (!g.ack && !g.sda)
            lost = true;
    } else if (g.bits == 8) {
        g.ack = !g.sda;
    } else if (!g.sda_pull && !g.sda) {
        // A one was sent but the line reads low, so another master is sending a zero.
        lost = true;
    }
    if (lost) {
        arbitrationLost(t);
        return 0;
    }
    g.phase = 6;
    return next;
}

// After the acknowledge bit: the status of the byte sent or received.
void byteDone(avr_t *avr, avr_twi_t *t)
{
    avr_twi_gpio_t &g = t->gpio;
    level(t, 0, 1);
    g.phase = 0;
    if (g.operation == 0) {
        if (t->peer_addr & 1)
            report(t, g.ack ? 0x40 : 0x48);
        else
            report(t, g.ack ? 0x18 : 0x20);
    } else if (g.operation == 1) {
        report(t, g.ack ? 0x28 : 0x30);
    } else {
        // Stored before the report, so the interrupt handler already finds the byte in TWDR.
        avr_core_watch_write(avr, t->r_twdr, g.shift);
        report(t, g.ack ? 0x50 : 0x58);
    }
}

// SCL pulled: put the next bit, or finish the byte after the ninth.
inline avr_cycle_count_t clockLow(avr_t *avr, avr_twi_t *t, avr_cycle_count_t when, avr_cycle_count_t next)
{
    avr_twi_gpio_t &g = t->gpio;
    g.bits++;
    if (g.bits < 9) {
        // SCL falls first with SDA unchanged. putBit sets SDA before SCL, and an SDA change under
        // a high SCL would read as START or STOP.
        level(t, g.sda_pull, 1);
        putBit(t, when);
        return next;
    }
    byteDone(avr, t);
    return 0;
}

// Runs one phase per half period. A byte alternates phases 5 and 6 for nine bits, so with a half
// period of 80 and no stretching it takes 18 * 80 = 1440 cycles.
avr_cycle_count_t masterClock(avr_t *avr, avr_cycle_count_t when, void *param)
{
    auto *t = static_cast<avr_twi_t *>(param);
    const avr_cycle_count_t next = when + t->gpio.half_period;
    switch (t->gpio.phase) {
    case 1: return startBegin(t, when, next);
    case 2: return startDone(t);
    case 3: return stopBegin(t, when, next);
    case 4: return stopDone(t, next);
    case 5: return clockHigh(t, when, next);
    case 6: return clockLow(avr, t, when, next);
    default: return 0;
    }
}

// While mastering: a falling SCL ends the other side's stretch; SDA moving under a
// high SCL is someone else's START or STOP, and the bus is lost.
inline void masterLineChanged(avr_twi_t *t, uint8_t oldSda, uint8_t oldScl, uint8_t sda, uint8_t scl)
{
    avr_t *avr = t->io.avr;
    avr_twi_gpio_t &g = t->gpio;
    // In phase 6 the engine has released SCL, so the fall comes from another device. The low half
    // begins one cycle later instead of waiting out the high half.
    if (g.phase == 6 && oldScl && !scl) {
        avr_cycle_timer_register(avr, 1, masterClock, t);
    } else if (sda != oldSda && oldScl && scl) {
        avr_cycle_timer_cancel(avr, masterClock, t);
        g.master = 0;
        g.phase = 0;
        // SDA falling under a high SCL is a START and leaves the bus busy; rising is a STOP and
        // frees it.
        g.bus_busy = !sda;
        level(t, 0, 0);
        report(t, 0x00);
    }
}

// A START or STOP seen on the bus while not mastering it.
void busCondition(avr_twi_t *t, uint8_t sda)
{
    avr_twi_gpio_t &g = t->gpio;
    const bool start = !sda;
    g.bus_busy = start;
    if (g.slave_state >= 1 && g.slave_state <= 3) {
        // SCL rises before a START or STOP, and slaveClockRising has counted that rise as one bit.
        // So a count of 1 is still a byte boundary, and only more means the byte was cut short.
        if (g.slave_bits > 1) {
            g.slave_state = 4;
            report(t, 0x00);
            return;
        }
        if (g.slave_state >= 2) {
            g.slave_state = 4;
            if (start)
                level(t, 0, 1);
            report(t, 0xA0);
            return;
        }
    }
    // Firmware still has to answer the previous report. bus_busy is already updated, and
    // slaveBeginByte reads it after 0xA0.
    if (g.slave_state == 4)
        return;
    g.slave_state = start ? 1 : 0;
    g.slave_bits = 0;
    g.slave_shift = 0;
    g.lost_arbitration = 0;
}

// Addressed slave, SCL falling: drive the next bit or the acknowledge; after it, report.
inline void slaveClockFalling(avr_twi_t *t)
{
    avr_t *avr = t->io.avr;
    avr_twi_gpio_t &g = t->gpio;
    // slave_bits counts the rising edges seen. After the first one a transmitter shifts by 6 to
    // drive its second bit; slaveBeginByte has already driven the first.
    if (g.slave_bits < 8) {
        if (g.slave_state == 3)
            level(t, !((g.slave_shift >> (7 - g.slave_bits)) & 1), 0);
        else
            level(t, 0, 0);
    } else if (g.slave_bits == 8) {
        // A receiver pulls the acknowledge here, while a transmitter releases SDA so that the
        // master can give its own.
        level(t, g.slave_state != 3 && g.slave_ack, 0);
    } else {
        // Not addressed: let go of the bus and ignore the clock until the next START.
        if (g.slave_state == 1 && !g.slave_ack) {
            g.slave_state = 5;
            level(t, 0, 0);
            if (g.lost_arbitration)
                report(t, 0x38);
            return;
        }
        if (g.slave_state == 2)
            avr_core_watch_write(avr, t->r_twdr, g.slave_shift);
        g.slave_state = 4;
        // Holding SCL low stops the master until firmware clears TWINT and slaveBeginByte releases
        // the line.
        level(t, 0, 1);
        report(t, g.pending_status);
    }
}

// Addressed slave, SCL rising: sample the bit; the eighth settles the status to come.
inline void slaveClockRising(avr_twi_t *t, uint8_t sda)
{
    avr_twi_gpio_t &g = t->gpio;
    if (g.slave_bits < 9)
        g.slave_bits++;
    // A transmitter must not shift here, since slave_shift still holds its outgoing byte.
    if (g.slave_state != 3) {
        if (g.slave_bits <= 8)
            g.slave_shift = uint8_t((g.slave_shift << 1) | sda);
        if (g.slave_bits == 8) {
            if (g.slave_state == 1) {
                slaveAddress(t);
            } else {
                // TWEA is read at the eighth bit, so changing it later affects only the next byte.
                g.slave_ack = (twcr(t) & TWEA) ? 1 : 0;
                if (g.general_call)
                    g.pending_status = g.slave_ack ? 0x90 : 0x98;
                else
                    g.pending_status = g.slave_ack ? 0x80 : 0x88;
            }
        }
    } else if (g.slave_bits == 9) {
        const bool masterAck = !sda;
        // A master that wants no more data gives 0xC0. Otherwise TWEA decides between going on
        // (0xB8) and having sent the last byte (0xC8).
        g.pending_status = !masterAck ? 0xC0 : ((twcr(t) & TWEA) ? 0xB8 : 0xC8);
    }
}

void lineChanged(avr_irq_t *, uint32_t, void *param)
{
    auto *t = static_cast<avr_twi_t *>(param);
    avr_twi_gpio_t &g = t->gpio;
    if (!g.active || g.driving)
        return;
    // sample overwrites the stored levels, so the old ones are saved first to detect the edge.
    const uint8_t oldSda = g.sda, oldScl = g.scl;
    sample(t);
    const uint8_t sda = g.sda, scl = g.scl;
    if (g.master) {
        masterLineChanged(t, oldSda, oldScl, sda, scl);
        return;
    }
    if (sda != oldSda && oldScl && scl) {
        busCondition(t, sda);
        return;
    }
    // Idle, waiting and unaddressed states ignore the clock; idle and unaddressed ones listen
    // again from the next START.
    if (g.slave_state < 1 || g.slave_state > 3)
        return;
    if (oldScl && !scl)
        slaveClockFalling(t);
    else if (!oldScl && scl)
        slaveClockRising(t, sda);
}

void irqReturn(avr_irq_t *, uint32_t value, void *param)
{
    auto *t = static_cast<avr_twi_t *>(param);
    // TWINT stays set until firmware writes a one to it, so a handler that returns without doing
    // so is interrupted again.
    if (!value && t->gpio.active && (twcr(t) & TWINT))
        avr_raise_interrupt(t->io.avr, &t->twi);
}

void twamrWrite(avr_t *avr, uint16_t addr, uint8_t v, void *)
{
    avr_core_watch_write(avr, addr, v & 0xFE);
}

// TWSTO with TWINT: a master sends the STOP; otherwise the module just leaves the bus.
void stopWritten(avr_twi_t *t)
{
    avr_twi_gpio_t &g = t->gpio;
    if (g.master) {
        // SDA is pulled while SCL is low, so that its later rise under a high SCL forms the STOP.
        level(t, 1, 1);
        g.phase = 3;
        arm(t, g.half_period);
    } else {
        twcr(t) &= uint8_t(~TWSTO);
        avr_cycle_timer_cancel(t->io.avr, masterClock, t);
        g.master = 0;
        g.phase = 0;
        g.slave_state = 0;
        level(t, 0, 0);
    }
}

void startWritten(avr_twi_t *t)
{
    avr_twi_gpio_t &g = t->gpio;
    g.repeated = g.master;
    if (g.repeated)
        level(t, 0, 1);
    else if (g.slave_state == 4)
        slaveBeginByte(t);
    g.phase = 1;
    arm(t, g.half_period);
}

// The master's next byte: the address after a START, else data in the addressed direction.
void masterByte(avr_t *avr, avr_twi_t *t)
{
    avr_twi_gpio_t &g = t->gpio;
    const uint8_t twdr = avr->data[t->r_twdr];
    g.bits = 0;
    g.ack = 0;
    // Cleared before the output word is raised, because the bridge may answer from inside that
    // call, and putBit below uses the answer for the first bit.
    g.bridge_answered = 0;
    g.shift = twdr;
    const bool twea = twcr(t) & TWEA;
    // Only right after a START is TWDR an address; otherwise the stored direction bit decides.
    if (g.last_status == 0x08 || g.last_status == 0x10) {
        g.operation = 0;
        t->peer_addr = twdr;
        avr_raise_irq(&t->io.irq[TWI_IRQ_OUTPUT], avr_twi_irq_msg(TWI_COND_START, t->peer_addr, twdr));
    } else if (t->peer_addr & 1) {
        g.operation = 2;
        g.shift = 0;
        g.ack = twea;
        avr_raise_irq(&t->io.irq[TWI_IRQ_OUTPUT],
                      avr_twi_irq_msg(uint8_t(TWI_COND_READ | (twea ? TWI_COND_ACK : 0)), t->peer_addr, twdr));
    } else {
        g.operation = 1;
        avr_raise_irq(&t->io.irq[TWI_IRQ_OUTPUT], avr_twi_irq_msg(TWI_COND_WRITE, t->peer_addr, twdr));
    }
    putBit(t, avr->cycle);
    arm(t, g.half_period);
}

// TWINT cleared with neither START nor STOP: a waiting START is dropped, then the
// master sends its next byte or the slave takes up the next one.
void transferWritten(avr_t *avr, avr_twi_t *t, uint8_t before, bool startWaiting)
{
    avr_twi_gpio_t &g = t->gpio;
    if (startWaiting) {
        avr_cycle_timer_cancel(avr, masterClock, t);
        g.phase = 0;
    }
    // A master sends only if TWINT was set before this write, that is, if the previous step had
    // finished. A slave resumes only if it was waiting for firmware.
    if (!g.master || !(before & TWINT)) {
        if (g.slave_state == 4)
            slaveBeginByte(t);
        return;
    }
    masterByte(avr, t);
}

} // namespace

void avr_twi_clock_gate(avr_twi_t *t)
{
    if (!t->sda_port || !t->scl_port)
        return;
    avr_t *avr = t->io.avr;
    // The engine runs only with TWEN set and the power reduction bit clear. An unchanged result
    // returns early, so ordinary TWCR writes do not reset a running transfer.
    const uint8_t active = avr_regbit_get(avr, t->twen) && !avr_regbit_get(avr, t->disabled);
    if (active == t->gpio.active)
        return;
    t->gpio.active = active;
    resetEngine(t);
    if (!active) {
        avr_clear_interrupt(avr, &t->twi);
        twcr(t) &= uint8_t(~(TWINT | TWSTA | TWSTO));
        setStatus(t, 0xF8);
    }
}

void avr_twi_gpio_twcr_write(avr_twi_t *t, uint8_t v)
{
    avr_t *avr = t->io.avr;
    avr_twi_gpio_t &g = t->gpio;
    const uint8_t before = twcr(t);
    // Firmware sets TWEA, TWSTA, TWSTO, TWEN and TWIE directly, while TWINT and TWWC keep their
    // old values. With 0x84 before, writing 0x85 stores 0x85, and the step below then clears TWINT
    // to leave 0x05.
    twcr(t) = uint8_t((v & 0x75) | (before & (TWINT | TWWC)));
    avr_twi_clock_gate(t);
    if (!g.active)
        return;
    const bool intWritten = v & TWINT;
    const bool startWaiting = g.phase == 1 && !g.master;
    // A TWINT write during a running step starts nothing. The exception is a START still waiting
    // for the bus, which may be replaced.
    if (intWritten && (g.phase == 0 || startWaiting)) {
        avr_clear_interrupt(avr, &t->twi);
        twcr(t) &= uint8_t(~TWINT);
        setStatus(t, 0xF8);
        g.half_period = halfPeriod(t);
        if (v & TWSTO)
            stopWritten(t);
        else if (v & TWSTA)
            startWritten(t);
        else
            transferWritten(avr, t, before, startWaiting);
        return;
    }
    // Setting TWIE while TWINT is already set must raise the interrupt that was held back.
    if (!intWritten && (twcr(t) & TWINT) && (twcr(t) & TWIE) && !avr_regbit_get(avr, t->disabled))
        avr_raise_interrupt(avr, &t->twi);
}

void avr_twi_gpio_data_write(avr_twi_t *t, uint8_t v)
{
    avr_t *avr = t->io.avr;
    // TWDR is writable only while TWINT is set. Any other write is dropped and marked in TWWC
    // until the next accepted one.
    if (twcr(t) & TWINT) {
        avr_core_watch_write(avr, t->r_twdr, v);
        twcr(t) &= uint8_t(~TWWC);
    } else {
        twcr(t) |= TWWC;
    }
}

void avr_twi_gpio_input(avr_twi_t *t, uint32_t value)
{
    const uint8_t flags = uint8_t(value >> 8);
    const uint8_t data = uint8_t(value >> 24);
    // An acknowledge word takes precedence: if READ is set as well, its data byte is not used as
    // bus data.
    if (flags & TWI_COND_ACK) {
        t->gpio.bridge_answered = 1;
        t->gpio.ack = data & 1;
    } else if (flags & TWI_COND_READ) {
        t->gpio.bridge_answered = 1;
        t->gpio.bridge_data = data;
    }
}

void avr_twi_gpio_attach(avr_t *avr, avr_twi_t *t)
{
    t->sda_port = avr_ioport_getpin(avr, t->sda_pin, &t->sda_mask);
    t->scl_port = avr_ioport_getpin(avr, t->scl_pin, &t->scl_mask);
    if (!t->sda_port || !t->scl_port) {
        // Both pointers are cleared even if one pin was found, as the handlers test only sda_port
        // to choose the pin-level engine.
        t->sda_port = t->scl_port = nullptr;
        return;
    }
    for (int i = 0; i < 8; ++i) {
        if (t->sda_mask & (1 << i))
            avr_irq_register_notify(&t->sda_port->io.irq[i], lineChanged, t);
        if (t->scl_mask & (1 << i))
            avr_irq_register_notify(&t->scl_port->io.irq[i], lineChanged, t);
    }
    avr_register_io_write(avr, t->r_twamr, twamrWrite, t);
}

void avr_twi_gpio_reset(avr_twi_t *t)
{
    avr_t *avr = t->io.avr;
    avr_cycle_timer_cancel(avr, masterClock, t);
    avr_irq_register_notify(&t->twi.irq[AVR_INT_IRQ_RUNNING], irqReturn, t);
    // active returns to 0, so the first TWCR write that sets TWEN is seen as a change and starts
    // the engine.
    t->gpio = avr_twi_gpio_t();
    avr_core_watch_write(avr, t->r_twar, 0xFE);
}

} // namespace studio::arduino
