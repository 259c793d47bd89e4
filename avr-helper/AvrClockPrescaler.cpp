/*
 * Models the timed write sequence of CLKPR and keeps source time continuous when the divider
 * changes. A value of 0x80 opens a short window, and a following write with bit 7 clear only
 * records a pending shift. The request loop calls applyPending once avr_run returns, and
 * applyDivider then rebases the cycle count and passes the new divider on to the other modules.
 */
#include "AvrClockPrescaler.h"

#include "sim/avr_flash.h"

#include <algorithm>

namespace studio::arduino {

namespace {
constexpr uint16_t CLKPR = 0x61;

AvrClockPrescaler *fromIo(avr_io_t *io)
{
    // io is the first member of the prescaler record
    return reinterpret_cast<AvrClockPrescaler *>(reinterpret_cast<char *>(io) - offsetof(AvrClockPrescaler, io));
}
} // namespace

AvrClockPrescaler::AvrClockPrescaler(avr_t *c, uint64_t frequency, int rShift)
    : core(c)
    , baseFrequency(frequency)
    , resetShift(rShift)
{
    io.kind = "clock-prescaler";
    io.reset = reset;
    avr_register_io(core, &io);
    avr_register_io_write(core, CLKPR, write, this);
    applyDivider(resetShift);
    pendingShift = -1;
    avr_core_watch_write(core, CLKPR, uint8_t(resetShift));
}

void AvrClockPrescaler::applyPending()
{
    if (pendingShift >= 0) {
        int s = pendingShift;
        pendingShift = -1;
        applyDivider(s);
    }
}

void AvrClockPrescaler::applyDivider(int newShift)
{
    // Read the source time while the old shift still holds: 800 CPU cycles at shift 3 are 6400
    // source cycles, but would count as 800 once shift is 0.
    baseCycles = sourceCycles();
    cpuCycleAtChange = core->cycle;
    const int old = shift;
    shift = newShift;
    // The lower bound keeps the frequency non-zero: 100 Hz shifted by 8 would give 0.
    core->frequency_hz = uint32_t(std::max<uint64_t>(1, baseFrequency >> newShift));
    avr_flash_set_clock(core, uint32_t(baseFrequency), uint16_t(1 << newShift));
    if (newShift != old) {
        struct
        {
            uint32_t frequency;
            uint16_t divider;
        } ee{uint32_t(baseFrequency), uint16_t(1 << newShift)};
        avr_ioctl(core, AVR_IOCTL_DEF('e', 'e', 'c', 'l'), &ee);
        uint16_t dividers[2] = {uint16_t(1 << old), uint16_t(1 << newShift)};
        avr_ioctl(core, AVR_IOCTL_DEF('w', 'd', 't', 'c'), dividers);
        avr_ioctl(core, AVR_IOCTL_DEF('t', 'm', 'c', '2'), dividers);
    }
}

void AvrClockPrescaler::write(avr_t *core, uint16_t address, uint8_t value, void *param)
{
    auto *p = static_cast<AvrClockPrescaler *>(param);
    const uint8_t r = core->data[address];
    if (value == 0x80) {
        // Repeating 0x80 inside an open window neither restarts nor lengthens it.
        if (r & 0x80)
            return;
        avr_core_watch_write(core, address, uint8_t(p->shift | 0x80));
        avr_cycle_timer_register(core, 4, expire, p);
        return;
    }
    if (!(value & 0x80) && (r & 0x80)) {
        avr_cycle_timer_cancel(core, expire, p);
        const int n = value & 0x0F;
        if (n <= 8) {
            p->pendingShift = n;
            avr_core_watch_write(core, address, uint8_t(n));
        } else {
            avr_core_watch_write(core, address, uint8_t(p->shift));
        }
        // Ends the current burst, so that few instructions run at the old divider before the loop
        // applies the pending shift.
        core->burst_budget = 0;
        core->burst_limit = 1;
    }
}

avr_cycle_count_t AvrClockPrescaler::expire(avr_t *core, avr_cycle_count_t, void *)
{
    avr_core_watch_write(core, CLKPR, core->data[CLKPR] & 0x0F);
    // Returning 0 keeps the timer from being scheduled again.
    return 0;
}

void AvrClockPrescaler::reset(avr_io_t *io)
{
    AvrClockPrescaler *p = fromIo(io)->owner;
    p->applyDivider(p->resetShift);
    p->pendingShift = -1;
    avr_core_watch_write(p->core, CLKPR, uint8_t(p->resetShift));
}

} // namespace studio::arduino
