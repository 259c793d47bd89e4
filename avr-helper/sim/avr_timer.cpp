#include "sim/avr_timer.h"

#include "sim/avr_ioport.h"

#include <algorithm>
#include <cmath>

namespace studio::arduino {

namespace {

const char *timerIrqNames[TIMER_IRQ_COUNT] = {"8>pwm0", "8>pwm1", "8>pwm2", "<icp",
                                              ">compa", ">compb", ">compc", "<aco"};

uint8_t wgmOf(avr_timer_unit_t *t)
{
    avr_t *avr = t->io.avr;
    uint8_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint8_t(avr_regbit_get(avr, t->wgm[i]) << i);
    return v;
}

uint8_t csOf(avr_timer_unit_t *t)
{
    avr_t *avr = t->io.avr;
    uint8_t v = 0;
    for (int i = 0; i < 3; ++i)
        v |= uint8_t(avr_regbit_get(avr, t->cs[i]) << i);
    return v;
}

uint16_t read16(avr_t *avr, uint16_t lo, uint16_t hi)
{
    return uint16_t(avr->data[lo] | (hi ? avr->data[hi] << 8 : 0));
}

bool dualSlope(const avr_timer_mode_t &m)
{
    return m.kind == avr_timer_wgm_phase_pwm || m.kind == avr_timer_wgm_phase_fc_pwm;
}

avr_cycle_count_t tov(avr_t *avr, avr_cycle_count_t when, void *param);
avr_cycle_count_t compa(avr_t *avr, avr_cycle_count_t when, void *param);
avr_cycle_count_t compb(avr_t *avr, avr_cycle_count_t when, void *param);
avr_cycle_count_t compc(avr_t *avr, avr_cycle_count_t when, void *param);
const avr_cycle_timer_t compTimers[3] = {compa, compb, compc};

int overrideSlot(avr_timer_unit_t *t, int ch)
{
    return (t->name == '1' && ch == 2) ? 0 : 1;
}

void refreshOverride(avr_timer_unit_t *t, int ch)
{
    avr_timer_channel_t &c = t->channel[ch];
    if (!c.port)
        return;
    uint8_t com = avr_regbit_get(t->io.avr, c.com);
    // dual slope: COM 1 toggles only OCnA with OCRnA as TOP, else the port keeps the pin
    if (com == 1 && dualSlope(t->mode) && !(ch == 0 && t->mode.top == avr_timer_top_ocra))
        com = 0;
    avr_ioport_override(c.port, c.pin_mask, overrideSlot(t, ch), com != 0, c.level != 0, 0);
}

void emitLevel(avr_timer_unit_t *t, int ch, uint8_t level, uint64_t cycle)
{
    avr_timer_channel_t &c = t->channel[ch];
    const bool changed = c.level != level;
    c.level = level;
    refreshOverride(t, ch);
    avr_raise_irq(&t->io.irq[TIMER_IRQ_OUT_COMP + ch], level);
    if (changed && t->edge.hook && c.port && avr_ioport_is_output(c.port, c.pin_mask))
        t->edge.hook(t->edge.datum, cycle, 0);
}

void compareAction(avr_timer_unit_t *t, int ch, uint64_t when)
{
    avr_timer_channel_t &c = t->channel[ch];
    avr_raise_interrupt(t->io.avr, &c.vector);
    switch (avr_regbit_get(t->io.avr, c.com)) {
    case 1: emitLevel(t, ch, !c.level, when); break;
    case 2: emitLevel(t, ch, 0, when); break;
    case 3: emitLevel(t, ch, 1, when); break;
    default: break;
    }
}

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

// ---------------------------------------------------------------- dual slope

avr_cycle_count_t dualTick(avr_t *avr, avr_cycle_count_t when, void *param);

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
    return n ? n : 1;
}

void dualPlan(avr_timer_unit_t *t)
{
    avr_t *avr = t->io.avr;
    avr_cycle_timer_cancel(avr, dualTick, t);
    if (!t->dual_active || t->dual_cycles_per_count <= 0 || t->gate)
        return;
    t->dual_next = dualEventsAhead(t);
    const double at = std::ceil(t->dual_base + t->dual_cycles_per_count * t->dual_next - 1e-9);
    const double delta = at - double(avr->cycle);
    avr_cycle_timer_register(avr, delta < 1 ? 1 : avr_cycle_count_t(delta), dualTick, t);
}

// Whole counts elapsed since dual_base, one short of the next event.
uint32_t dualElapsed(avr_timer_unit_t *t)
{
    if (t->dual_cycles_per_count <= 0)
        return 0;
    const uint64_t now = t->gate ? t->gate_cycle : t->io.avr->cycle;
    const double e = (double(now) - t->dual_base) / t->dual_cycles_per_count + 1e-9;
    if (e <= 0)
        return 0;
    const uint32_t ahead = dualEventsAhead(t);
    return std::min<uint32_t>(uint32_t(e), ahead ? ahead - 1 : 0);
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
        if ((com == 2 || com == 3) && (v == 0 || v == t->top))
            emitLevel(t, ch, uint8_t((v != 0) ^ (com == 3)), t->io.avr->cycle);
    }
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
    if (t->mode.top == avr_timer_top_ocra)
        t->top = t->ocr_buffer[0];
    dualEndpoints(t);
}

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
        if ((pending & (1 << ch)) && !t->count_written)
            avr_raise_interrupt(avr, &c.vector);
        if (t->ocr_buffer[ch] != t->dual_count)
            continue;
        const bool topA = ch == 0 && atTop && t->mode.top == avr_timer_top_ocra;
        if (topA)
            avr_raise_interrupt(avr, &c.vector);
        else
            t->pending_compare |= uint8_t(1 << ch);
        const uint8_t com = avr_regbit_get(avr, c.com);
        if (com == 1 && topA)
            emitLevel(t, ch, !c.level, when);
        else if ((com == 2 || com == 3) && t->ocr_buffer[ch] != 0 && t->ocr_buffer[ch] != t->top)
            emitLevel(t, ch, uint8_t(wasDown ^ (com == 3)), when);
    }
    t->count_written = 0;
    if (atTop) {
        if (t->mode.top == avr_timer_top_icr)
            avr_raise_interrupt(avr, &t->capture);
        if (t->mode.kind == avr_timer_wgm_phase_pwm)
            dualTransfer(t);
        t->counting_down = 1;
    } else if (atBottom) {
        avr_raise_interrupt(avr, &t->overflow);
        if (t->mode.kind == avr_timer_wgm_phase_fc_pwm)
            dualTransfer(t);
        t->counting_down = 0;
    }
}

avr_cycle_count_t dualTick(avr_t *avr, avr_cycle_count_t when, void *param)
{
    auto *t = static_cast<avr_timer_unit_t *>(param);
    if (!t->dual_active || t->gate || t->dual_cycles_per_count <= 0)
        return 0;
    t->dual_base += t->dual_cycles_per_count * t->dual_next;
    dualStep(t, t->dual_next, when);
    t->dual_next = dualEventsAhead(t);
    const double at = std::ceil(t->dual_base + t->dual_cycles_per_count * t->dual_next - 1e-9);
    return at <= double(when) ? when + 1 : avr_cycle_count_t(at);
}

// Consumes the whole counts elapsed so that dual_count is current.
void dualCatchUp(avr_timer_unit_t *t)
{
    const uint32_t e = dualElapsed(t);
    t->dual_count = uint16_t(t->counting_down ? t->dual_count - e : t->dual_count + e);
    t->dual_base += t->dual_cycles_per_count * e;
}

void dualSetCount(avr_timer_unit_t *t, uint16_t value)
{
    dualCatchUp(t);
    t->dual_count = value;
    if (value == 0)
        t->counting_down = 0;
    else if (value == t->top)
        t->counting_down = 1;
    t->count_written = 1;
    dualPlan(t);
}

double cpuHz(avr_t *avr)
{
    return double(avr->frequency_hz ? avr->frequency_hz : 16000000);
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

void dualEnter(avr_timer_unit_t *t, uint16_t count, bool wasDual)
{
    avr_t *avr = t->io.avr;
    avr_cycle_timer_cancel(avr, tov, t);
    for (int ch = 0; ch < 3; ++ch)
        avr_cycle_timer_cancel(avr, compTimers[ch], t);
    t->period_cycles = 0;
    for (auto &c : t->channel)
        c.match_cycles = 0;
    if (wasDual) {
        dualCatchUp(t);
        t->dual_base = double(avr->cycle);
    } else {
        t->dual_active = 1;
        t->counting_down = 0;
        t->count_written = 0;
        t->pending_compare = 0;
        t->dual_base = double(avr->cycle);
        t->dual_count = count;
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
    avr_core_watch_write(avr, t->tcnt_addr, uint8_t(t->dual_count));
    if (t->tcnth_addr)
        avr_core_watch_write(avr, t->tcnth_addr, uint8_t(t->dual_count >> 8));
}

// ---------------------------------------------------------------- pin clock

uint16_t singleTop(avr_timer_unit_t *t)
{
    avr_t *avr = t->io.avr;
    switch (t->mode.kind) {
    case avr_timer_wgm_ctc:
    case avr_timer_wgm_pwm:
    case avr_timer_wgm_fast_pwm:
        if (t->mode.top == avr_timer_top_icr)
            return read16(avr, t->icr_addr, t->icrh_addr);
        if (t->mode.top == avr_timer_top_ocra)
            return read16(avr, t->channel[0].ocr_addr, t->channel[0].ocrh_addr);
        return uint16_t(t->mode_max);
    default: return uint16_t(t->mode_max ? t->mode_max : (1u << t->mode_table[0].size) - 1);
    }
}

void configurePinClock(avr_timer_unit_t *t, uint16_t count)
{
    t->top = singleTop(t);
    t->pin_count = count > t->top ? 0 : count;
    t->started = true;
}

void bottomActions(avr_timer_unit_t *t, uint64_t when)
{
    for (int ch = 0; ch < 3; ++ch) {
        avr_timer_channel_t &c = t->channel[ch];
        if (!c.ocr_addr || (ch == 0 && t->mode.top == avr_timer_top_ocra && t->mode.kind != avr_timer_wgm_ctc))
            continue;
        const uint8_t com = avr_regbit_get(t->io.avr, c.com);
        if (t->mode.kind == avr_timer_wgm_fast_pwm && (com == 2 || com == 3))
            emitLevel(t, ch, com == 2, when);
    }
}

// One count of a pin-clocked single-slope timer.
void pinCount(avr_timer_unit_t *t)
{
    avr_t *avr = t->io.avr;
    const uint64_t now = avr->cycle;
    t->top = singleTop(t);
    const uint16_t count = t->pin_count;
    const bool ctc = t->mode.kind == avr_timer_wgm_ctc;
    for (int ch = 0; ch < 3; ++ch) {
        avr_timer_channel_t &c = t->channel[ch];
        if (!c.ocr_addr || (ch == 0 && t->mode.top == avr_timer_top_ocra && !ctc))
            continue;
        if (read16(avr, c.ocr_addr, c.ocrh_addr) == count)
            compareAction(t, ch, now);
    }
    if (count < t->top) {
        t->pin_count = uint16_t(count + 1);
        return;
    }
    t->pin_count = 0;
    if (t->mode.kind == avr_timer_wgm_fast_pwm) {
        if (t->mode.top == avr_timer_top_icr)
            avr_raise_interrupt(avr, &t->capture);
        else if (t->mode.top == avr_timer_top_ocra)
            avr_raise_interrupt(avr, &t->channel[0].vector);
    }
    if (!ctc || t->top == (1u << t->mode_table[0].size) - 1) {
        bottomActions(t, now);
        avr_raise_interrupt(avr, &t->overflow);
    }
}

void tPinChanged(avr_irq_t *irq, uint32_t value, void *param)
{
    auto *t = static_cast<avr_timer_unit_t *>(param);
    const bool rising = !irq->value && value;
    const bool falling = irq->value && !value;
    if (!t->pin_clock || t->gate || !((t->pin_clock == 7 && rising) || (t->pin_clock == 6 && falling)))
        return;
    if (t->dual_active) {
        dualStep(t, 1, t->io.avr->cycle);
        return;
    }
    pinCount(t);
}

// ---------------------------------------------------------------- input capture

avr_cycle_count_t captureSample(avr_t *avr, avr_cycle_count_t when, void *param);

void captureEdge(avr_timer_unit_t *t, uint8_t level)
{
    avr_t *avr = t->io.avr;
    if (!t->icr_addr || t->gate || t->mode.top == avr_timer_top_icr)
        return;
    if (level != (avr_regbit_get(avr, t->ices_bit) ? 1 : 0))
        return;
    const uint16_t count = avr_timer_count(t);
    avr->data[t->icr_addr] = uint8_t(count);
    if (t->icrh_addr)
        avr->data[t->icrh_addr] = uint8_t(count >> 8);
    avr_raise_interrupt(avr, &t->capture);
}

void captureInput(avr_timer_unit_t *t, uint8_t level)
{
    avr_t *avr = t->io.avr;
    t->icp_level = level;
    const bool filter =
        t->icnc_bit.reg && avr_regbit_get(avr, t->icnc_bit) && !t->gate && t->mode.top != avr_timer_top_icr;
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
    const uint32_t level = value ? t->io.irq[TIMER_IRQ_IN_ACO].value : t->io.irq[TIMER_IRQ_IN_ICP].value;
    captureInput(t, level ? 1 : 0);
}

// ---------------------------------------------------------------- asynchronous timer 2

constexpr uint16_t ASSR_ADDR = 0xB6, GTCCR_ADDR = 0x43;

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

avr_cycle_count_t asyncUpdate(avr_t *avr, avr_cycle_count_t when, void *param);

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

void applyWrite(avr_timer_unit_t *t, int slot, uint8_t v);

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

void pinCount(avr_timer_unit_t *t);
void dualStep(avr_timer_unit_t *t, uint32_t n, uint64_t when);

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

void controlWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param);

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

void configure(avr_timer_unit_t *t, bool restart)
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
    t->top = uint16_t(top);
    if (!t->divider || dualSlope(t->mode) || t->mode.kind == avr_timer_wgm_none) {
        if (dualSlope(t->mode) || t->mode.kind == avr_timer_wgm_none)
            AVR_LOG(avr, LOG_TRACE, "TIMER: %s-%c unsupported timer mode wgm=%d (%d)\n", "avr_timer_configure", t->name,
                    wgmOf(t), t->mode.kind);
        t->period_cycles = 0;
        avr_cycle_timer_cancel(avr, tov, t);
        for (int ch = 0; ch < 3; ++ch)
            avr_cycle_timer_cancel(avr, compTimers[ch], t);
        return;
    }
    // the asynchronous crystal counts at its own rate
    const double rate = countRate(t);
    if (rate <= 0) {
        // counted per pin edge, or a synthesised clock of 0 Hz: nothing to plan
        t->period_cycles = 0;
        for (auto &c : t->channel)
            c.match_cycles = 0;
        avr_cycle_timer_cancel(avr, tov, t);
        for (int ch = 0; ch < 3; ++ch)
            avr_cycle_timer_cancel(avr, compTimers[ch], t);
        return;
    }
    auto cyclesFor = [&](uint64_t counts) {
        if (rate == double(t->divider))
            return uint64_t(t->divider) * counts;
        const uint64_t c = uint64_t(rate * double(counts) + 0.5);
        return c ? c : 1;
    };
    t->period_cycles = cyclesFor(uint64_t(top) + 1);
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
            c.match_cycles = cyclesFor(uint64_t(v) + 1);
    }
    if (t->gate)
        return;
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
    avr_cycle_timer_cancel(avr, tov, t);
    for (int ch = 0; ch < 3; ++ch)
        avr_cycle_timer_cancel(avr, compTimers[ch], t);
    AVR_LOG(avr, LOG_TRACE, "TIMER: %s-%c clock turned off\n", "avr_timer_write", t->name);
}

void controlWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    auto *t = static_cast<avr_timer_unit_t *>(param);
    if (asyncDefer(t, addr, v))
        return;
    const bool holdOnly = t->gate == 4;
    if (t->gate && !holdOnly)
        return;
    const uint8_t oldCs = csOf(t), oldWgm = wgmOf(t);
    const uint8_t oldAs2 = t->as2_bit.reg ? avr_regbit_get(avr, t->as2_bit) : 0;
    const uint16_t count = avr_timer_count(t);
    avr_core_watch_write(avr, addr, v);
    const uint8_t cs = csOf(t), wgm = wgmOf(t);
    const uint8_t as2 = t->as2_bit.reg ? avr_regbit_get(avr, t->as2_bit) : 0;
    if (cs == oldCs && wgm == oldWgm && as2 == oldAs2) {
        for (int ch = 0; ch < 3; ++ch)
            if (t->channel[ch].com.reg == addr)
                refreshOverride(t, ch);
        if (t->dual_active)
            dualEndpoints(t);
        return;
    }
    const bool wasDual = t->dual_active;
    t->pin_clock = 0;
    t->divider = 0;
    if (cs) {
        t->divider = 1u << (t->cs_div[cs] & 0x1F);
        if (t->cs_div[cs] == 128) {
            t->divider = t->t_pin.reg ? 1 : 0;
            t->pin_clock = t->t_pin.reg && !t->synth_clock ? cs : 0;
        } else if (asyncPinClock(t)) {
            t->pin_clock = 8;
        }
    }
    t->mode = t->mode_table[wgm];
    t->mode_kind = t->mode.kind;
    t->mode_max = t->mode.size ? (1u << t->mode.size) - 1 : 0;
    if (dualSlope(t->mode)) {
        dualEnter(t, count, wasDual && wgm == oldWgm);
        return;
    }
    if (wasDual)
        dualLeave(t);
    if (t->pin_clock) {
        // counted per pin edge; the count lives in pin_count
        t->period_cycles = 0;
        avr_cycle_timer_cancel(avr, tov, t);
        for (int ch = 0; ch < 3; ++ch)
            avr_cycle_timer_cancel(avr, compTimers[ch], t);
        configurePinClock(t, count);
        for (int ch = 0; ch < 3; ++ch)
            refreshOverride(t, ch);
        return;
    }
    if (cs) {
        t->started = false;
        configure(t, true);
        if (count && (t->has_temp || wasDual || t->tosc_pin.reg))
            counterSet(t, count);
        for (int ch = 0; ch < 3; ++ch)
            refreshOverride(t, ch);
    } else {
        if (t->has_temp) {
            avr_core_watch_write(avr, t->tcnt_addr, uint8_t(count));
            if (t->tcnth_addr)
                avr_core_watch_write(avr, t->tcnth_addr, uint8_t(count >> 8));
        }
        stopClock(t);
    }
}

uint8_t tcntRead(avr_t *avr, uint16_t addr, void *param)
{
    auto *t = static_cast<avr_timer_unit_t *>(param);
    const uint16_t count = avr_timer_count(t);
    avr_core_watch_write(avr, t->tcnt_addr, uint8_t(count));
    if (t->tcnth_addr)
        avr_core_watch_write(avr, t->tcnth_addr, uint8_t(count >> 8));
    if (t->has_temp)
        t->temp = uint8_t(count >> 8);
    return avr->data[t->tcnt_addr];
}

uint8_t tcntHighRead(avr_t *avr, uint16_t addr, void *param)
{
    auto *t = static_cast<avr_timer_unit_t *>(param);
    return t->has_temp ? t->temp : avr->data[addr];
}

void tcntWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    auto *t = static_cast<avr_timer_unit_t *>(param);
    if (asyncDefer(t, addr, v))
        return;
    if (t->gate && t->gate != 4)
        return;
    if (t->has_temp && t->tcnth_addr)
        avr_core_watch_write(avr, t->tcnth_addr, t->temp);
    avr_core_watch_write(avr, addr, v);
    counterSet(t, read16(avr, t->tcnt_addr, t->tcnth_addr));
}

void highWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    auto *t = static_cast<avr_timer_unit_t *>(param);
    if (t->gate && t->gate != 4)
        return;
    t->temp = v;
}

void ocrWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    auto *t = static_cast<avr_timer_unit_t *>(param);
    if (asyncDefer(t, addr, v))
        return;
    if (t->gate && t->gate != 4)
        return;
    int ch = 0;
    for (int i = 0; i < 3; ++i)
        if (t->channel[i].ocr_addr == addr)
            ch = i;
    avr_timer_channel_t &c = t->channel[ch];
    const uint16_t before = read16(avr, c.ocr_addr, c.ocrh_addr);
    if (t->has_temp && c.ocrh_addr)
        avr_core_watch_write(avr, c.ocrh_addr, t->temp);
    avr_core_watch_write(avr, addr, v);
    const uint16_t now = read16(avr, c.ocr_addr, c.ocrh_addr);
    if (dualSlope(t->mode))
        return; // taken at the next buffer update
    switch (t->mode.kind) {
    case avr_timer_wgm_none:
        AVR_LOG(avr, LOG_WARNING, "TIMER: %s-%c mode %d UNSUPPORTED\n", "avr_timer_write_ocr", t->name, t->mode.kind);
        configure(t, false);
        break;
    case avr_timer_wgm_fast_pwm:
        if (before != now)
            configure(t, false);
        for (int i = 0; i < 3; ++i)
            if (t->channel[i].ocr_addr)
                avr_raise_irq(&t->io.irq[TIMER_IRQ_OUT_PWM0 + i],
                              read16(avr, t->channel[i].ocr_addr, t->channel[i].ocrh_addr));
        break;
    case avr_timer_wgm_pwm:
        configure(t, false);
        for (int i = t->mode.top == avr_timer_top_ocra ? 1 : 0; i < 3; ++i)
            if (t->channel[i].ocr_addr)
                avr_raise_irq(&t->io.irq[TIMER_IRQ_OUT_PWM0 + i],
                              read16(avr, t->channel[i].ocr_addr, t->channel[i].ocrh_addr));
        break;
    default: configure(t, false); break;
    }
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

void icrWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    auto *t = static_cast<avr_timer_unit_t *>(param);
    if ((t->gate && t->gate != 4) || t->mode_table[wgmOf(t)].top != avr_timer_top_icr)
        return;
    if (t->has_temp && t->icrh_addr)
        avr_core_watch_write(avr, t->icrh_addr, t->temp);
    avr_core_watch_write(avr, addr, v);
    if (t->dual_active) {
        dualCatchUp(t);
        t->top = read16(avr, t->icr_addr, t->icrh_addr);
        dualEndpoints(t);
        dualPlan(t);
        return;
    }
    if (t->pin_clock) {
        t->top = singleTop(t);
        return;
    }
    if (!t->divider || dualSlope(t->mode))
        return;
    const uint16_t count = avr_timer_count(t);
    configure(t, read16(avr, t->icr_addr, t->icrh_addr) < count);
}

uint8_t icrRead(avr_t *avr, uint16_t addr, void *param)
{
    auto *t = static_cast<avr_timer_unit_t *>(param);
    if (t->has_temp && t->icrh_addr)
        t->temp = avr->data[t->icrh_addr];
    return avr->data[addr];
}

// The CPU clock changed by ratio (new cycles per old cycle) while the crystal
// kept its rate: the elapsed part of the period is rescaled.
void clockRatioChanged(avr_timer_unit_t *t, double ratio)
{
    avr_t *avr = t->io.avr;
    const double oldHz = cpuHz(avr) / ratio;
    t->async_count += double(avr->cycle - t->async_sync_cycle) * t->ext_clock_hz / oldHz;
    t->async_sync_cycle = avr->cycle;
    asyncPlan(t);
    if (t->gate)
        return;
    if (t->dual_active) {
        t->dual_base = double(avr->cycle) - (double(avr->cycle) - t->dual_base) * ratio;
        t->dual_cycles_per_count = countRate(t);
        dualPlan(t);
    } else if (t->period_cycles) {
        const double elapsed = double(int64_t(avr->cycle - t->period_start)) * ratio;
        t->period_start = avr->cycle - uint64_t(std::max(0.0, elapsed));
        configure(t, false);
    }
}

void timerReset(avr_io_t *io)
{
    auto *t = reinterpret_cast<avr_timer_unit_t *>(io);
    avr_t *avr = io->avr;
    avr_cycle_timer_cancel(avr, tov, t);
    for (int ch = 0; ch < 3; ++ch)
        avr_cycle_timer_cancel(avr, compTimers[ch], t);
    avr_cycle_timer_cancel(avr, dualTick, t);
    avr_cycle_timer_cancel(avr, captureSample, t);
    t->dual_active = 0;
    t->dual_cycles_per_count = 0;
    t->dual_count = 0;
    t->counting_down = 0;
    t->count_written = 0;
    t->pending_compare = 0;
    for (auto &b : t->ocr_buffer)
        b = 0;
    t->pin_clock = 0;
    t->pin_count = 0;
    if (t->tosc_pin.reg) {
        asyncClear(t);
        t->synth_clock = 1; // ASSR resets to the crystal
    }
    uint8_t icpMask = 0;
    avr_ioport_unit_t *icpPort = avr_ioport_getpin(avr, t->icp_pin, &icpMask);
    t->icp_level = t->icp_filtered = t->icp_last = icpPort ? ((icpPort->io.irq[t->icp_pin.bit].value) ? 1 : 0) : 0;
    t->mode = t->mode_table[0];
    t->mode_kind = t->mode.kind;
    t->mode_max = t->mode.size ? (1u << t->mode.size) - 1 : 0;
    t->divider = 0;
    t->top = 0;
    t->period_cycles = 0;
    t->period_start = 0;
    t->started = false;
    t->gate = 0;
    t->temp = 0;
    for (int ch = 0; ch < 3; ++ch) {
        avr_timer_channel_t &c = t->channel[ch];
        c.level = 0;
        c.match_cycles = 0;
        c.port = avr_ioport_getpin(avr, c.com_pin, &c.pin_mask);
        refreshOverride(t, ch);
    }
}

// Applies a changed synthesised clock (frequency or synth_clock) to a running
// timer, keeping its count; a stopped timer takes it at its next clock select.
void reselectClock(avr_timer_unit_t *t, uint16_t count)
{
    avr_t *avr = t->io.avr;
    if (!t->divider)
        return;
    if (t->tosc_pin.reg) {
        t->pin_clock = asyncPinClock(t) ? 8 : 0;
    } else {
        const uint8_t cs = csOf(t);
        if (t->t_pin.reg && t->cs_div[cs] == 128)
            t->pin_clock = t->synth_clock ? 0 : cs;
    }
    if (t->dual_active) {
        dualEnter(t, count, true);
        return;
    }
    if (t->pin_clock) {
        t->period_cycles = 0;
        avr_cycle_timer_cancel(avr, tov, t);
        for (int ch = 0; ch < 3; ++ch)
            avr_cycle_timer_cancel(avr, compTimers[ch], t);
        configurePinClock(t, count);
        return;
    }
    t->started = false;
    configure(t, true);
    if (count && count <= t->top)
        seekPosition(t, (uint64_t(count) * t->period_cycles + t->top) / (uint64_t(t->top) + 1));
}

// Runs change() on the clock settings and re-configures: the asynchronous
// count is brought up to date at the old rate first, and a gated timer is
// opened around the change so its saved timers follow the new period.
template <typename Change> void changeClock(avr_timer_unit_t *t, Change change)
{
    const uint8_t gate = t->gate;
    if (gate)
        avr_timer_clock_gate(t, gate, false);
    const bool async = asyncActive(t);
    if (async)
        asyncSync(t);
    const uint16_t count = avr_timer_count(t);
    change();
    reselectClock(t, count);
    if (t->tosc_pin.reg)
        asyncPlan(t);
    if (gate)
        avr_timer_clock_gate(t, gate, true);
}

int timerIoctl(avr_io_t *io, uint32_t ctl, void *param)
{
    auto *t = reinterpret_cast<avr_timer_unit_t *>(io);
    avr_t *avr = io->avr;
    if (ctl == AVR_IOCTL_DEF('t', 'm', 'e', t->name)) {
        if (!param)
            return -1;
        t->edge = *static_cast<avr_edge_hook_t *>(param);
        return 0;
    }
    if (ctl == AVR_IOCTL_TIMER_SET_EXT_CLOCK(t->name)) {
        if (!param || (!t->as2_bit.reg && !t->t_pin.reg))
            return -1;
        const float hz = *static_cast<const float *>(param);
        // the asynchronous clock may run at a quarter of the CPU clock, Tn at half
        const uint32_t limit = uint32_t(cpuHz(avr)) >> (t->as2_bit.reg ? 2 : 1);
        if (!std::isfinite(hz) || hz < 0 || double(hz) > double(limit))
            return -1;
        changeClock(t, [&] { t->ext_clock_hz = hz; });
        return 0;
    }
    if (ctl == AVR_IOCTL_TIMER_SET_VIRTUAL_CLOCK(t->name)) {
        if (!param)
            return -1;
        const uint8_t on = *static_cast<const uint8_t *>(param) ? 1 : 0;
        uint8_t mask = 0;
        if (!on && (!t->t_pin.reg || !avr_ioport_getpin(avr, t->t_pin, &mask)))
            return -1; // no pin to count
        changeClock(t, [&] { t->synth_clock = on; });
        return 0;
    }
    if (ctl == AVR_IOCTL_DEF('p', 'r', 'r', 'g') && t->power_bit.reg) {
        // timer 2 keeps running from its asynchronous clock
        const bool async = t->as2_bit.reg && avr_regbit_get(avr, t->as2_bit);
        avr_timer_clock_gate(t, 2, !async && avr_regbit_get(avr, t->power_bit));
    } else if (ctl == AVR_IOCTL_DEF('s', 'l', 'p', 'g') && param) {
        const int32_t *arg = static_cast<const int32_t *>(param);
        bool stop = false;
        if (arg[0]) {
            const int mode = arg[1];
            const bool async = t->as2_bit.reg && avr_regbit_get(avr, t->as2_bit);
            if (t->as2_bit.reg)
                stop = (mode == 1 && !async) || mode == 2 || mode == 6;
            else
                stop = mode != 0;
        }
        avr_timer_clock_gate(t, 1, stop);
    } else if (ctl == AVR_IOCTL_DEF('t', 'm', 'c', t->name) && param) {
        const uint16_t *div = static_cast<const uint16_t *>(param); // old and new CPU clock dividers
        if (div[0] && div[1] && asyncActive(t) && !asyncPinClock(t))
            clockRatioChanged(t, double(div[0]) / double(div[1]));
        return 0;
    } else if (ctl == AVR_IOCTL_DEF('t', 'm', 'p', 'a') && asyncActive(t)) {
        // the asynchronous prescaler resets at the next crystal edge
        asyncSync(t);
        t->psrasy_due = uint64_t(t->async_count + 1e-9) + 1;
        asyncPlan(t);
    } else if (ctl == AVR_IOCTL_DEF('t', 'm', 's', 'y')) {
        const uint8_t gtccr = avr->data[0x43];
        const bool hold = (gtccr & 0x80) && (gtccr & (t->as2_bit.reg ? 0x02 : 0x01));
        avr_timer_clock_gate(t, 4, hold);
    }
    return -1;
}

} // namespace

uint16_t avr_timer_count(avr_timer_unit_t *t)
{
    return computeCount(t);
}

void avr_timer_clock_gate(avr_timer_unit_t *t, uint8_t reason, bool on)
{
    avr_t *avr = t->io.avr;
    const uint8_t before = t->gate;
    t->gate = on ? uint8_t(t->gate | reason) : uint8_t(t->gate & ~reason);
    if (t->dual_active) {
        if (!before && t->gate) {
            t->gate_cycle = avr->cycle;
            avr_cycle_timer_cancel(avr, dualTick, t);
        } else if (before && !t->gate) {
            t->dual_base += double(avr->cycle - t->gate_cycle);
            dualPlan(t);
        }
        if (t->icnc_bit.reg && !before != !t->gate)
            captureInput(t, t->icp_level);
        return;
    }
    if (!before && t->gate) {
        t->gate_cycle = avr->cycle;
        t->saved_timers[0] = avr_cycle_timer_status(avr, tov, t);
        avr_cycle_timer_cancel(avr, tov, t);
        for (int ch = 0; ch < 3; ++ch) {
            t->saved_timers[ch + 1] = avr_cycle_timer_status(avr, compTimers[ch], t);
            avr_cycle_timer_cancel(avr, compTimers[ch], t);
        }
    } else if (before && !t->gate) {
        if (t->period_cycles)
            t->period_start += avr->cycle - t->gate_cycle;
        if (t->saved_timers[0])
            avr_cycle_timer_register(avr, t->saved_timers[0] - 1, tov, t);
        for (int ch = 0; ch < 3; ++ch)
            if (t->saved_timers[ch + 1])
                avr_cycle_timer_register(avr, t->saved_timers[ch + 1] - 1, compTimers[ch], t);
    }
    if (t->icnc_bit.reg && !before != !t->gate)
        captureInput(t, t->icp_level);
}

void avr_timer_init(avr_t *avr, avr_timer_unit_t *t)
{
    t->io.kind = "timer";
    t->io.irq_names = timerIrqNames;
    t->io.reset = timerReset;
    t->io.ioctl = timerIoctl;
    t->synth_clock = t->as2_bit.reg ? 1 : 0;
    avr_register_io(avr, &t->io);
    for (auto &c : t->channel) {
        c.timer = t;
        avr_register_vector(avr, &c.vector);
    }
    avr_register_vector(avr, &t->overflow);
    avr_register_vector(avr, &t->capture);
    if (t->tifr_addr)
        avr_register_interrupt_flags(avr, t->tifr_addr);
    avr_io_setirqs(&t->io, AVR_IOCTL_TIMER_GETIRQ(t->name), TIMER_IRQ_COUNT, nullptr);
    for (int i = 0; i < 3; ++i)
        t->io.irq[i].flags |= IRQ_FILTER;
    uint16_t regs[8] = {};
    int n = 0;
    auto addReg = [&](uint16_t r) {
        if (!r)
            return;
        for (int i = 0; i < n; ++i)
            if (regs[i] == r)
                return;
        regs[n++] = r;
    };
    for (auto &w : t->wgm)
        addReg(w.reg);
    for (auto &c : t->cs)
        addReg(c.reg);
    for (auto &c : t->channel)
        addReg(c.com.reg);
    addReg(t->as2_bit.reg);
    for (int i = 0; i < n; ++i)
        avr_register_io_write(avr, regs[i], t->tosc_pin.reg && regs[i] == t->as2_bit.reg ? assrWrite : controlWrite, t);
    if (t->tosc_pin.reg) {
        const uint16_t readable[4] = {t->cs[0].reg, t->wgm[0].reg, t->channel[1].ocr_addr, t->channel[0].ocr_addr};
        for (uint16_t r : readable)
            avr_register_io_read(avr, r, asyncRead, t);
    }
    for (auto &c : t->channel) {
        if (!c.ocr_addr)
            continue;
        avr_register_io_write(avr, c.ocr_addr, ocrWrite, t);
        if (c.ocrh_addr && t->has_temp)
            avr_register_io_write(avr, c.ocrh_addr, highWrite, t);
    }
    avr_register_io_write(avr, t->tcnt_addr, tcntWrite, t);
    avr_register_io_read(avr, t->tcnt_addr, tcntRead, t);
    avr_irq_register_notify(&t->io.irq[TIMER_IRQ_IN_ICP], icpChanged, t);
    avr_irq_register_notify(&t->io.irq[TIMER_IRQ_IN_ACO], acoChanged, t);
    if (t->icnc_bit.reg && t->name == '1')
        avr_irq_register_notify(avr_iomem_getirq(avr, 0x50, nullptr, 2), acicChanged, t);
    uint8_t mask = 0;
    if (avr_ioport_unit_t *p = t->t_pin.reg ? avr_ioport_getpin(avr, t->t_pin, &mask) : nullptr)
        avr_irq_register_notify(&p->io.irq[t->t_pin.bit], tPinChanged, t);
    if (avr_ioport_unit_t *p = t->tosc_pin.reg ? avr_ioport_getpin(avr, t->tosc_pin, &mask) : nullptr)
        avr_irq_register_notify(&p->io.irq[t->tosc_pin.bit], toscChanged, t);
    if (avr_ioport_unit_t *p = t->icp_pin.reg ? avr_ioport_getpin(avr, t->icp_pin, &mask) : nullptr)
        avr_connect_irq(&p->io.irq[t->icp_pin.bit], &t->io.irq[TIMER_IRQ_IN_ICP]);
    if (t->icr_addr) {
        avr_register_io_write(avr, t->icr_addr, icrWrite, t);
        if (t->has_temp)
            avr_register_io_read(avr, t->icr_addr, icrRead, t);
    }
    if (t->has_temp) {
        if (t->tcnth_addr) {
            avr_register_io_write(avr, t->tcnth_addr, highWrite, t);
            avr_register_io_read(avr, t->tcnth_addr, tcntHighRead, t);
        }
        if (t->icrh_addr) {
            avr_register_io_write(avr, t->icrh_addr, highWrite, t);
            avr_register_io_read(avr, t->icrh_addr, tcntHighRead, t);
        }
    }
}

} // namespace studio::arduino
