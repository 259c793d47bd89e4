// Timer/counter peripheral (the core's cycle timers are avr_cycle_timers.cpp):
// set-up of its registers, vectors, IRQs and pins, reset, the control requests
// (clock source, power, sleep, prescaler) and the clock gate.
#include "sim/avr_timer_internal.h"

#include "sim/avr_ioport.h"

#include <algorithm>
#include <cmath>

namespace studio::arduino {

namespace timer_detail {

namespace {

const char *timerIrqNames[TIMER_IRQ_COUNT] = {"8>pwm0", "8>pwm1", "8>pwm2", "<icp",
                                              ">compa", ">compb", ">compc", "<aco"};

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
    cancelPeriodTimers(t);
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
    selectMode(t, 0);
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
        cancelPeriodTimers(t);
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

int setEdgeHook(avr_timer_unit_t *t, void *param)
{
    if (!param)
        return -1;
    t->edge = *static_cast<avr_edge_hook_t *>(param);
    return 0;
}

int setExtClock(avr_timer_unit_t *t, void *param)
{
    if (!param || (!t->as2_bit.reg && !t->t_pin.reg))
        return -1;
    const float hz = *static_cast<const float *>(param);
    // the asynchronous clock may run at a quarter of the CPU clock, Tn at half
    const uint32_t limit = uint32_t(cpuHz(t->io.avr)) >> (t->as2_bit.reg ? 2 : 1);
    if (!std::isfinite(hz) || hz < 0 || double(hz) > double(limit))
        return -1;
    changeClock(t, [&] { t->ext_clock_hz = hz; });
    return 0;
}

int setVirtualClock(avr_timer_unit_t *t, void *param)
{
    if (!param)
        return -1;
    const uint8_t on = *static_cast<const uint8_t *>(param) ? 1 : 0;
    uint8_t mask = 0;
    if (!on && (!t->t_pin.reg || !avr_ioport_getpin(t->io.avr, t->t_pin, &mask)))
        return -1; // no pin to count
    changeClock(t, [&] { t->synth_clock = on; });
    return 0;
}

// PRR changed: a timer whose power bit is set stops.
void powerChanged(avr_timer_unit_t *t)
{
    avr_t *avr = t->io.avr;
    // timer 2 keeps running from its asynchronous clock
    const bool async = t->as2_bit.reg && avr_regbit_get(avr, t->as2_bit);
    avr_timer_clock_gate(t, 2, !async && avr_regbit_get(avr, t->power_bit));
}

// The core went to sleep (arg[0] set, arg[1] the sleep mode) or woke.
void sleepChanged(avr_timer_unit_t *t, const int32_t *arg)
{
    avr_t *avr = t->io.avr;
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
}

// div: the old and the new CPU clock dividers.
void cpuDividerChanged(avr_timer_unit_t *t, const uint16_t *div)
{
    if (div[0] && div[1] && asyncActive(t) && !asyncPinClock(t))
        clockRatioChanged(t, double(div[0]) / double(div[1]));
}

// The asynchronous prescaler resets at the next crystal edge.
void asyncPrescalerReset(avr_timer_unit_t *t)
{
    asyncSync(t);
    t->psrasy_due = uint64_t(t->async_count + 1e-9) + 1;
    asyncPlan(t);
}

// GTCCR's TSM and PSRSYNC/PSRASY hold the prescaler.
void prescalerHoldChanged(avr_timer_unit_t *t)
{
    const uint8_t gtccr = t->io.avr->data[0x43];
    const bool hold = (gtccr & 0x80) && (gtccr & (t->as2_bit.reg ? 0x02 : 0x01));
    avr_timer_clock_gate(t, 4, hold);
}

int timerIoctl(avr_io_t *io, uint32_t ctl, void *param)
{
    auto *t = reinterpret_cast<avr_timer_unit_t *>(io);
    if (ctl == AVR_IOCTL_DEF('t', 'm', 'e', t->name))
        return setEdgeHook(t, param);
    if (ctl == AVR_IOCTL_TIMER_SET_EXT_CLOCK(t->name))
        return setExtClock(t, param);
    if (ctl == AVR_IOCTL_TIMER_SET_VIRTUAL_CLOCK(t->name))
        return setVirtualClock(t, param);
    if (ctl == AVR_IOCTL_DEF('p', 'r', 'r', 'g') && t->power_bit.reg) {
        powerChanged(t);
    } else if (ctl == AVR_IOCTL_DEF('s', 'l', 'p', 'g') && param) {
        sleepChanged(t, static_cast<const int32_t *>(param));
    } else if (ctl == AVR_IOCTL_DEF('t', 'm', 'c', t->name) && param) {
        cpuDividerChanged(t, static_cast<const uint16_t *>(param));
        return 0;
    } else if (ctl == AVR_IOCTL_DEF('t', 'm', 'p', 'a') && asyncActive(t)) {
        asyncPrescalerReset(t);
    } else if (ctl == AVR_IOCTL_DEF('t', 'm', 's', 'y')) {
        prescalerHoldChanged(t);
    }
    return -1;
}

// The module, its vectors, flag register and IRQs.
void registerUnit(avr_t *avr, avr_timer_unit_t *t)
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
}

// The control registers (WGM, CS, COM bits and ASSR), each once; with TOSC1,
// the reads of the registers behind the asynchronous update.
void registerControlHandlers(avr_t *avr, avr_timer_unit_t *t)
{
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
}

// OCRnx and TCNTn.
void registerCountHandlers(avr_t *avr, avr_timer_unit_t *t)
{
    for (auto &c : t->channel) {
        if (!c.ocr_addr)
            continue;
        avr_register_io_write(avr, c.ocr_addr, ocrWrite, t);
        if (c.ocrh_addr && t->has_temp)
            avr_register_io_write(avr, c.ocrh_addr, highWrite, t);
    }
    avr_register_io_write(avr, t->tcnt_addr, tcntWrite, t);
    avr_register_io_read(avr, t->tcnt_addr, tcntRead, t);
}

// The capture sources (ICP, comparator, ACIC) and the Tn and TOSC1 pins.
void connectInputs(avr_t *avr, avr_timer_unit_t *t)
{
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
}

// ICRn and the high bytes of a 16-bit timer, read and written through TEMP.
void registerCaptureHandlers(avr_t *avr, avr_timer_unit_t *t)
{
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

} // namespace

} // namespace timer_detail

using namespace timer_detail;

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
    registerUnit(avr, t);
    registerControlHandlers(avr, t);
    registerCountHandlers(avr, t);
    connectInputs(avr, t);
    registerCaptureHandlers(avr, t);
}

} // namespace studio::arduino
