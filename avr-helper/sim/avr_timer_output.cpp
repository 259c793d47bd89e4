// Timer/counter compare outputs: the OCnx pin override and the levels a
// compare match drives.
#include "sim/avr_timer_internal.h"

#include "sim/avr_ioport.h"

namespace studio::arduino {

namespace timer_detail {

namespace {

int overrideSlot(avr_timer_unit_t *t, int ch)
{
    return (t->name == '1' && ch == 2) ? 0 : 1;
}

} // namespace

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

} // namespace timer_detail

} // namespace studio::arduino
