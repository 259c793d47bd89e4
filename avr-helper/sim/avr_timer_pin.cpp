// Timer/counter clocked from its Tn pin: single-slope counting per pin edge.
#include "sim/avr_timer_internal.h"

namespace studio::arduino {

namespace timer_detail {

namespace {

// Counts single-slope modes one pin edge at a time, with the position in pin_count and no cycle
// timers. tPinChanged filters the edges and hands each to dualStep or pinCount. pinCount acts on
// matches with the current count first, then advances it or wraps to 0 with the flags and output
// levels of the new period.
void bottomActions(avr_timer_unit_t *t, uint64_t when)
{
    for (int ch = 0; ch < 3; ++ch) {
        avr_timer_channel_t &c = t->channel[ch];
        // As TOP outside CTC, OCRnA only sets the period and drives no output here.
        if (!c.ocr_addr || (ch == 0 && t->mode.top == avr_timer_top_ocra && t->mode.kind != avr_timer_wgm_ctc))
            continue;
        const uint8_t com = avr_regbit_get(t->io.avr, c.com);
        if (t->mode.kind == avr_timer_wgm_fast_pwm && (com == 2 || com == 3))
            emitLevel(t, ch, com == 2, when);
    }
}

} // namespace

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
    // A count above the new TOP could not meet it on the way up, so it restarts at 0.
    t->pin_count = count > t->top ? 0 : count;
    t->started = true;
}

// One count of a pin-clocked single-slope timer.
void pinCount(avr_timer_unit_t *t)
{
    avr_t *avr = t->io.avr;
    const uint64_t now = avr->cycle;
    // Read again on every edge, so a new OCRnA or ICRn value needs no planning.
    t->top = singleTop(t);
    const uint16_t count = t->pin_count;
    const bool ctc = t->mode.kind == avr_timer_wgm_ctc;
    for (int ch = 0; ch < 3; ++ch) {
        avr_timer_channel_t &c = t->channel[ch];
        if (!c.ocr_addr || (ch == 0 && t->mode.top == avr_timer_top_ocra && !ctc))
            continue;
        // Tests the count before it advances: compare value 3 acts on the edge that leaves 3.
        if (read16(avr, c.ocr_addr, c.ocrh_addr) == count)
            compareAction(t, ch, now);
    }
    if (count < t->top) {
        t->pin_count = uint16_t(count + 1);
        return;
    }
    // The wrap takes an edge of its own, so TOP 9 gives a period of 10 edges.
    t->pin_count = 0;
    if (t->mode.kind == avr_timer_wgm_fast_pwm) {
        if (t->mode.top == avr_timer_top_icr)
            avr_raise_interrupt(avr, &t->capture);
        else if (t->mode.top == avr_timer_top_ocra)
            avr_raise_interrupt(avr, &t->channel[0].vector);
    }
    // CTC overflows only if TOP is the full range of the counter.
    if (!ctc || t->top == (1u << t->mode_table[0].size) - 1) {
        bottomActions(t, now);
        avr_raise_interrupt(avr, &t->overflow);
    }
}

void tPinChanged(avr_irq_t *irq, uint32_t value, void *param)
{
    auto *t = static_cast<avr_timer_unit_t *>(param);
    // irq->value still holds the previous level here, and value is the new one.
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

} // namespace timer_detail

} // namespace studio::arduino
