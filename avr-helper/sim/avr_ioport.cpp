/*
 * Simulates 8-bit I/O ports: register writes, peripheral overrides and signals from outside are
 * merged into one level per pin. Each such change is stored in the unit and then passed to
 * refresh, which works out the levels, raises pin change interrupts and notifies the irq hooks.
 * Raises on the pin irqs travel the other way and become external drive, with a per-pin guard
 * against the port hearing its own notifications. avr_ioport_init sets up the handlers and irqs,
 * and the port reset then attaches the pin hooks. A packed state word is cached and rebuilt once
 * the change counter or the registers it depends on have moved.
 */
#include "sim/avr_ioport.h"

#include <cstring>

namespace studio::arduino {

namespace {

// The order follows the irq index: the first eight have to be the pins, since refresh raises
// irq[i] for bit i.
const char *portIrqNames[IOPORT_IRQ_COUNT] = {
    "=pin0", "=pin1", "=pin2", "=pin3",  "=pin4", "=pin5",    "=pin6",
    "=pin7", "8=all", "8>ddr", "8>port", "8>pin", "8>pullup", "8>output_enable",
};

// One bit per pin in each byte. level counts only where driven is set, and pullup is set only
// where driven is clear.
struct DriveState
{
    uint8_t driven;
    uint8_t level;
    uint8_t pullup;
};

DriveState driveState(avr_ioport_unit_t *p)
{
    avr_t *avr = p->io.avr;
    uint8_t ddr = avr->data[p->ddr_addr];
    uint8_t port = avr->data[p->port_addr];
    DriveState s{ddr, port, 0};
    // Slots apply in order, so a higher slot wins a pin claimed by two.
    for (const auto &o : p->overrides) {
        if (!o.mask)
            continue;
        // Direction starts again from DDR in each slot, not from the previous slot's result, and
        // force_output beats force_input. With DDR 0x00, and mask, force_output and level all
        // 0x02, pin 1 ends up driven high.
        uint8_t d = uint8_t((ddr & ~o.force_input) | o.force_output);
        s.driven = uint8_t((s.driven & ~o.mask) | (d & o.mask));
        s.level = uint8_t((s.level & ~o.mask) | (o.level & o.mask));
    }
    bool pud = p->pullup_disable.reg && avr_regbit_get(avr, p->pullup_disable);
    // Pull-ups follow the PORT register, not the overridden level, on pins that nobody drives from
    // the chip side.
    s.pullup = pud ? 0 : uint8_t(port & ~s.driven);
    return s;
}

// Returns the pins whose digital input is off, shifted to their pin positions; address 0 means the
// port has no such register.
uint8_t inputDisabled(avr_ioport_unit_t *p)
{
    if (!p->input_disable_addr)
        return 0;
    return uint8_t((p->io.avr->data[p->input_disable_addr] & p->input_disable_mask) << p->input_disable_shift);
}

// Recomputes the pins in mask from the current registers and unit fields, so callers must store
// their change first.
void refresh(avr_ioport_unit_t *p, uint8_t mask)
{
    // Outdates the cached state word before any hook below can ask for it.
    ++p->changes;
    avr_t *avr = p->io.avr;
    DriveState s = driveState(p);
    for (int i = 0; i < 8; ++i) {
        uint8_t m = uint8_t(1 << i);
        if (!(mask & m))
            continue;
        // Sources in falling priority: the chip's own output, external drive, the default from
        // SETSTATE, then the pull-up. A pin with none of them reads 0.
        uint8_t lvl;
        if (s.driven & m)
            lvl = (s.level & m) ? 1 : 0;
        else if (p->external_drive & m)
            lvl = (p->external_level & m) ? 1 : 0;
        else if (p->state_mask & m)
            lvl = (p->state_level & m) ? 1 : 0;
        else
            lvl = (s.pullup & m) ? 1 : 0;
        // The new level is stored before the interrupt and the irq are raised, so their hooks see
        // it. Pins with higher numbers still show their old level at that point.
        uint8_t old = (p->levels & m) ? 1 : 0;
        if (lvl)
            p->levels |= m;
        else
            p->levels &= uint8_t(~m);
        // Only a real change of level on a pin with its digital input on can raise the pin change
        // interrupt.
        if (lvl != old && p->pcint_mask_addr && !(inputDisabled(p) & m)) {
            uint8_t pcmsk = avr->data[p->pcint_mask_addr];
            if (p->pcint.mask)
                pcmsk &= p->pcint.mask;
            // Moves enable bits onto pin positions, left for a positive shift and right for a
            // negative one. With shift -1, enable bit 4 (0x10) becomes 0x08 and stands for pin 3.
            uint8_t mapped = p->pcint.shift >= 0 ? uint8_t(pcmsk << p->pcint.shift) : uint8_t(pcmsk >> -p->pcint.shift);
            if (mapped & m)
                avr_raise_interrupt(avr, &p->pcint);
        }
        // Lets pinNotifyFloat ignore the port's own raise. Without the mark, a pull-up level would
        // be recorded as external drive and would outlast the pull-up.
        p->notifying |= m;
        avr_raise_irq(&p->io.irq[i], lvl);
        p->notifying &= uint8_t(~m);
    }
    avr_raise_irq(&p->io.irq[IOPORT_IRQ_PIN_ALL], p->levels);
    avr_raise_irq(&p->io.irq[IOPORT_IRQ_PULLUP], s.pullup);
    avr_raise_irq(&p->io.irq[IOPORT_IRQ_OUTPUT_ENABLE], s.driven);
    // a state read by the hooks above is a passing one
    ++p->changes;
}

void update(avr_ioport_unit_t *p)
{
    avr_t *avr = p->io.avr;
    refresh(p, 0xFF);
    avr_io_slot_t &slot = avr->io[AVR_DATA_TO_IO(p->port_addr)];
    // Listeners on the PORT register itself are served last, when the pin levels are already up to
    // date. Index 8 carries the whole byte, 0 to 7 the single bits.
    if (slot.irq) {
        uint8_t v = avr->data[p->port_addr];
        avr_raise_irq(&slot.irq[8], v);
        for (int i = 0; i < 8; ++i)
            avr_raise_irq(&slot.irq[i], (v >> i) & 1);
    }
}

void portWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    auto *p = static_cast<avr_ioport_unit_t *>(param);
    // driveState reads the registers from data memory, so the value has to be stored before
    // update. A hook on the next raise sees the new register but still the old pin levels.
    avr_core_watch_write(avr, addr, v);
    avr_raise_irq(&p->io.irq[IOPORT_IRQ_REG_PORT], v);
    update(p);
}

// Ones written to PIN toggle the matching PORT bits: PORT 0x0F with 0x03 written gives 0x0C. The
// written value itself is not stored at the PIN address.
void pinWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    auto *p = static_cast<avr_ioport_unit_t *>(param);
    uint8_t nv = uint8_t(avr->data[p->port_addr] ^ v);
    avr_core_watch_write(avr, p->port_addr, nv);
    avr_raise_irq(&p->io.irq[IOPORT_IRQ_REG_PORT], nv);
    update(p);
}

void ddrWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    auto *p = static_cast<avr_ioport_unit_t *>(param);
    avr_core_watch_write(avr, addr, v);
    avr_raise_irq(&p->io.irq[IOPORT_IRQ_DIRECTION_ALL], v);
    update(p);
}

uint8_t pinRead(avr_t *avr, uint16_t addr, void *param)
{
    auto *p = static_cast<avr_ioport_unit_t *>(param);
    // The result comes from the computed levels, not from memory, and pins with their input
    // disabled read 0. It is stored first because the watched read below is given only the
    // address.
    uint8_t v = uint8_t(p->levels & ~inputDisabled(p));
    avr->data[addr] = v;
    v = avr_core_watch_read(avr, addr);
    avr_raise_irq(&p->io.irq[IOPORT_IRQ_REG_PIN], v);
    return v;
}

// One disable bit governs the pull-ups of the whole port, so all eight pins are recomputed.
void pudChanged(avr_irq_t *, uint32_t, void *param)
{
    refresh(static_cast<avr_ioport_unit_t *>(param), 0xFF);
}

void pinNotify(avr_irq_t *irq, uint32_t value, void *param)
{
    auto *p = static_cast<avr_ioport_unit_t *>(param);
    int bit = int(irq->irq & 7);
    uint8_t m = uint8_t(1 << bit);
    if (p->notifying & m)
        return;
    if (avr_ioport_is_output(p, m))
        return;
    if (irq->flags & IRQ_FLOAT) {
        // the raise stored IRQ_FLOAT before the hooks ran only for chained raises;
        // the caller marks floating explicitly
    }
    avr_ioport_drive_input(p, m, true, value != 0);
}

void pinNotifyFloat(avr_irq_t *irq, uint32_t value, void *param);

// Clears the overrides but keeps external drive and the SETSTATE defaults, so a signal held from
// outside survives a reset.
void portReset(avr_io_t *io)
{
    auto *p = reinterpret_cast<avr_ioport_unit_t *>(io);
    for (auto &o : p->overrides)
        o = avr_ioport_override_t();
    for (int i = 0; i < 8; ++i)
        avr_irq_register_notify(&p->io.irq[i], pinNotifyFloat, p);
    refresh(p, 0xFF);
}

// Turns a raise from outside into external drive, or releases the pin if the irq floats. A value
// arriving while the chip drives the pin is dropped, not remembered for later.
void pinNotifyFloat(avr_irq_t *irq, uint32_t value, void *param)
{
    auto *p = static_cast<avr_ioport_unit_t *>(param);
    // Relies on the low three bits of the irq number being the pin index.
    int bit = int(irq->irq & 7);
    uint8_t m = uint8_t(1 << bit);
    if (p->notifying & m)
        return;
    if (avr_ioport_is_output(p, m))
        return;
    // IRQ_FLOAT is set on the endpoint before its hooks run
    if (irq->flags & IRQ_FLOAT)
        avr_ioport_drive_input(p, m, false, false);
    else
        avr_ioport_drive_input(p, m, true, value != 0);
}

// Packs the name into bits 0-6, PORT from 7, DDR from 15, levels from 23, driven from 32 and
// pull-ups from 40. Bit 31 stays 0. avr_ioport_state and avr_ioport_is_output unpack these
// positions by hand, so a change here has to be made there too.
avr_ioport_state_t portState(avr_ioport_unit_t *p)
{
    avr_t *avr = p->io.avr;
    DriveState s = driveState(p);
    avr_ioport_state_t st = uint64_t(uint8_t(p->name) & 0x7F);
    st |= uint64_t(avr->data[p->port_addr]) << 7;
    st |= uint64_t(avr->data[p->ddr_addr]) << 15;
    st |= uint64_t(p->levels) << 23;
    st |= uint64_t(s.driven) << 32;
    st |= uint64_t(s.pullup) << 40;
    return st;
}

// Returns -1 for a request that names another port or a register this port does not own.
int portIoctl(avr_io_t *io, uint32_t ctl, void *param)
{
    auto *p = reinterpret_cast<avr_ioport_unit_t *>(io);
    avr_t *avr = io->avr;
    if (ctl == AVR_IOCTL_IOPORT_GETIRQ(p->name)) {
        if (param)
            *static_cast<avr_irq_t **>(param) = p->io.irq;
        return 0;
    }
    if (ctl == AVR_IOCTL_IOPORT_GETUNIT(p->name)) {
        if (param)
            static_cast<avr_ioport_getunit_t *>(param)->unit = p;
        return 0;
    }
    if (ctl == AVR_IOCTL_IOPORT_GETSTATE(p->name)) {
        auto *st = static_cast<avr_ioport_state_t *>(param);
        // Bit 31 lies outside the packed fields, so the caller's value is carried over.
        uint64_t keep = *st & (1ull << 31);
        *st = portState(p) | keep;
        return 0;
    }
    if (ctl == AVR_IOCTL_IOPORT_SETSTATE(p->name)) {
        avr_ioport_state_t st = *static_cast<avr_ioport_state_t *>(param);
        // Here the PORT field is a mask of pins and the DDR field their levels. Setting 0x04 in
        // both makes pin 2 default to high, which external drive or an output still overrides.
        p->state_mask = uint8_t(st >> 7);
        p->state_level = uint8_t(st >> 15);
        refresh(p, 0xFF);
        return 0;
    }
    if (ctl == AVR_IOCTL_IOPORT_GETUNIT_REGBIT) {
        auto *r = static_cast<avr_ioport_getunit_regbit_t *>(param);
        if (r->bit.reg == p->port_addr || r->bit.reg == p->pin_addr || r->bit.reg == p->ddr_addr) {
            r->unit = p;
            // A field with mask 1 at bit 5 becomes pin mask 0x20.
            r->mask = uint8_t(r->bit.mask << r->bit.bit);
            return 0;
        }
        return -1;
    }
    if (ctl == AVR_IOCTL_IOPORT_GETIRQ_REGBIT) {
        auto *r = static_cast<avr_ioport_getirq_t *>(param);
        if (r->bit.reg == p->port_addr || r->bit.reg == p->pin_addr || r->bit.reg == p->ddr_addr) {
            int n = 0;
            // A full-byte field gets the single whole-port irq; narrower ones get one irq per pin,
            // so mask 3 at bit 4 yields pins 4 and 5.
            if (r->bit.mask == 0xFF) {
                r->irq[n++] = &p->io.irq[IOPORT_IRQ_PIN_ALL];
            } else {
                for (int i = 0; i < 8; ++i)
                    if (r->bit.mask & (1 << i))
                        r->irq[n++] = &p->io.irq[(r->bit.bit + i) & 7];
            }
            // Ends a short list with null; the count is returned as well.
            if (n < 8)
                r->irq[n] = nullptr;
            return n;
        }
        return -1;
    }
    (void)avr;
    return -1;
}

} // namespace

void avr_ioport_init(avr_t *avr, avr_ioport_unit_t *p)
{
    // A zero PORT address means this core lacks the port.
    if (!p->port_addr) {
        AVR_LOG(avr, LOG_TRACE, "skipping PORT%c for core %s\n", p->name, avr->mcu_name);
        return;
    }
    p->io.kind = "port";
    p->io.irq_names = portIrqNames;
    p->io.reset = portReset;
    p->io.ioctl = portIoctl;
    avr_register_io(avr, &p->io);
    avr_register_vector(avr, &p->pcint);
    if (p->pcint.raised.reg)
        avr_register_interrupt_flags(avr, p->pcint.raised.reg);
    // Creates the irq array, so the flag loop below and everything that raises port irqs depend on
    // it having run.
    avr_io_setirqs(&p->io, AVR_IOCTL_IOPORT_GETIRQ(p->name), IOPORT_IRQ_COUNT, nullptr);
    for (int i = 0; i < IOPORT_IRQ_COUNT; ++i)
        p->io.irq[i].flags |= IRQ_FILTER;
    avr_register_io_write(avr, p->port_addr, portWrite, p);
    avr_register_io_write(avr, p->pin_addr, pinWrite, p);
    avr_register_io_write_one_mask(avr, p->pin_addr, 0xFF);
    avr_register_io_write(avr, p->ddr_addr, ddrWrite, p);
    avr_register_io_read(avr, p->pin_addr, pinRead, p);
    // Changing the disable bit alters pin levels without a write to PORT or DDR, so it needs its
    // own hook.
    if (p->pullup_disable.reg)
        avr_irq_register_notify(avr_iomem_getirq(avr, p->pullup_disable.reg, nullptr, p->pullup_disable.bit),
                                pudChanged, p);
    (void)pinNotify;
}

avr_ioport_unit_t *avr_ioport_get_named_pin(avr_t *avr, char letter, int bit, uint8_t *mask)
{
    // Zeroed up front, so each failing return leaves an empty mask.
    if (mask)
        *mask = 0;
    if (bit < 0 || bit > 7)
        return nullptr;
    avr_ioport_getunit_t r{nullptr, 0};
    if (avr_ioctl(avr, AVR_IOCTL_IOPORT_GETUNIT(letter), &r) < 0 || !r.unit)
        return nullptr;
    if (mask)
        *mask = uint8_t(1 << bit);
    return r.unit;
}

// Finds the port by asking which unit owns the register, be it PORT, PIN or DDR; a zero register
// means no pin is assigned.
avr_ioport_unit_t *avr_ioport_getpin(avr_t *avr, avr_bitfield_t rb, uint8_t *mask)
{
    if (mask)
        *mask = 0;
    if (!rb.reg)
        return nullptr;
    avr_ioport_getunit_regbit_t r{rb, nullptr, 0};
    if (avr_ioctl(avr, AVR_IOCTL_IOPORT_GETUNIT_REGBIT, &r) < 0)
        return nullptr;
    if (mask)
        *mask = r.mask;
    return r.unit;
}

// Type 1 forces the pins to input and type 2 to output; other types leave direction to DDR. Slots
// run from 0 to 4, and disabling clears the pins from all four fields of the slot.
void avr_ioport_override(avr_ioport_unit_t *unit, uint8_t mask, int slot, bool enable, bool level, int type)
{
    if (!unit || slot < 0 || slot > 4)
        return;
    avr_ioport_override_t &o = unit->overrides[slot];
    uint8_t en = enable ? mask : 0;
    uint8_t lv = (enable && level) ? mask : 0;
    uint8_t fi = type == 1 ? en : 0;
    uint8_t fo = type == 2 ? en : 0;
    // Repeating the same request ends here, so no hooks fire for it. Forcing lv to 0 when disabled
    // keeps this comparison exact.
    if (((o.mask ^ en) & mask) == 0 && ((o.level ^ lv) & mask) == 0 && ((o.force_input ^ fi) & mask) == 0
        && ((o.force_output ^ fo) & mask) == 0)
        return;
    o.mask = uint8_t((o.mask & ~mask) | en);
    o.level = uint8_t((o.level & ~mask) | lv);
    o.force_input = uint8_t((o.force_input & ~mask) | fi);
    o.force_output = uint8_t((o.force_output & ~mask) | fo);
    refresh(unit, mask);
}

// A null unit counts as holding, which avr_ioport_drive_input relies on to return before touching
// it.
bool avr_ioport_input_holds(const avr_ioport_unit_t *unit, uint8_t mask, bool drive, bool level)
{
    const uint8_t nm = drive ? mask : 0;
    const uint8_t nl = (drive && level) ? mask : 0;
    return !unit || (((unit->external_drive ^ nm) & mask) == 0 && ((unit->external_level ^ nl) & mask) == 0);
}

void avr_ioport_drive_input(avr_ioport_unit_t *unit, uint8_t mask, bool drive, bool level)
{
    if (avr_ioport_input_holds(unit, mask, drive, level))
        return;
    uint8_t nm = drive ? mask : 0;
    uint8_t nl = (drive && level) ? mask : 0;
    // Only the pins in mask change. Releasing a pin clears its level bit too, the form
    // avr_ioport_input_holds compares against.
    unit->external_drive = uint8_t((unit->external_drive & ~mask) | nm);
    unit->external_level = uint8_t((unit->external_level & ~mask) | nl);
    refresh(unit, mask);
}

avr_ioport_state_t avr_ioport_state(avr_ioport_unit_t *unit)
{
    // a hook of a register's write may look before the refresh that follows it
    const uint8_t *data = unit->io.avr->data;
    const uint8_t pud = unit->pullup_disable.reg ? data[unit->pullup_disable.reg] : 0;
    const uint64_t w = unit->state_word;
    // The counter alone is not enough: write handlers store the register and raise an irq before
    // refresh bumps it. Comparing PORT, DDR and the pull-up disable register catches that gap.
    if (unit->state_at != unit->changes || uint8_t(w >> 7) != data[unit->port_addr]
        || uint8_t(w >> 15) != data[unit->ddr_addr] || unit->state_pud != pud) {
        unit->state_word = portState(unit);
        unit->state_at = unit->changes;
        unit->state_pud = pud;
    }
    return unit->state_word;
}

bool avr_ioport_is_output(avr_ioport_unit_t *unit, uint8_t mask)
{
    if (!unit)
        return false;
    // Bits 32-39 hold the driven pins after overrides, so this can differ from DDR. With several
    // pins in mask, one driven pin is enough.
    return (uint8_t(avr_ioport_state(unit) >> 32) & mask) != 0;
}

bool avr_ioport_level(avr_ioport_unit_t *unit, uint8_t mask)
{
    return unit && (unit->levels & mask) != 0;
}

} // namespace studio::arduino
