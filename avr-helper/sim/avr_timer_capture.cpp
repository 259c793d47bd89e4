// Timer/counter input capture: ICPn pin or comparator output, edge select and
// noise canceller.
#include "sim/avr_timer_internal.h"

namespace studio::arduino {

namespace timer_detail {

namespace {

void captureEdge(avr_timer_unit_t *t, uint8_t level)
{
    avr_t *avr = t->io.avr;
    // With ICR as TOP the register holds the period's limit, so a capture must not overwrite it.
    if (!t->icr_addr || t->gate || t->mode.top == avr_timer_top_icr)
        return;
    if (level != (avr_regbit_get(avr, t->ices_bit) ? 1 : 0))
        return;
    const uint16_t count = avr_timer_count(t);
    // Stored directly, bypassing icrWrite and TEMP: a count of 0x1234 puts 0x34 here and 0x12 in
    // the high byte.
    avr->data[t->icr_addr] = uint8_t(count);
    if (t->icrh_addr)
        avr->data[t->icrh_addr] = uint8_t(count >> 8);
    avr_raise_interrupt(avr, &t->capture);
}

} // namespace

// icp_level is the raw input, icp_filtered the level being timed and icp_last the accepted one; an
// edge is a change of icp_last. avr_timer_clock_gate calls this again when the gate opens or
// closes, to restart or drop the filtering.
void captureInput(avr_timer_unit_t *t, uint8_t level)
{
    avr_t *avr = t->io.avr;
    t->icp_level = level;
    const bool filter =
        t->icnc_bit.reg && avr_regbit_get(avr, t->icnc_bit) && !t->gate && t->mode.top != avr_timer_top_icr;
    // The levels are tracked even while gated, so a change during the stop is not captured later
    // as a fresh edge.
    if (!filter) {
        avr_cycle_timer_cancel(avr, captureSample, t);
        const bool changed = level != t->icp_last;
        t->icp_filtered = t->icp_last = level;
        if (changed)
            captureEdge(t, level);
        return;
    }
    if (level == t->icp_filtered)
        return;
    t->icp_filtered = level;
    // Each change restarts the wait. A low-high-low pulse of 3 cycles cancels its sample here and,
    // being back at icp_last, arms no other.
    avr_cycle_timer_cancel(avr, captureSample, t);
    if (level != t->icp_last)
        avr_cycle_timer_register(avr, 4, captureSample, t); // the noise canceller wants four equal samples
}

avr_cycle_count_t captureSample(avr_t *, avr_cycle_count_t, void *param)
{
    auto *t = static_cast<avr_timer_unit_t *>(param);
    t->icp_last = t->icp_filtered;
    captureEdge(t, t->icp_last);
    return 0;
}

void icpChanged(avr_irq_t *, uint32_t value, void *param)
{
    auto *t = static_cast<avr_timer_unit_t *>(param);
    if (!(t->io.avr->data[0x50] & 0x04) || t->name != '1')
        captureInput(t, value ? 1 : 0);
}

void acoChanged(avr_irq_t *, uint32_t value, void *param)
{
    auto *t = static_cast<avr_timer_unit_t *>(param);
    if ((t->io.avr->data[0x50] & 0x04) && t->name == '1')
        captureInput(t, value ? 1 : 0);
}

// ACIC switched the capture source between the ICP pin and the comparator.
void acicChanged(avr_irq_t *, uint32_t value, void *param)
{
    auto *t = static_cast<avr_timer_unit_t *>(param);
    // If the newly selected source differs from the accepted level, the switch itself counts as an
    // edge.
    const uint32_t level = value ? t->io.irq[TIMER_IRQ_IN_ACO].value : t->io.irq[TIMER_IRQ_IN_ICP].value;
    captureInput(t, level ? 1 : 0);
}

} // namespace timer_detail

} // namespace studio::arduino
