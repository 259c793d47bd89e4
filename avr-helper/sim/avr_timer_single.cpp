// Timer/counter single-slope counting (normal, CTC, fast PWM): one cycle timer
// per overflow and per compare match, the count derived from the period.
#include "sim/avr_timer_internal.h"

namespace studio::arduino {

namespace timer_detail {

namespace {

avr_cycle_count_t compare(avr_t *, avr_cycle_count_t when, avr_timer_unit_t *t, int ch)
{
    compareAction(t, ch, when);
    return 0;
}

avr_cycle_count_t compa(avr_t *avr, avr_cycle_count_t when, void *p)
{
    return compare(avr, when, static_cast<avr_timer_unit_t *>(p), 0);
}

avr_cycle_count_t compb(avr_t *avr, avr_cycle_count_t when, void *p)
{
    return compare(avr, when, static_cast<avr_timer_unit_t *>(p), 1);
}

avr_cycle_count_t compc(avr_t *avr, avr_cycle_count_t when, void *p)
{
    return compare(avr, when, static_cast<avr_timer_unit_t *>(p), 2);
}

// Plans the compare matches of the period that began at period_start.
void planChannels(avr_timer_unit_t *t, bool bottomActions)
{
    avr_t *avr = t->io.avr;
    for (int ch = 0; ch < 3; ++ch) {
        avr_timer_channel_t &c = t->channel[ch];
        avr_cycle_timer_cancel(avr, compTimers[ch], t);
        if (!c.ocr_addr || !c.match_cycles)
            continue;
        const uint64_t m = c.match_cycles;
        // period_start may lie "before" cycle 0 after a counter write: compare signed
        if (m < t->period_cycles && int64_t(t->period_start + m - avr->cycle) >= 0) {
            if (bottomActions) {
                const uint8_t com = avr_regbit_get(avr, c.com);
                if (com == 2)
                    emitLevel(t, ch, 1, t->period_start);
                else if (com == 3)
                    emitLevel(t, ch, 0, t->period_start);
            }
            avr_cycle_timer_register(avr, t->period_start + m - avr->cycle, compTimers[ch], t);
        } else if (m == t->period_cycles && bottomActions && t->started) {
            compareAction(t, ch, t->period_start);
        }
    }
}

// True when the running clock is ext_clock_hz: the asynchronous clock, or Tn
// (CS 6/7) with the synthesised flag.
bool synthClock(avr_timer_unit_t *t)
{
    if (!t->synth_clock || !t->divider)
        return false;
    if (t->t_pin.reg && t->cs_div[csOf(t)] == 128)
        return true;
    return t->as2_bit.reg && avr_regbit_get(t->io.avr, t->as2_bit);
}

// TOP of the single-slope mode: ICRn, OCRnA or the mode's maximum.
uint32_t periodTop(avr_timer_unit_t *t)
{
    avr_t *avr = t->io.avr;
    uint32_t top;
    switch (t->mode.kind) {
    case avr_timer_wgm_ctc:
        top = t->mode.top == avr_timer_top_icr ? read16(avr, t->icr_addr, t->icrh_addr)
                                               : read16(avr, t->channel[0].ocr_addr, t->channel[0].ocrh_addr);
        break;
    case avr_timer_wgm_pwm:
    case avr_timer_wgm_fast_pwm:
        top = t->mode.top == avr_timer_top_icr    ? read16(avr, t->icr_addr, t->icrh_addr)
              : t->mode.top == avr_timer_top_ocra ? read16(avr, t->channel[0].ocr_addr, t->channel[0].ocrh_addr)
                                                  : t->mode_max;
        break;
    default: top = t->mode_max; break;
    }
    return top;
}

// CPU cycles of counts at rate cycles per count: exact on the prescaled CPU
// clock, rounded (at least 1) on a synthesised one.
uint64_t cyclesFor(const avr_timer_unit_t *t, double rate, uint64_t counts)
{
    if (rate == double(t->divider))
        return uint64_t(t->divider) * counts;
    const uint64_t c = uint64_t(rate * double(counts) + 0.5);
    return c ? c : 1;
}

// The period and, per channel, the cycles into it of its compare match (0: none).
void planMatchCycles(avr_timer_unit_t *t, double rate, uint32_t top)
{
    avr_t *avr = t->io.avr;
    t->period_cycles = cyclesFor(t, rate, uint64_t(top) + 1);
    for (auto &c : t->channel) {
        if (!c.ocr_addr) {
            c.match_cycles = 0;
            continue;
        }
        const uint32_t v = read16(avr, c.ocr_addr, c.ocrh_addr);
        if (v > top)
            c.match_cycles = 0;
        else if (v == top)
            c.match_cycles = t->period_cycles;
        else
            c.match_cycles = cyclesFor(t, rate, uint64_t(v) + 1);
    }
}

// Arms the overflow: a period starting now, or the end of the running one.
void armPeriod(avr_timer_unit_t *t, bool restart)
{
    avr_t *avr = t->io.avr;
    if (restart || !t->started) {
        t->period_start = avr->cycle;
        t->started = true;
        avr_cycle_timer_register(avr, t->period_cycles, tov, t);
    } else {
        uint64_t end = t->period_start + t->period_cycles;
        if (int64_t(end - avr->cycle) <= 0)
            end = avr->cycle + 1;
        avr_cycle_timer_register(avr, end - avr->cycle, tov, t);
    }
}

} // namespace

const avr_cycle_timer_t compTimers[3] = {compa, compb, compc};

avr_cycle_count_t tov(avr_t *avr, avr_cycle_count_t when, void *param)
{
    auto *t = static_cast<avr_timer_unit_t *>(param);
    if (t->started) {
        const bool ctc = t->mode.kind == avr_timer_wgm_ctc;
        const uint32_t max0 = (1u << t->mode_table[0].size) - 1;
        if (!ctc || t->top == max0)
            avr_raise_interrupt(avr, &t->overflow);
        if (t->mode.top == avr_timer_top_icr)
            avr_raise_interrupt(avr, &t->capture);
    }
    t->started = true;
    t->period_start = when;
    planChannels(t, true);
    return when + t->period_cycles;
}

void cancelPeriodTimers(avr_timer_unit_t *t)
{
    avr_t *avr = t->io.avr;
    avr_cycle_timer_cancel(avr, tov, t);
    for (int ch = 0; ch < 3; ++ch)
        avr_cycle_timer_cancel(avr, compTimers[ch], t);
}

// CPU cycles per count; 0 when counted per pin edge or when a synthesised
// clock has no frequency.
double countRate(avr_timer_unit_t *t)
{
    if (!t->divider || t->pin_clock)
        return 0;
    if (synthClock(t))
        return t->ext_clock_hz > 0 ? cpuHz(t->io.avr) * t->divider / t->ext_clock_hz : 0;
    return t->divider;
}

void configure(avr_timer_unit_t *t, bool restart)
{
    avr_t *avr = t->io.avr;
    const uint32_t top = periodTop(t);
    t->top = uint16_t(top);
    if (!t->divider || dualSlope(t->mode) || t->mode.kind == avr_timer_wgm_none) {
        if (dualSlope(t->mode) || t->mode.kind == avr_timer_wgm_none)
            AVR_LOG(avr, LOG_TRACE, "TIMER: %s-%c unsupported timer mode wgm=%d (%d)\n", "avr_timer_configure", t->name,
                    wgmOf(t), t->mode.kind);
        t->period_cycles = 0;
        cancelPeriodTimers(t);
        return;
    }
    // the asynchronous crystal counts at its own rate
    const double rate = countRate(t);
    if (rate <= 0) {
        // counted per pin edge, or a synthesised clock of 0 Hz: nothing to plan
        t->period_cycles = 0;
        for (auto &c : t->channel)
            c.match_cycles = 0;
        cancelPeriodTimers(t);
        return;
    }
    planMatchCycles(t, rate, top);
    if (t->gate)
        return;
    armPeriod(t, restart);
    planChannels(t, false);
}

uint16_t computeCount(avr_timer_unit_t *t)
{
    avr_t *avr = t->io.avr;
    if (t->dual_active)
        return dualCount(t);
    if (t->pin_clock)
        return t->pin_count;
    if (!t->period_cycles)
        return t->has_temp ? read16(avr, t->tcnt_addr, t->tcnth_addr) : 0;
    const uint64_t now = t->gate ? t->gate_cycle : avr->cycle;
    const int64_t signedElapsed = int64_t(now - t->period_start);
    const uint64_t elapsed = signedElapsed > 0 ? uint64_t(signedElapsed) : 0;
    uint64_t count = elapsed * (uint64_t(t->top) + 1) / t->period_cycles;
    if (count > t->top)
        count = t->top;
    return uint16_t(count);
}

// Restarts the period as if it had begun position cycles ago.
void seekPosition(avr_timer_unit_t *t, uint64_t position)
{
    avr_t *avr = t->io.avr;
    if (t->period_cycles < 2)
        return;
    t->period_start = avr->cycle - position;
    t->started = true;
    avr_cycle_timer_register(avr, t->period_cycles - position, tov, t);
    planChannels(t, false);
}

void counterSet(avr_timer_unit_t *t, uint16_t value)
{
    if (t->dual_active) {
        dualSetCount(t, value);
        return;
    }
    if (t->pin_clock) {
        t->pin_count = value > t->top ? 0 : value;
        return;
    }
    if (!t->period_cycles || !t->top)
        return;
    uint64_t position;
    if (t->has_temp) {
        if (value > t->top)
            value = 0;
        position = (uint64_t(value) * t->period_cycles + t->top) / (uint64_t(t->top) + 1);
    } else {
        if (value >= t->top)
            value = 0;
        position = uint64_t(value) * t->period_cycles / t->top;
    }
    seekPosition(t, position);
}

void stopClock(avr_timer_unit_t *t)
{
    avr_t *avr = t->io.avr;
    t->divider = 0;
    t->period_cycles = 0;
    for (auto &c : t->channel)
        c.match_cycles = 0;
    cancelPeriodTimers(t);
    AVR_LOG(avr, LOG_TRACE, "TIMER: %s-%c clock turned off\n", "avr_timer_write", t->name);
}

} // namespace timer_detail

using namespace timer_detail;

uint16_t avr_timer_count(avr_timer_unit_t *t)
{
    return computeCount(t);
}

} // namespace studio::arduino
