/*
 * Models the EEPROM as a byte array driven by writes to its control register. A programming
 * sequence latches address and value, sets the busy state and arms a cycle timer; the array
 * changes only when that timer, a reset or a clock change calls the common finishing step. Start
 * and end are also reported to the flash module, since flash and EEPROM programming exclude each
 * other. Control requests copy data in and out and rescale a running write when the CPU clock
 * divider changes.
 */
#include "sim/avr_eeprom.h"

#include "sim/avr_flash.h"

#include <cstdlib>
#include <cstring>

namespace studio::arduino {

namespace {

avr_cycle_count_t complete(avr_t *avr, avr_cycle_count_t, void *param);

// Ends a write from the timer, from reset or from a clock change. The cancel matters for the last
// two; when called from the timer it finds nothing to remove.
void finish(avr_eeprom_unit_t *e)
{
    avr_t *avr = e->io.avr;
    avr_cycle_timer_cancel(avr, complete, e);
    e->memory[e->write_address] = e->write_value;
    e->busy = 0;
    // The bit must be clear before the flash module is told, because that module reads it from the
    // register to decide on its own ready interrupt.
    avr_regbit_clear(avr, e->eepe);
    avr_flash_eeprom_busy_changed(avr, false);
    avr_raise_interrupt(avr, &e->ready);
}

avr_cycle_count_t complete(avr_t *, avr_cycle_count_t, void *param)
{
    finish(static_cast<avr_eeprom_unit_t *>(param));
    return 0;
}

avr_cycle_count_t clearEempe(avr_t *avr, avr_cycle_count_t, void *param)
{
    avr_regbit_clear(avr, static_cast<avr_eeprom_unit_t *>(param)->eempe);
    return 0;
}

void eecrWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    auto *e = static_cast<avr_eeprom_unit_t *>(param);
    const uint8_t mpe = uint8_t(e->eempe.mask << e->eempe.bit);
    const uint8_t pe = uint8_t(e->eepe.mask << e->eepe.bit);
    const uint8_t re = uint8_t(e->eere.mask << e->eere.bit);
    const uint8_t pm = uint8_t((1 << e->eepm[0].bit) | (1 << e->eepm[1].bit));
    const uint8_t old = avr->data[addr];
    // During a write only the bits outside the mode and strobe bits, such as the interrupt enable,
    // can change. Reads and new writes are ignored.
    if (e->busy) {
        avr_core_watch_write(avr, addr, uint8_t((old & (pm | mpe | pe | re)) | (v & ~(pm | mpe | pe | re)) | pe));
        return;
    }
    // EEPE and EERE are stored as 0 and EEMPE keeps its old state; the code below sets the bits
    // that the sequence really grants.
    avr_core_watch_write(avr, addr, uint8_t((v & ~(mpe | pe | re)) | (old & mpe)));
    // The mask wraps the address and needs a power-of-two size: with 1024 bytes, 0x0405 selects
    // 0x005.
    const uint16_t address = uint16_t((avr->data[e->eearl_addr] | (avr->data[e->eearh_addr] << 8)) & (e->size - 1));
    bool started = false;
    // EEMPE must come from an earlier write, so setting both bits in one write starts nothing.
    if ((v & pe) && (old & mpe) && !avr_flash_programming_busy(avr)) {
        const uint8_t mode = uint8_t(avr_regbit_get(avr, e->eepm[0]) | (avr_regbit_get(avr, e->eepm[1]) << 1));
        if (mode != 3) {
            e->write_address = address;
            // Mode 1 only erases, mode 2 only clears bits (data 0x3C over 0xF0 gives 0x30), and
            // mode 0 does both. The value is latched here, so later data register writes do not
            // affect it.
            e->write_value = mode == 1   ? 0xFF
                             : mode == 2 ? uint8_t(avr->data[e->eedr_addr] & e->memory[address])
                                         : avr->data[e->eedr_addr];
            e->busy = 1;
            avr_regbit_set(avr, e->eepe);
            avr_flash_eeprom_busy_changed(avr, true);
            avr_clear_interrupt(avr, &e->ready);
            const uint64_t freq = e->clock_hz ? e->clock_hz : avr->frequency_hz;
            // Counted in undivided clock cycles and rounded up: mode 0 at 16 MHz takes 54400. The
            // timer needs CPU cycles, so a divisor of 8 makes that 6800.
            e->write_duration = (freq * (mode == 0 ? 3400 : 1800) + 999999) / 1000000;
            e->write_start = avr->cycle;
            avr_cycle_timer_register(avr, (e->write_duration + e->clock_divisor - 1) / e->clock_divisor, complete, e);
            avr->cycle += 2;
            started = true;
        }
    } else if ((v & mpe) && !(v & pe)) {
        // Setting EEMPE again inside the window does not extend the 4 cycles.
        if (!(old & mpe)) {
            avr_regbit_set(avr, e->eempe);
            avr_cycle_timer_register(avr, 4, clearEempe, e);
        }
    }
    if (v & re) {
        avr_core_watch_write(avr, e->eedr_addr, e->memory[address]);
        avr->cycle += 4;
    }
    // The interrupt is level-triggered: enabling it while the unit is idle raises it at once.
    if (!started && avr_regbit_get(avr, e->ready.enable))
        avr_raise_interrupt(avr, &e->ready);
}

void readyRunning(avr_irq_t *, uint32_t value, void *param)
{
    auto *e = static_cast<avr_eeprom_unit_t *>(param);
    // When the running signal drops to 0, the request is raised again for as long as the unit is
    // idle and the interrupt enabled.
    if (!value && !e->busy && avr_regbit_get(e->io.avr, e->ready.enable))
        avr_raise_interrupt(e->io.avr, &e->ready);
}

void eepromReset(avr_io_t *io)
{
    auto *e = reinterpret_cast<avr_eeprom_unit_t *>(io);
    // A write in progress is stored at once, as its timer will not end it after a reset.
    if (e->busy)
        finish(e);
}

void eepromDealloc(avr_io_t *io)
{
    auto *e = reinterpret_cast<avr_eeprom_unit_t *>(io);
    free(e->memory);
    e->memory = nullptr;
}

int eepromIoctl(avr_io_t *io, uint32_t ctl, void *param)
{
    auto *e = reinterpret_cast<avr_eeprom_unit_t *>(io);
    avr_t *avr = io->avr;
    if (ctl == AVR_IOCTL_DEF('e', 'e', 'g', 'p')) {
        auto *d = static_cast<avr_eeprom_desc_t *>(param);
        // Comparing against size - offset avoids the overflow that offset + size could have.
        if (!d || d->offset > e->size || d->size > uint32_t(e->size - d->offset)) {
            AVR_LOG(avr, LOG_WARNING, "EEPROM: %s: AVR_IOCTL_EEPROM_GET Invalid argument\n", "eeprom_ioctl");
            return -2;
        }
        if (d->ee)
            memcpy(d->ee, e->memory + d->offset, d->size);
        else
            d->ee = e->memory + d->offset;
        return 0;
    }
    if (ctl == AVR_IOCTL_DEF('e', 'e', 's', 'p')) {
        auto *d = static_cast<avr_eeprom_desc_t *>(param);
        if (!d || !d->ee || !d->size || d->offset > e->size || d->size > uint32_t(e->size - d->offset)) {
            AVR_LOG(avr, LOG_WARNING, "EEPROM: %s: AVR_IOCTL_EEPROM_SET Invalid argument\n", "eeprom_ioctl");
            return -2;
        }
        memcpy(e->memory + d->offset, d->ee, d->size);
        AVR_LOG(avr, LOG_TRACE, "EEPROM: %s: AVR_IOCTL_EEPROM_SET Loaded %d at offset %d\n", "eeprom_ioctl",
                int(d->size), int(d->offset));
        return 0;
    }
    if (ctl == AVR_IOCTL_DEF('e', 'e', 'c', 'l')) {
        // The caller must pass a block with exactly this layout.
        struct Clock
        {
            uint32_t frequency;
            uint16_t divider;
        };
        auto *c = static_cast<Clock *>(param);
        if (!c || !c->frequency || !c->divider)
            return -2;
        const uint16_t old = e->clock_divisor;
        e->clock_hz = c->frequency;
        e->clock_divisor = c->divider;
        if (e->busy && old != c->divider) {
            // Converts elapsed CPU cycles to undivided ones. With 54400 to do and 14400 spent at
            // divisor 1, 40000 remain, which is 5000 CPU cycles at divisor 8.
            const uint64_t spent = (avr->cycle - e->write_start) * old;
            if (spent >= e->write_duration) {
                finish(e);
            } else {
                e->write_duration -= spent;
                e->write_start = avr->cycle;
                avr_cycle_timer_register(avr, (e->write_duration + e->clock_divisor - 1) / e->clock_divisor, complete,
                                         e);
            }
        }
        return 0;
    }
    return -1;
}

} // namespace

// The caller fills in size, register addresses and bit fields beforehand. The array starts out
// erased, all 0xFF.
void avr_eeprom_init(avr_t *avr, avr_eeprom_unit_t *e)
{
    e->memory = static_cast<uint8_t *>(malloc(e->size));
    memset(e->memory, 0xFF, e->size);
    e->clock_divisor = 1;
    e->io.kind = "eeprom";
    e->io.reset = eepromReset;
    e->io.ioctl = eepromIoctl;
    e->io.dealloc = eepromDealloc;
    avr_register_io(avr, &e->io);
    avr_register_vector(avr, &e->ready);
    avr_irq_register_notify(&e->ready.irq[AVR_INT_IRQ_RUNNING], readyRunning, e);
    avr_register_io_write(avr, e->eecr_addr, eecrWrite, e);
}

} // namespace studio::arduino
