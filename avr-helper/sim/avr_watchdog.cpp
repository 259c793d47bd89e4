/*
 * Models the watchdog as a single cycle timer that ends in an interrupt or a reset. Register
 * writes pass through wdtcsrWrite, which applies the timed change sequence and lets reevaluate
 * start, restart or cancel the timer; the reset ioctl restarts it while enabled. On a reset
 * timeout, timeoutTimer swaps the core's run hook for resetStep, and watchdogReset later puts the
 * saved hook back. The reset_pending field tells that path from other resets.
 */
#include "sim/avr_watchdog.h"

namespace studio::arduino {

namespace {

uint8_t prescaler(avr_t *avr, avr_watchdog_unit_t *w)
{
    uint8_t p = 0;
    for (int i = 0; i < 4; ++i)
        p = uint8_t(p | (avr_regbit_get(avr, w->wdp[i]) << i));
    return p;
}

avr_cycle_count_t timeoutFor(avr_t *avr, uint8_t p)
{
    // There are 2048 << p ticks of a 128 kHz clock, converted to CPU cycles and rounded up; 1024 *
    // 125 is 128000. With p 0 at 16 MHz this gives 256000 cycles, or 16 ms.
    return ((uint64_t(2048) << p) * avr->frequency_hz + 127999) / 1024 / 125;
}

bool enabled(avr_t *avr, avr_watchdog_unit_t *w)
{
    return avr_regbit_get(avr, w->wde) || avr_regbit_get(avr, w->vector.enable);
}

// Fuse bits read 0 when programmed, hence the negation. Other signatures answer false whatever
// their fuses hold.
bool wdtonProgrammed(avr_t *avr)
{
    return avr->signature[0] == 0x1E && avr->signature[1] == 0x95 && avr->signature[2] == 0x0F
           && !(avr->fuses[1] & 0x10);
}

void resetStep(avr_t *avr)
{
    avr_reset(avr); // the watchdog's reset entry restores the run step
}

avr_cycle_count_t timeoutTimer(avr_t *avr, avr_cycle_count_t when, void *param)
{
    auto *w = static_cast<avr_watchdog_unit_t *>(param);
    // The interrupt takes precedence when both modes are on. interruptTaken then clears its enable
    // bit, so the following timeout takes the reset branch.
    if (avr_regbit_get(avr, w->vector.enable)) {
        AVR_LOG(avr, LOG_TRACE, "WATCHDOG: timer fired.\n");
        avr_raise_interrupt(avr, &w->vector);
        return when + w->timeout_cycles;
    }
    if (avr_regbit_get(avr, w->wde)) {
        AVR_LOG(avr, LOG_TRACE, "WATCHDOG: timer fired without interrupt. Resetting\n");
        w->reset_pending = 1;
        w->saved_run = avr->run_hook;
        // The reset is left to the next run step instead of happening inside this timer callback.
        avr->run_hook = resetStep;
    }
    return 0;
}

// Takes the state from before the write, since the registers already hold the new one. If neither
// the prescaler nor the enabled state changed, the running count is left alone, so rewriting the
// same setting does not extend the timeout.
void reevaluate(avr_watchdog_unit_t *w, uint8_t oldPrescaler, bool wasEnabled)
{
    avr_t *avr = w->io.avr;
    const uint8_t p = prescaler(avr, w);
    w->timeout_cycles = timeoutFor(avr, p);
    const bool now = enabled(avr, w);
    if (p == oldPrescaler && now == wasEnabled)
        return;
    if (now) {
        const char *what = !wasEnabled ? (p == oldPrescaler ? "enabled" : "enabled and set") : "reset";
        AVR_LOG(avr, LOG_TRACE, "WATCHDOG: %s to %d cycles @ 128kz (* %d) = %d CPU cycles.\n", what, int(2048 << p),
                int(1 << p), int(w->timeout_cycles));
        avr_cycle_timer_register(avr, w->timeout_cycles, timeoutTimer, w);
    } else if (wasEnabled) {
        AVR_LOG(avr, LOG_TRACE, "WATCHDOG: disabled\n");
        avr_cycle_timer_cancel(avr, timeoutTimer, w);
    }
}

avr_cycle_count_t wdceClear(avr_t *avr, avr_cycle_count_t, void *param)
{
    avr_regbit_clear(avr, static_cast<avr_watchdog_unit_t *>(param)->wdce);
    return 0;
}

void wdtcsrWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    auto *w = static_cast<avr_watchdog_unit_t *>(param);
    const bool wasEnabled = enabled(avr, w);
    const bool armed = avr_regbit_get(avr, w->wdce);
    const uint8_t oldP = prescaler(avr, w);
    const uint8_t wdif = uint8_t(1 << w->vector.raised.bit), wdie = uint8_t(1 << w->vector.enable.bit);
    const uint8_t wdce = uint8_t(1 << w->wdce.bit), wde = uint8_t(1 << w->wde.bit);
    if (v & wdif) {
        // Clearing the flag by software also lowers the pending line; this mark stops
        // interruptTaken from treating it as a served interrupt.
        w->clearing = 1;
        avr_clear_interrupt(avr, &w->vector);
        w->clearing = 0;
    }
    if (wdtonProgrammed(avr))
        v = uint8_t((v | wde) & ~wdie);
    // Read after the clearing above, so the stored flag comes from the register and never from the
    // written value.
    const uint8_t flag = uint8_t(avr->data[addr] & wdif);
    if (armed) {
        uint8_t nv = uint8_t((v & ~wdif) | flag);
        // While the watchdog reset flag is set, WDE cannot be turned off, even inside the change
        // window.
        if (avr_regbit_get(avr, w->wdrf))
            nv |= wde;
        avr->data[addr] = nv;
        avr_cycle_timer_cancel(avr, wdceClear, w);
        reevaluate(w, oldP, wasEnabled);
        return;
    }
    // Writing both bits together only opens a window of 4 cycles; the other bits of this write are
    // ignored.
    if ((v & wdce) && (v & wde)) {
        avr->data[addr] |= wdce;
        avr_cycle_timer_register(avr, 4, wdceClear, w);
        return;
    }
    // Outside the window WDE can be set but not cleared, the interrupt enable follows the written
    // value, and the prescaler stays as it was.
    uint8_t nv = avr->data[addr];
    if (v & wde)
        nv |= wde;
    nv = uint8_t((nv & ~wdie) | (v & wdie));
    avr->data[addr] = nv;
    reevaluate(w, oldP, wasEnabled);
}

void interruptTaken(avr_irq_t *, uint32_t value, void *param)
{
    auto *w = static_cast<avr_watchdog_unit_t *>(param);
    avr_t *avr = w->io.avr;
    // interrupt-then-reset: the interrupt entry clears WDIE, the next timeout resets
    if (!value && !w->clearing && avr_regbit_get(avr, w->vector.raised) && avr_regbit_get(avr, w->wde))
        avr_regbit_clear(avr, w->vector.enable);
}

void watchdogReset(avr_io_t *io)
{
    auto *w = reinterpret_cast<avr_watchdog_unit_t *>(io);
    avr_t *avr = io->avr;
    if (w->reset_pending) {
        w->reset_pending = 0;
        if (w->saved_run)
            avr->run_hook = w->saved_run;
        w->saved_run = nullptr;
        avr_regbit_set(avr, w->wdrf);
    }
    // After a watchdog reset, or with the fuse programmed, the watchdog starts running at once
    // with the shortest timeout.
    if (avr_regbit_get(avr, w->wdrf) || wdtonProgrammed(avr)) {
        avr_regbit_set(avr, w->wde);
        for (const auto &b : w->wdp)
            avr_regbit_clear(avr, b);
        w->timeout_cycles = timeoutFor(avr, 0);
        avr_cycle_timer_register(avr, w->timeout_cycles, timeoutTimer, w);
    }
    avr_irq_register_notify(&w->vector.irq[AVR_INT_IRQ_PENDING], interruptTaken, w);
}

int watchdogIoctl(avr_io_t *io, uint32_t ctl, void *param)
{
    auto *w = reinterpret_cast<avr_watchdog_unit_t *>(io);
    avr_t *avr = io->avr;
    if (ctl == AVR_IOCTL_WATCHDOG_RESET) {
        if (enabled(avr, w))
            avr_cycle_timer_register(avr, w->timeout_cycles, timeoutTimer, w);
        return 0;
    }
    if (ctl == AVR_IOCTL_WATCHDOG_CLOCK) {
        const auto *f = static_cast<const uint16_t *>(param);
        if (!f || !f[0] || !f[1])
            return -1;
        // Uses the core's current frequency, so that has to be updated before this call.
        w->timeout_cycles = timeoutFor(avr, prescaler(avr, w));
        const avr_cycle_count_t r = avr_cycle_timer_status(avr, timeoutTimer, w);
        // Scales the remaining cycles by f[0] / f[1], rounding up. A status of 0 means no timer,
        // so r is taken as the remainder plus 1: r 1001 with 16 and 8 gives 2000.
        if (r)
            avr_cycle_timer_register(avr, (uint64_t(f[0]) * (r - 1) + f[1] - 1) / f[1], timeoutTimer, w);
        return 0;
    }
    return -1;
}

} // namespace

void avr_watchdog_init(avr_t *avr, avr_watchdog_unit_t *w)
{
    w->io.kind = "watchdog";
    w->io.reset = watchdogReset;
    w->io.ioctl = watchdogIoctl;
    avr_register_io(avr, &w->io);
    avr_register_vector(avr, &w->vector);
    // Without a separate register address, the hook goes on the register that holds the interrupt
    // enable bit.
    avr_register_io_write(avr, w->wdtcsr_addr ? w->wdtcsr_addr : w->vector.enable.reg, wdtcsrWrite, w);
    w->reset_pending = 0;
}

} // namespace studio::arduino
