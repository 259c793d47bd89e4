// Timer/counter register handlers: control (clock select, waveform mode,
// compare output mode), TCNTn, OCRnx, ICRn and the 16-bit temporary register.
#include "sim/avr_timer_internal.h"

namespace studio::arduino {

namespace timer_detail {

namespace {

// The bits that pick the clock and the counting: CS, WGM and AS2.
struct ClockBits
{
    uint8_t cs = 0, wgm = 0, as2 = 0;
};

ClockBits clockBitsOf(avr_timer_unit_t *t)
{
    avr_t *avr = t->io.avr;
    // A timer without an AS2 bit reports 0, so that field never signals a change.
    return {csOf(t), wgmOf(t), uint8_t(t->as2_bit.reg ? avr_regbit_get(avr, t->as2_bit) : 0)};
}

// Only COM bits changed: the pin overrides follow, and a dual-slope timer's
// constant outputs.
void outputModeChanged(avr_timer_unit_t *t, uint16_t addr)
{
    for (int ch = 0; ch < 3; ++ch)
        if (t->channel[ch].com.reg == addr)
            refreshOverride(t, ch);
    // The new COM bits may select a constant level that no later match would drive.
    if (t->dual_active)
        dualEndpoints(t);
}

// The divider and the pin clock of clock select cs.
void selectClock(avr_timer_unit_t *t, uint8_t cs)
{
    t->pin_clock = 0;
    t->divider = 0;
    if (cs) {
        // The low five bits are a shift: an entry of 6 divides by 64.
        t->divider = 1u << (t->cs_div[cs] & 0x1F);
        if (t->cs_div[cs] == 128) {
            // The entry 128 stands for the Tn pin. Without such a pin the divider is 0 and nothing
            // counts; with synth_clock the divider is 1 and pin_clock stays 0, so the count runs
            // on a computed rate instead of edges.
            t->divider = t->t_pin.reg ? 1 : 0;
            t->pin_clock = t->t_pin.reg && !t->synth_clock ? cs : 0;
        } else if (asyncPinClock(t)) {
            // Differs from 6 and 7, so tPinChanged ignores edges on Tn.
            t->pin_clock = 8;
        }
    }
}

// Counted per pin edge; the count lives in pin_count.
void startPinClock(avr_timer_unit_t *t, uint16_t count)
{
    t->period_cycles = 0;
    cancelPeriodTimers(t);
    configurePinClock(t, count);
    for (int ch = 0; ch < 3; ++ch)
        refreshOverride(t, ch);
}

// Counted on a clock: a new period, resuming from count where TCNTn keeps it.
void startClock(avr_timer_unit_t *t, uint16_t count, bool wasDual)
{
    t->started = false;
    configure(t, true);
    // Comes after configure because counterSet needs the new period. An 8-bit timer without a TOSC
    // pin starts from 0 unless it was counting dual slope.
    if (count && (t->has_temp || wasDual || t->tosc_pin.reg))
        counterSet(t, count);
    for (int ch = 0; ch < 3; ++ch)
        refreshOverride(t, ch);
}

// No clock: a 16-bit timer keeps its count in TCNTn.
void haltClock(avr_timer_unit_t *t, uint16_t count)
{
    avr_t *avr = t->io.avr;
    if (t->has_temp) {
        avr_core_watch_write(avr, t->tcnt_addr, uint8_t(count));
        if (t->tcnth_addr)
            avr_core_watch_write(avr, t->tcnth_addr, uint8_t(count >> 8));
    }
    // The count was saved first, since stopClock clears the period it is derived from.
    stopClock(t);
}

} // namespace

void selectMode(avr_timer_unit_t *t, uint8_t wgm)
{
    t->mode = t->mode_table[wgm];
    t->mode_kind = t->mode.kind;
    // A size of 8 gives 255; a size of 0 gives 0, meaning the mode has no fixed maximum.
    t->mode_max = t->mode.size ? (1u << t->mode.size) - 1 : 0;
}

void controlWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    auto *t = static_cast<avr_timer_unit_t *>(param);
    if (asyncDefer(t, addr, v))
        return;
    // Gate value 4 freezes the count but still accepts register writes; under other gate values
    // the write is dropped.
    const bool holdOnly = t->gate == 4;
    if (t->gate && !holdOnly)
        return;
    const ClockBits old = clockBitsOf(t);
    // Taken before the store and before the clock and mode change, because the count is worked out
    // from the old settings.
    const uint16_t count = avr_timer_count(t);
    avr_core_watch_write(avr, addr, v);
    const ClockBits now = clockBitsOf(t);
    // Leaving the clock alone here lets a program change COM bits without disturbing the running
    // period.
    if (now.cs == old.cs && now.wgm == old.wgm && now.as2 == old.as2) {
        outputModeChanged(t, addr);
        return;
    }
    const bool wasDual = t->dual_active;
    selectClock(t, now.cs);
    selectMode(t, now.wgm);
    if (dualSlope(t->mode)) {
        // Direction and buffers survive only a change of clock; another waveform mode starts
        // afresh from count.
        dualEnter(t, count, wasDual && now.wgm == old.wgm);
        return;
    }
    if (wasDual)
        dualLeave(t);
    // Tested before the clock select, which is nonzero for a pin clock too.
    if (t->pin_clock)
        startPinClock(t, count);
    else if (now.cs)
        startClock(t, count, wasDual);
    else
        haltClock(t, count);
}

uint8_t tcntRead(avr_t *avr, uint16_t addr, void *param)
{
    auto *t = static_cast<avr_timer_unit_t *>(param);
    const uint16_t count = avr_timer_count(t);
    avr_core_watch_write(avr, t->tcnt_addr, uint8_t(count));
    if (t->tcnth_addr)
        avr_core_watch_write(avr, t->tcnth_addr, uint8_t(count >> 8));
    // Reading the low byte latches the high one, so the pair belongs to one moment: at 0x01FF the
    // later high read gives 0x01 even if the count has moved on to 0x0200.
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
    // The high byte waits in temp until the low byte is written, so the counter takes both at
    // once.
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
    // One temp serves TCNTn, OCRnx and ICRn. Another high write, or a low read of TCNTn or ICRn,
    // replaces it before the low write uses it.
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
    // Lets fast PWM skip planning when the same value is written again.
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
        // Channel 0 is left out when OCRnA is TOP, as it then sets the period and not a duty
        // value.
        for (int i = t->mode.top == avr_timer_top_ocra ? 1 : 0; i < 3; ++i)
            if (t->channel[i].ocr_addr)
                avr_raise_irq(&t->io.irq[TIMER_IRQ_OUT_PWM0 + i],
                              read16(avr, t->channel[i].ocr_addr, t->channel[i].ocrh_addr));
        break;
    default: configure(t, false); break;
    }
}

void icrWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    auto *t = static_cast<avr_timer_unit_t *>(param);
    // Judged from the WGM bits in the registers: ICRn accepts a write only in modes that use it as
    // TOP.
    if ((t->gate && t->gate != 4) || t->mode_table[wgmOf(t)].top != avr_timer_top_icr)
        return;
    if (t->has_temp && t->icrh_addr)
        avr_core_watch_write(avr, t->icrh_addr, t->temp);
    avr_core_watch_write(avr, addr, v);
    if (t->dual_active) {
        // The elapsed counts must be settled under the old TOP, as the distance to the next event
        // depends on it. Constant outputs and the plan then follow the new one.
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
    // Read before configure replaces TOP and the period. A new TOP below the count restarts the
    // period: with count 500 and ICRn 300 counting begins again at 0, while ICRn 800 lets it run
    // on.
    const uint16_t count = avr_timer_count(t);
    configure(t, read16(avr, t->icr_addr, t->icrh_addr) < count);
}

uint8_t icrRead(avr_t *avr, uint16_t addr, void *param)
{
    auto *t = static_cast<avr_timer_unit_t *>(param);
    // As with TCNTn, the low read latches the high byte, but into the temp that pending high
    // writes also use.
    if (t->has_temp && t->icrh_addr)
        t->temp = avr->data[t->icrh_addr];
    return avr->data[addr];
}

} // namespace timer_detail

} // namespace studio::arduino
