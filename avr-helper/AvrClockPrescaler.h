// CLKPR model and the helper's clock of record: converts CPU cycles into
// cycles of the undivided clock source.
#pragma once

#include "sim/avr_core.h"

#include <algorithm>

namespace studio::arduino {

class AvrClockPrescaler
{
public:
    AvrClockPrescaler(avr_t *core, uint64_t baseFrequency, int resetShift);

    uint64_t sourceCycles() const { return sourceCycleAt(core->cycle); }
    // Source cycle that corresponds to a CPU cycle of the current divider period.
    uint64_t sourceCycleAt(uint64_t cpuCycle) const
    {
        return baseCycles + ((std::max(cpuCycle, cpuCycleAtChange) - cpuCycleAtChange) << shift);
    }
    int divider() const { return 1 << shift; }
    bool changePending() const { return pendingShift >= 0; }
    void applyPending();
    void applyDivider(int newShift);

    static void write(avr_t *core, uint16_t address, uint8_t value, void *prescaler);
    static avr_cycle_count_t expire(avr_t *core, avr_cycle_count_t when, void *prescaler);
    static void reset(avr_io_t *io);

    // Module header first, so the reset hook reaches the object.
    avr_io_t io;
    AvrClockPrescaler *owner = this;
    avr_t *core = nullptr;
    uint64_t baseFrequency = 0;
    uint64_t baseCycles = 0;
    uint64_t cpuCycleAtChange = 0;
    int shift = 0;
    int resetShift = 0;
    int pendingShift = -1;
};

} // namespace studio::arduino
