// Timer/counter 2 clocked asynchronously (crystal or TOSC1): ASSR, the deferred
// register writes and their busy bits, the asynchronous prescaler reset.
#include "sim/avr_timer_internal.h"

#include <cmath>

namespace studio::arduino {

namespace timer_detail {

namespace {

constexpr uint16_t ASSR_ADDR = 0xB6, GTCCR_ADDR = 0x43;

// Slot of a register whose write goes through the asynchronous update, or -1.
int asyncSlot(avr_timer_unit_t *t, uint16_t addr)
{
    const uint16_t regs[5] = {t->cs[0].reg, t->wgm[0].reg, t->channel[1].ocr_addr, t->channel[0].ocr_addr,
                              t->tcnt_addr};
    for (int i = 0; i < 5; ++i)
        if (regs[i] == addr)
            return i;
    return -1;
}

// Commits a deferred write with the prescaler hold opened around it.
void applyWrite(avr_timer_unit_t *t, int slot, uint8_t v)
{
    avr_t *avr = t->io.avr;
    if (t->gate & 3)
        return;
    // a read of the busy register left the pending value in the register file
    const uint16_t regs[5] = {t->cs[0].reg, t->wgm[0].reg, t->channel[1].ocr_addr, t->channel[0].ocr_addr,
                              t->tcnt_addr};
    if (slot < 4)
        avr->data[regs[slot]] = t->committed_value[slot];
    const uint8_t gate = t->gate;
    t->gate = 0;
    t->async_committing = 1;
    switch (slot) {
    case 0: controlWrite(avr, t->cs[0].reg, v, t); break;
    case 1: controlWrite(avr, t->wgm[0].reg, v, t); break;
    case 2: ocrWrite(avr, t->channel[1].ocr_addr, v, t); break;
    case 3: ocrWrite(avr, t->channel[0].ocr_addr, v, t); break;
    default: tcntWrite(avr, t->tcnt_addr, v, t); break;
    }
    t->async_committing = 0;
    if (gate)
        avr_timer_clock_gate(t, gate, true);
}

// Returns true when a pending prescaler reset completed.
bool asyncCommit(avr_timer_unit_t *t)
{
    avr_t *avr = t->io.avr;
    const uint64_t now = uint64_t(t->async_count + 1e-9);
    bool reset = false;
    if (t->psrasy_due && t->psrasy_due <= now) {
        t->psrasy_due = 0;
        t->edge_prescale = 0;
        reset = true;
        if (!(avr->data[GTCCR_ADDR] & 0x80))
            avr->data[GTCCR_ADDR] &= uint8_t(~0x02);
    }
    static const int order[5] = {3, 2, 1, 0, 4};
    for (int slot : order) {
        if (!t->pending_due[slot] || t->pending_due[slot] > now)
            continue;
        t->pending_due[slot] = 0;
        avr->data[ASSR_ADDR] &= uint8_t(~(1 << slot));
        applyWrite(t, slot, t->pending_value[slot]);
    }
    return reset;
}

avr_cycle_count_t asyncUpdate(avr_t *, avr_cycle_count_t, void *param)
{
    auto *t = static_cast<avr_timer_unit_t *>(param);
    asyncSync(t);
    asyncCommit(t);
    asyncPlan(t);
    return 0;
}

} // namespace

bool asyncActive(avr_timer_unit_t *t)
{
    return t->tosc_pin.reg && t->as2_bit.reg && avr_regbit_get(t->io.avr, t->as2_bit);
}

// EXCLK clears synth_clock: the asynchronous clock then comes from TOSC1 edges.
bool asyncPinClock(avr_timer_unit_t *t)
{
    return asyncActive(t) && !t->synth_clock;
}

void asyncSync(avr_timer_unit_t *t)
{
    avr_t *avr = t->io.avr;
    if (!asyncPinClock(t))
        t->async_count += double(avr->cycle - t->async_sync_cycle) * t->ext_clock_hz / cpuHz(avr);
    t->async_sync_cycle = avr->cycle;
}

void asyncPlan(avr_timer_unit_t *t)
{
    avr_t *avr = t->io.avr;
    avr_cycle_timer_cancel(avr, asyncUpdate, t);
    uint64_t due = t->psrasy_due;
    for (uint64_t d : t->pending_due)
        if (d && (!due || d < due))
            due = d;
    if (!due || t->ext_clock_hz <= 0 || asyncPinClock(t))
        return; // with the TOSC1 pin clock the commit runs on its edges
    asyncSync(t);
    const double cycles = std::ceil((double(due) - t->async_count) * cpuHz(avr) / t->ext_clock_hz - 1e-9);
    avr_cycle_timer_register(avr, cycles < 1 ? 1 : avr_cycle_count_t(cycles), asyncUpdate, t);
}

// A TOSC1 edge: the asynchronous clock of timer 2 driven from the pin.
void toscChanged(avr_irq_t *irq, uint32_t value, void *param)
{
    auto *t = static_cast<avr_timer_unit_t *>(param);
    if (irq->value || !value || !asyncPinClock(t))
        return;
    t->async_sync_cycle = t->io.avr->cycle;
    t->async_count += 1;
    const bool reset = asyncCommit(t);
    if (!t->divider || reset || t->gate || t->pin_clock != 8)
        return;
    if (++t->edge_prescale < t->divider)
        return;
    t->edge_prescale = 0;
    if (t->dual_active)
        dualStep(t, 1, t->io.avr->cycle);
    else
        pinCount(t);
}

// True when the write was taken by the asynchronous update.
bool asyncDefer(avr_timer_unit_t *t, uint16_t addr, uint8_t v)
{
    if (t->async_committing || !asyncActive(t))
        return false;
    const int slot = asyncSlot(t, addr);
    if (slot < 0)
        return false;
    if (t->gate & 3)
        return true; // dropped while asleep or powered down
    asyncSync(t);
    if (!t->pending_due[slot])
        t->committed_value[slot] = t->io.avr->data[addr];
    t->pending_value[slot] = v;
    t->pending_due[slot] = uint64_t(t->async_count + 1e-9) + 2;
    t->io.avr->data[ASSR_ADDR] |= uint8_t(1 << slot);
    asyncPlan(t);
    return true;
}

void asyncClear(avr_timer_unit_t *t)
{
    avr_t *avr = t->io.avr;
    avr_cycle_timer_cancel(avr, asyncUpdate, t);
    for (auto &d : t->pending_due)
        d = 0;
    t->psrasy_due = 0;
    t->async_count = 0;
    t->async_sync_cycle = avr->cycle;
    t->edge_prescale = 0;
    avr->data[ASSR_ADDR] &= uint8_t(~0x1F);
}

uint8_t asyncRead(avr_t *avr, uint16_t addr, void *param)
{
    auto *t = static_cast<avr_timer_unit_t *>(param);
    const int slot = asyncSlot(t, addr);
    if (slot >= 0 && slot < 4 && (avr->data[ASSR_ADDR] & (1 << slot)))
        return t->pending_value[slot];
    return avr->data[addr];
}

void assrWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    auto *t = static_cast<avr_timer_unit_t *>(param);
    if (t->gate & 3)
        return;
    const uint8_t old = avr->data[addr];
    uint8_t value = uint8_t((v & 0x20) | (old & 0x1F));
    value |= (old & 0x20) ? (old & 0x40) : (v & 0x40);
    if ((value ^ old) & 0x40)
        t->synth_clock = (value & 0x40) ? 0 : 1;
    if ((value ^ old) & 0x20) {
        asyncClear(t);
        value &= uint8_t(~0x1F);
        avr->data[GTCCR_ADDR] &= uint8_t(~0x02);
    }
    controlWrite(avr, addr, value, t);
}

} // namespace timer_detail

} // namespace studio::arduino
