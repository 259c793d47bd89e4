// Timer/counter dual-slope counting (phase correct, phase and frequency
// correct): stepped from event to event (matches, TOP, BOTTOM).
#include "sim/avr_timer_internal.h"

#include <algorithm>
#include <cmath>

namespace studio::arduino {

namespace timer_detail {

namespace {

// Counts up to TOP and back to 0 by jumping between events instead of simulating each count.
// dualPlan measures the distance to the next event and schedules dualTick, which moves dual_base
// on and lets dualStep change the count, drive matches and turn round at either end. With a pin
// clock nothing is scheduled and each edge calls dualStep directly. dual_base is the fractional
// cycle at which dual_count was current, so reads add the whole counts since then. Code that
// changes the count, TOP or rate must catch up first and plan again afterwards.
uint32_t dualWrap(avr_timer_unit_t *t)
{
    return t->tcnth_addr ? 65536u : 256u;
}

uint16_t readOcr(avr_timer_unit_t *t, int ch)
{
    const avr_timer_channel_t &c = t->channel[ch];
    return read16(t->io.avr, c.ocr_addr, t->tcnth_addr ? c.ocrh_addr : 0);
}

// Counts to the next event: TOP or BOTTOM, or the nearest compare value ahead.
uint32_t dualEventsAhead(avr_timer_unit_t *t)
{
    // A match raises its interrupt one count after the count reaches the compare value, so a
    // waiting flag makes the very next count an event.
    if (t->pending_compare)
        return 1;
    const uint32_t count = t->dual_count;
    uint32_t n;
    if (t->counting_down)
        n = count;
    else
        n = count > t->top ? dualWrap(t) - count : uint32_t(t->top) - count;
    for (int ch = 0; ch < 3; ++ch) {
        if (!t->channel[ch].ocr_addr)
            continue;
        const uint32_t v = t->ocr_buffer[ch];
        if (!t->counting_down && v > count && v - count < n)
            n = v - count;
        else if (t->counting_down && v < count && count - v < n)
            n = count - v;
    }
    // The distance is 0 when the count already stands at the end it is heading for, as with TOP 0;
    // a minimum of 1 keeps events moving forward.
    return n ? n : 1;
}

// Whole counts elapsed since dual_base, one short of the next event.
uint32_t dualElapsed(avr_timer_unit_t *t)
{
    if (t->dual_cycles_per_count <= 0)
        return 0;
    // While gated, time stands still at gate_cycle and the count is frozen.
    const uint64_t now = t->gate ? t->gate_cycle : t->io.avr->cycle;
    const double e = (double(now) - t->dual_base) / t->dual_cycles_per_count + 1e-9;
    if (e <= 0)
        return 0;
    const uint32_t ahead = dualEventsAhead(t);
    // The event itself is left to dualTick, so a read never passes a match or a turn. At 8 cycles
    // per count, 43 cycles after dual_base give 5 counts, but 4 if the event is 5 ahead.
    return std::min<uint32_t>(uint32_t(e), ahead ? ahead - 1 : 0);
}

void dualTransfer(avr_timer_unit_t *t)
{
    for (int ch = 0; ch < 3; ++ch) {
        if (!t->channel[ch].ocr_addr)
            continue;
        const uint16_t v = readOcr(t, ch);
        if (v != t->ocr_buffer[ch]) {
            t->ocr_buffer[ch] = v;
            avr_raise_irq(&t->io.irq[TIMER_IRQ_OUT_PWM0 + ch], v);
        }
    }
    // With OCRnA as TOP, TOP changes only together with the buffers. dualEndpoints follows because
    // it compares against the new TOP.
    if (t->mode.top == avr_timer_top_ocra)
        t->top = t->ocr_buffer[0];
    dualEndpoints(t);
}

// TOP: the ICRn-as-TOP flag, the buffer update of phase correct mode, and down.
void dualTurnAtTop(avr_timer_unit_t *t)
{
    if (t->mode.top == avr_timer_top_icr)
        avr_raise_interrupt(t->io.avr, &t->capture);
    if (t->mode.kind == avr_timer_wgm_phase_pwm)
        dualTransfer(t);
    // dual_count still holds the old TOP, so the way down starts there even if the transfer has
    // just changed TOP.
    t->counting_down = 1;
}

// BOTTOM: the overflow flag, the buffer update of phase and frequency correct
// mode, and up.
void dualTurnAtBottom(avr_timer_unit_t *t)
{
    avr_raise_interrupt(t->io.avr, &t->overflow);
    // Updating only at 0 gives both slopes of a period the same compare values and TOP.
    if (t->mode.kind == avr_timer_wgm_phase_fc_pwm)
        dualTransfer(t);
    t->counting_down = 0;
}

} // namespace

void dualPlan(avr_timer_unit_t *t)
{
    avr_t *avr = t->io.avr;
    avr_cycle_timer_cancel(avr, dualTick, t);
    if (!t->dual_active || t->dual_cycles_per_count <= 0 || t->gate)
        return;
    // Kept because dualTick advances dual_base by exactly this many counts.
    t->dual_next = dualEventsAhead(t);
    // Rounds up to the first whole cycle at or after the event: base 1000 plus 3 counts of 2.5
    // cycles is 1007.5, so 1008. The small subtraction keeps rounding noise from adding a cycle.
    const double at = std::ceil(t->dual_base + t->dual_cycles_per_count * t->dual_next - 1e-9);
    const double delta = at - double(avr->cycle);
    avr_cycle_timer_register(avr, delta < 1 ? 1 : avr_cycle_count_t(delta), dualTick, t);
}

uint16_t dualCount(avr_timer_unit_t *t)
{
    const uint32_t e = dualElapsed(t);
    return uint16_t(t->counting_down ? t->dual_count - e : t->dual_count + e);
}

// Constant outputs of channels whose compare value is BOTTOM or TOP.
void dualEndpoints(avr_timer_unit_t *t)
{
    for (int ch = 0; ch < 3; ++ch) {
        avr_timer_channel_t &c = t->channel[ch];
        if (!c.ocr_addr)
            continue;
        const uint8_t com = avr_regbit_get(t->io.avr, c.com);
        const uint16_t v = t->ocr_buffer[ch];
        // dualStep drives no level for these two values in COM 2 and 3, so the level is set here:
        // with COM 2, 0 gives low and TOP gives high; COM 3 inverts both.
        if ((com == 2 || com == 3) && (v == 0 || v == t->top))
            emitLevel(t, ch, uint8_t((v != 0) ^ (com == 3)), t->io.avr->cycle);
    }
}

// n must not reach beyond the next event, because a match is found by equality with the final
// count only.
void dualStep(avr_timer_unit_t *t, uint32_t n, uint64_t when)
{
    avr_t *avr = t->io.avr;
    const uint8_t wasDown = t->counting_down;
    bool atTop = false, atBottom = false;
    if (wasDown) {
        const uint32_t c = n >= t->dual_count ? 0 : t->dual_count - n;
        t->dual_count = uint16_t(c);
        atBottom = c == 0;
    } else if (t->dual_count > t->top) {
        uint32_t c = t->dual_count + n;
        // Wrapping counts as BOTTOM: it raises the overflow and the count goes on upwards.
        if (c >= dualWrap(t)) {
            c = 0;
            atBottom = true;
        }
        t->dual_count = uint16_t(c);
    } else {
        uint32_t c = t->dual_count + n;
        if (c >= t->top) {
            c = t->top;
            atTop = true;
        }
        t->dual_count = uint16_t(c);
    }
    const uint8_t pending = t->pending_compare;
    t->pending_compare = 0;
    for (int ch = 0; ch < 3; ++ch) {
        avr_timer_channel_t &c = t->channel[ch];
        if (!c.ocr_addr)
            continue;
        // A count write since the last step drops the interrupts that were waiting.
        if ((pending & (1 << ch)) && !t->count_written)
            avr_raise_interrupt(avr, &c.vector);
        if (t->ocr_buffer[ch] != t->dual_count)
            continue;
        // OCRnA acting as TOP raises its interrupt at once, not one count later.
        const bool topA = ch == 0 && atTop && t->mode.top == avr_timer_top_ocra;
        if (topA)
            avr_raise_interrupt(avr, &c.vector);
        else
            t->pending_compare |= uint8_t(1 << ch);
        // COM 2 goes low on the way up and high on the way down: TOP 255 and compare 64 give 128
        // high counts out of 510.
        const uint8_t com = avr_regbit_get(avr, c.com);
        if (com == 1 && topA)
            emitLevel(t, ch, !c.level, when);
        else if ((com == 2 || com == 3) && t->ocr_buffer[ch] != 0 && t->ocr_buffer[ch] != t->top)
            emitLevel(t, ch, uint8_t(wasDown ^ (com == 3)), when);
    }
    t->count_written = 0;
    // Turning comes last because it may load new compare values and TOP, while the matches above
    // belong to the old ones.
    if (atTop)
        dualTurnAtTop(t);
    else if (atBottom)
        dualTurnAtBottom(t);
}

avr_cycle_count_t dualTick(avr_t *avr, avr_cycle_count_t when, void *param)
{
    auto *t = static_cast<avr_timer_unit_t *>(param);
    if (!t->dual_active || t->gate || t->dual_cycles_per_count <= 0)
        return 0;
    // Advances by the exact product, not to when, so the rounding of each event does not
    // accumulate as drift.
    t->dual_base += t->dual_cycles_per_count * t->dual_next;
    dualStep(t, t->dual_next, when);
    t->dual_next = dualEventsAhead(t);
    const double at = std::ceil(t->dual_base + t->dual_cycles_per_count * t->dual_next - 1e-9);
    return at <= double(when) ? when + 1 : avr_cycle_count_t(at);
}

// Consumes the whole counts elapsed so that dual_count is current.
void dualCatchUp(avr_timer_unit_t *t)
{
    // Moves dual_base by whole counts only, keeping the fraction. dual_next is stale afterwards,
    // so callers plan again or cancel.
    const uint32_t e = dualElapsed(t);
    t->dual_count = uint16_t(t->counting_down ? t->dual_count - e : t->dual_count + e);
    t->dual_base += t->dual_cycles_per_count * e;
}

void dualSetCount(avr_timer_unit_t *t, uint16_t value)
{
    dualCatchUp(t);
    t->dual_count = value;
    // Only the two ends fix the direction; a value in between keeps the current one.
    if (value == 0)
        t->counting_down = 0;
    else if (value == t->top)
        t->counting_down = 1;
    t->count_written = 1;
    dualPlan(t);
}

void dualEnter(avr_timer_unit_t *t, uint16_t count, bool wasDual)
{
    avr_t *avr = t->io.avr;
    cancelPeriodTimers(t);
    t->period_cycles = 0;
    for (auto &c : t->channel)
        c.match_cycles = 0;
    if (wasDual) {
        // Must run while dual_cycles_per_count still holds the old rate. This branch keeps
        // direction and buffers, as only the clock has changed.
        dualCatchUp(t);
        t->dual_base = double(avr->cycle);
    } else {
        t->dual_active = 1;
        t->counting_down = 0;
        t->count_written = 0;
        t->pending_compare = 0;
        t->dual_base = double(avr->cycle);
        t->dual_count = count;
        // Set before dualTransfer, which replaces it when OCRnA is TOP and needs it for the
        // constant outputs otherwise.
        t->top = uint16_t(t->mode.top == avr_timer_top_icr ? read16(avr, t->icr_addr, t->icrh_addr) : t->mode_max);
        dualTransfer(t);
        if (t->dual_count == t->top && t->top)
            t->counting_down = 1;
    }
    for (int ch = 0; ch < 3; ++ch)
        refreshOverride(t, ch);
    t->dual_cycles_per_count = countRate(t);
    dualPlan(t);
}

void dualLeave(avr_timer_unit_t *t)
{
    avr_t *avr = t->io.avr;
    dualCatchUp(t);
    avr_cycle_timer_cancel(avr, dualTick, t);
    t->dual_active = 0;
    t->dual_cycles_per_count = 0;
    t->pending_compare = 0;
    // Leaves the final count in the registers, where computeCount looks for a 16-bit timer without
    // a running period.
    avr_core_watch_write(avr, t->tcnt_addr, uint8_t(t->dual_count));
    if (t->tcnth_addr)
        avr_core_watch_write(avr, t->tcnth_addr, uint8_t(t->dual_count >> 8));
}

} // namespace timer_detail

} // namespace studio::arduino
