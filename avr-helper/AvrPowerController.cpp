/*
 * Models supply and reset as a state machine polled against source clock cycles. applyInputs()
 * stores voltages; poll() compares them with thresholds, arms deadlines, resets the core and keeps
 * `held` set until the start-up delay has run. A reset calls back into coreReset(), which writes
 * resetCause to MCUSR and sets coreResetSeen. The controller therefore sets resetCause before its
 * own resets and clears the mark after them, so a mark found by the next poll means that the core
 * reset itself. Once nothing is pending, `settled` lets poll() return early.
 */
#include "AvrPowerController.h"

#include "AvrClockPrescaler.h"
#include "AvrProtocol.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace studio::arduino {

namespace {
constexpr uint16_t MCUSR = 0x54, MCUCR = 0x55, OSCCAL = 0x66;
AvrPowerController *powerOf(avr_t *core);
AvrPowerController *g_power = nullptr; // the one controller of the run, for the core's wake hook

// Source clock cycles, indexed by (cksel & 1) * 4 + sut.
const int crystalStartup[8] = {258, 258, 1024, 1024, 1024, 16384, 16384, 16384};

uint32_t roundMv(double v)
{
    return uint32_t(std::floor(v * 1000.0 + 0.5));
}

AvrPowerController *powerOf(avr_t *)
{
    return g_power;
}
} // namespace

AvrPowerController::AvrPowerController(avr_t *c, AvrClockPrescaler *p, uint64_t f, bool fusesFromImage)
    : core(c)
    , prescaler(p)
    , frequency(f)
{
    g_power = this;
    resetCause = core->data[MCUSR] & 0x0F;
    io.kind = "power-reset";
    io.reset = coreReset;
    avr_register_io(core, &io);
    avr_register_io_write(core, MCUSR, writeStatus, this);
    avr_register_io_write(core, MCUCR, writeControl, this);
    core->bod_control_address = brownOutLevel() > 0 ? MCUCR : 0;
    core->wake_startup = sleepStartup;
    avr_core_watch_write(core, OSCCAL, 0x80);
    if (fusesFromImage) {
        // Begins as a fresh power-on: the core is held, with the cold start-up time still to run.
        resetCause = 1;
        resetCore();
        held = true;
        coldStart = true;
        coreResetSeen = false;
        startupArmed = false;
    }
}

// Clamped to 0..5.5 V, so a ground above VCC gives 0 and not a negative supply.
double AvrPowerController::span() const
{
    return std::min(std::max(vcc - ground, 0.0), 5.5);
}

// 0.0 means that the fuses select no brown-out level.
double AvrPowerController::brownOutLevel() const
{
    switch (core->fuses[2] & 7) {
    case 4: return 4.3;
    case 5: return 2.7;
    case 6: return 1.8;
    default: return 0.0;
    }
}

// Rounded up so that a delay is not cut short: 2.5 us at 16 MHz is 40 cycles.
uint64_t AvrPowerController::microseconds(double us) const
{
    return uint64_t(std::ceil(double(frequency) * us / 1000000.0));
}

void AvrPowerController::resetCore()
{
    avr_reset(core);
}

void AvrPowerController::applyInputs(const QJsonObject &inputs)
{
    applyInputs(AvrInputs::of(inputs));
}

void AvrPowerController::applyInputs(const AvrInputs &inputs)
{
    InputPlaces at;
    for (size_t i = 0; i < at.size(); ++i)
        at[i] = int16_t(inputs.indexOf(kInputNames[i]));
    applyInputs(inputs, at);
}

// `at` holds the index of each name, negative where it is absent; an absent input keeps its
// earlier value.
void AvrPowerController::applyInputs(const AvrInputs &inputs, const InputPlaces &at)
{
    // what a poll reads of the inputs, to tell bit for bit whether it moved
    const double was[5] = {ground, vcc, resetVoltage, avcc, aref};
    const bool given[3] = {resetGiven, avccGiven, arefGiven};
    auto get = [&](size_t name, double *out) {
        if (at[name] < 0)
            return false;
        *out = inputs.value(at[name]);
        return true;
    };
    get(0, &ground);
    // 5V stands in for the supply only where VCC is absent.
    if (!get(1, &vcc))
        get(2, &vcc);
    if (get(3, &resetVoltage))
        resetGiven = true;
    if (get(4, &avcc))
        avccGiven = true;
    if (get(5, &aref))
        arefGiven = true;
    // The order matters, as a missing AVCC follows VCC and a missing AREF follows AVCC: with
    // ground at 0, VCC 5 V and AREF 1.1 V give 5000, 5000 and 1100 mV.
    core->vcc_mv = roundMv(span());
    core->avcc_mv = avccGiven ? roundMv(std::min(std::max(avcc - ground, 0.0), 5.5)) : core->vcc_mv;
    core->aref_mv = arefGiven ? roundMv(std::min(std::max(aref - ground, 0.0), 5.5)) : core->avcc_mv;
    // inputs that leave every value as it was leave a settled controller settled
    if (settled) {
        // The flags count as well as the voltages: a first RESET of 0 V equals the default value,
        // yet from then on it pulls the pin low.
        const double now[5] = {ground, vcc, resetVoltage, avcc, aref};
        settled = std::memcmp(was, now, sizeof was) == 0 && given[0] == resetGiven && given[1] == avccGiven
                  && given[2] == arefGiven;
    }
}

// Low means at or below half the supply, 2.5 V at 5 V. A pin disabled by its fuse, or never given
// a voltage, does not read low.
bool AvrPowerController::resetPinLow() const
{
    return (core->fuses[1] & 0x80) && resetGiven && (resetVoltage - ground) <= 0.5 * span();
}

// True when every test in pollSupplyOnce() that could change a field fails,
// whatever the sleep state (a sleep without brown-out detection matters only
// below the level).
bool AvrPowerController::quiet() const
{
    const double s = span();
    const double level = brownOutLevel();
    if (coreResetSeen || powerOff || !supplyChecked || s <= 1.0)
        return false;
    if (held || bodArmed || resetArmed || startupArmed)
        return false;
    // These limits must match watchBrownOut(). At level 2.7 a brown-out ends from 2.725 V and
    // begins below 2.675 V; in between neither test fires.
    if (brownOut && s >= level + 0.025)
        return false;
    if (level > 0 && s < level - 0.025)
        return false;
    return resetPinLow() == externalReset;
}

bool AvrPowerController::pollSupply()
{
    const bool changed = pollSupplyOnce();
    // Judged after the poll, so that deadlines armed by it keep the following polls running.
    settled = quiet();
    return changed;
}

bool AvrPowerController::pollSupplyOnce()
{
    const uint64_t now = prescaler->sourceCycles();
    bool changed = takeCoreReset();
    // coreReset() goes by this note, not by the core's state, to choose a cold start, so it is
    // taken before the resets below.
    deepSleep = sleepsDeep();
    const double s = span();
    // Hysteresis: power goes off at 1.0 V or less and returns at 1.5 V, so 1.2 V changes nothing.
    // On the first poll anything under 1.5 V counts as off.
    if (powerOff) {
        supplyChecked = true;
        if (s >= 1.5)
            powerOff = false;
        else
            return changed;
    } else if (s <= 1.0 || (!supplyChecked && s < 1.5)) {
        switchOff();
        return true;
    } else {
        supplyChecked = true;
    }
    // Start-up comes last because it waits for the brown-out and pin states that the two calls
    // before it update.
    changed |= watchBrownOut(now, s);
    changed |= watchResetPin(now);
    changed |= watchStartup(now);
    return changed;
}

bool AvrPowerController::takeCoreReset()
{
    if (!coreResetSeen)
        return false;
    coreResetSeen = false;
    held = true;
    resetCause = core->data[MCUSR] & 0x0F;
    startupArmed = false;
    return true;
}

void AvrPowerController::switchOff()
{
    externalReset = brownOut = false;
    bodArmed = resetArmed = false;
    powerOff = true;
    resetCause = 1;
    resetCore();
    held = true;
    coldStart = true;
    coreResetSeen = false;
    startupArmed = false;
    supplyChecked = true;
}

bool AvrPowerController::watchBrownOut(uint64_t now, double s)
{
    bool changed = false;
    const double level = brownOutLevel();
    // A sleep entered with detection switched off ignores low supply until the wake-up has begun.
    const bool sleepsWithoutBod = core->bod_sleep && core->state == cpu_Sleeping && !core->wake_cycle;
    if (level > 0 && !sleepsWithoutBod) {
        if (brownOut && s >= level + 0.025)
            brownOut = false;
        if (s < level - 0.025) {
            // The dip must last 2 us, 32 cycles at 16 MHz; a recovery before the deadline disarms
            // it.
            if (!bodArmed) {
                bodArmed = true;
                bodDeadline = now + microseconds(2);
            }
            if (now >= bodDeadline) {
                bodArmed = false;
                brownOut = true;
                holdInReset(4);
                changed = true;
            }
        } else {
            bodArmed = false;
        }
    } else {
        if (s >= level + 0.025)
            brownOut = false;
        bodArmed = false;
    }
    return changed;
}

// Resets the core for the given MCUSR cause bit and holds it there until the
// start-up delay runs again.
void AvrPowerController::holdInReset(uint8_t causeBit)
{
    // The new cause joins the flags still in MCUSR: 2 after an uncleared 1 gives 3. It is read
    // before the reset changes the register.
    resetCause = uint8_t((core->data[MCUSR] & 0x0F) | causeBit);
    resetCore();
    coreResetSeen = false;
    held = true;
    startupArmed = false;
}

bool AvrPowerController::watchResetPin(uint64_t now)
{
    if (!resetPinLow()) {
        externalReset = false;
        resetArmed = false;
        return false;
    }
    // One press gives one reset; externalReset stays set until the pin rises and blocks start-up
    // meanwhile.
    if (externalReset) {
        resetArmed = false;
        return false;
    }
    if (!resetArmed) {
        resetArmed = true;
        resetDeadline = now + microseconds(2.5);
    }
    if (now < resetDeadline)
        return false;
    resetArmed = false;
    externalReset = true;
    holdInReset(2);
    return true;
}

bool AvrPowerController::watchStartup(uint64_t now)
{
    // The delay starts only once each cause has gone. With cksel 1 the core stays held.
    if (powerOff || brownOut || externalReset || bodArmed || resetArmed || !held || (core->fuses[0] & 0x0F) == 1)
        return false;
    if (!startupArmed) {
        startupArmed = true;
        startupDeadline = now + startupTicks();
    }
    if (now < startupDeadline)
        return false;
    held = false;
    coldStart = false;
    startupArmed = false;
    return true;
}

uint64_t AvrPowerController::startupTicks() const
{
    const int cksel = core->fuses[0] & 0x0F;
    const int sut = (core->fuses[0] >> 4) & 3;
    double delay = 0;
    uint64_t extra = 0;
    if (cksel >= 6) {
        const int idx = (cksel & 1) * 4 + sut;
        const double d = (cksel & 8) ? 4000 : 4100;
        // Microseconds by idx. Low fuse 0xFF gives cksel 15, sut 3, idx 7: 65000 us plus 16384
        // cycles when cold, in all 1056403 cycles at 16 MHz with the fixed 19.
        const double table[8] = {d, 65000, 0, d, 65000, 0, d, 65000};
        delay = table[idx];
        extra = uint64_t(crystalStartup[idx]);
    } else if (cksel >= 4) {
        delay = sut == 1 ? 4100 : sut == 2 ? 65000 : 0;
        extra = cksel == 4 ? 1024 : 32768;
    } else {
        delay = sut == 1 ? (cksel == 0 ? 4100 : 4000) : sut == 2 ? 65000 : 0;
        // With the reset pin disabled the delay is at least 4000 us.
        if (!(core->fuses[1] & 0x80))
            delay = std::max(delay, 4000.0);
        extra = 6;
    }
    return microseconds(delay) + 19 + (coldStart ? extra : 0);
}

avr_cycle_count_t AvrPowerController::sleepStartup(avr_t *core, uint8_t mode)
{
    if (mode != 2 && mode != 3)
        return 0;
    const int cksel = core->fuses[0] & 0x0F;
    const int sut = (core->fuses[0] >> 4) & 3;
    uint64_t cycles;
    if (cksel >= 6)
        cycles = uint64_t(crystalStartup[(cksel & 1) * 4 + sut]);
    else if (cksel == 4)
        cycles = 1024;
    else if (cksel == 5)
        cycles = 32768;
    else
        cycles = 6;
    // Converts source cycles to prescaled core cycles, rounding up: 6 cycles at a divisor of 4
    // give 2.
    const uint64_t div = 1ull << (core->data[0x61] & 0x0F);
    return (cycles + div - 1) / div;
}

void AvrPowerController::writeStatus(avr_t *core, uint16_t address, uint8_t value, void *param)
{
    auto *p = static_cast<AvrPowerController *>(param);
    // A write can clear flags but not set them: 0x06 written over 0x05 leaves 0x04. resetCause
    // follows, so a cleared flag does not return with the next reset.
    const uint8_t v = uint8_t(value & core->data[address] & 0x0F);
    avr_core_watch_write(core, address, v);
    p->resetCause = v;
}

void AvrPowerController::writeControl(avr_t *core, uint16_t address, uint8_t value, void *param)
{
    auto *p = static_cast<AvrPowerController *>(param);
    const uint8_t bods = value & 0x60;
    // The sequence is 0x60, then 0x40 within 4 cycles, which holds for 3 cycles. 0x40 without the
    // first step gives 0.
    if (bods == 0x60) {
        p->bodSequence = 0x60;
        avr_cycle_timer_register(core, 4, expireBodBits, p);
    } else if (bods == 0x40 && p->bodSequence == 0x60) {
        p->bodSequence = 0x40;
        avr_cycle_timer_register(core, 3, expireBodBits, p);
    } else {
        p->bodSequence = 0;
        avr_cycle_timer_cancel(core, expireBodBits, p);
    }
    avr_core_watch_write(core, address, uint8_t((core->data[address] & 0x13) | p->bodSequence));
}

avr_cycle_count_t AvrPowerController::expireBodBits(avr_t *core, avr_cycle_count_t, void *param)
{
    auto *p = static_cast<AvrPowerController *>(param);
    p->bodSequence = 0;
    avr_core_watch_write(core, MCUCR, core->data[MCUCR] & 0x9F);
    // Returning 0 keeps the timer from being scheduled again.
    return 0;
}

void AvrPowerController::coreReset(avr_io_t *io)
{
    // The core passes only the embedded `io`, so its offset leads back to the controller around
    // it.
    auto *p =
        reinterpret_cast<AvrPowerController *>(reinterpret_cast<char *>(io) - offsetof(AvrPowerController, io))->owner;
    avr_core_watch_write(p->core, MCUSR, p->resetCause);
    avr_core_watch_write(p->core, OSCCAL, 0x80);
    p->bodSequence = 0;
    // A reset out of deep sleep needs the oscillator's start-up cycles too, as startupTicks() adds
    // them for a cold start.
    p->coldStart = p->coldStart || p->deepSleep;
    p->coreResetSeen = true;
    p->settled = false;
    (void)powerOf;
}

} // namespace studio::arduino
