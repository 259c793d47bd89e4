// Shared by the timer/counter's own files (avr_timer*.cpp), not by other
// modules: register helpers and the steps one file calls in another.
#pragma once

#include "sim/avr_timer.h"

namespace studio::arduino::timer_detail {

// Decodes the timer's register bits and declares the calls between its counting engines, all of
// which work on one avr_timer_unit_t. Register handlers store a write and then start or adjust an
// engine. computeCount and counterSet pick the engine by state: dual_active first, then pin_clock,
// otherwise the single-slope period. Output levels from every engine pass through emitLevel.
inline uint8_t wgmOf(avr_timer_unit_t *t)
{
    avr_t *avr = t->io.avr;
    // Entry i supplies bit i wherever it sits in the registers: entries 1 and 3 set give 2 + 8 =
    // 10, an index into mode_table.
    uint8_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint8_t(avr_regbit_get(avr, t->wgm[i]) << i);
    return v;
}

inline uint8_t csOf(avr_timer_unit_t *t)
{
    avr_t *avr = t->io.avr;
    uint8_t v = 0;
    for (int i = 0; i < 3; ++i)
        v |= uint8_t(avr_regbit_get(avr, t->cs[i]) << i);
    return v;
}

// A hi of 0 means there is no high byte. It reads the data array directly, so no read handler runs
// and temp is untouched.
inline uint16_t read16(avr_t *avr, uint16_t lo, uint16_t hi)
{
    return uint16_t(avr->data[lo] | (hi ? avr->data[hi] << 8 : 0));
}

// Tells which kind of mode is selected; dual_active tells whether the dual-slope engine is in
// charge. The two differ while controlWrite switches over.
inline bool dualSlope(const avr_timer_mode_t &m)
{
    return m.kind == avr_timer_wgm_phase_pwm || m.kind == avr_timer_wgm_phase_fc_pwm;
}

inline double cpuHz(avr_t *avr)
{
    // An unset frequency falls back to 16 MHz, so countRate never scales by zero: a 32768 Hz clock
    // with divider 1 gives about 488.28 cycles per count.
    return double(avr->frequency_hz ? avr->frequency_hz : 16000000);
}

// ---------------------------------------------------------------- compare outputs
void refreshOverride(avr_timer_unit_t *t, int ch);
// Raises the compare IRQ even if the level is unchanged; the edge hook needs a real change on an
// output pin.
void emitLevel(avr_timer_unit_t *t, int ch, uint8_t level, uint64_t cycle);
void compareAction(avr_timer_unit_t *t, int ch, uint64_t when);

// ---------------------------------------------------------------- single slope
extern const avr_cycle_timer_t compTimers[3];
avr_cycle_count_t tov(avr_t *avr, avr_cycle_count_t when, void *param);
// Cancels the overflow and compare-match timers of the period.
void cancelPeriodTimers(avr_timer_unit_t *t);
double countRate(avr_timer_unit_t *t);
// With restart false a running period keeps its start; if its new end has already passed, the
// overflow comes one cycle later.
void configure(avr_timer_unit_t *t, bool restart);
uint16_t computeCount(avr_timer_unit_t *t);
// position is in CPU cycles, not counts, and must stay below period_cycles because it is
// subtracted unsigned.
void seekPosition(avr_timer_unit_t *t, uint64_t position);
void counterSet(avr_timer_unit_t *t, uint16_t value);
void stopClock(avr_timer_unit_t *t);

// ---------------------------------------------------------------- dual slope
avr_cycle_count_t dualTick(avr_t *avr, avr_cycle_count_t when, void *param);
void dualPlan(avr_timer_unit_t *t);
uint16_t dualCount(avr_timer_unit_t *t);
void dualEndpoints(avr_timer_unit_t *t);
void dualStep(avr_timer_unit_t *t, uint32_t n, uint64_t when);
void dualCatchUp(avr_timer_unit_t *t);
void dualSetCount(avr_timer_unit_t *t, uint16_t value);
void dualEnter(avr_timer_unit_t *t, uint16_t count, bool wasDual);
void dualLeave(avr_timer_unit_t *t);

// ---------------------------------------------------------------- pin clock
uint16_t singleTop(avr_timer_unit_t *t);
void configurePinClock(avr_timer_unit_t *t, uint16_t count);
void pinCount(avr_timer_unit_t *t);
void tPinChanged(avr_irq_t *irq, uint32_t value, void *param);

// ---------------------------------------------------------------- input capture
void captureInput(avr_timer_unit_t *t, uint8_t level);
avr_cycle_count_t captureSample(avr_t *avr, avr_cycle_count_t when, void *param);
void icpChanged(avr_irq_t *, uint32_t value, void *param);
void acoChanged(avr_irq_t *, uint32_t value, void *param);
void acicChanged(avr_irq_t *, uint32_t value, void *param);

// ---------------------------------------------------------------- asynchronous timer 2
bool asyncActive(avr_timer_unit_t *t);
bool asyncPinClock(avr_timer_unit_t *t);
void asyncSync(avr_timer_unit_t *t);
void asyncPlan(avr_timer_unit_t *t);
void toscChanged(avr_irq_t *irq, uint32_t value, void *param);
// On true the calling handler returns at once and does not store the value itself.
bool asyncDefer(avr_timer_unit_t *t, uint16_t addr, uint8_t v);
void asyncClear(avr_timer_unit_t *t);
uint8_t asyncRead(avr_t *avr, uint16_t addr, void *param);
void assrWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param);

// ---------------------------------------------------------------- register handlers
// Takes the waveform mode wgm from the mode table.
void selectMode(avr_timer_unit_t *t, uint8_t wgm);
void controlWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param);
uint8_t tcntRead(avr_t *avr, uint16_t addr, void *param);
uint8_t tcntHighRead(avr_t *avr, uint16_t addr, void *param);
void tcntWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param);
void highWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param);
void ocrWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param);
void icrWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param);
uint8_t icrRead(avr_t *avr, uint16_t addr, void *param);

} // namespace studio::arduino::timer_detail
