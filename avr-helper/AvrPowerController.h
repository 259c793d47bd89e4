// Supply and reset around the ATmega328P: power-on, brown-out and external
// reset, start-up time, MCUSR flags and the timed BOD-disable sequence.
#pragma once

#include "sim/avr_core.h"

#include <QJsonObject>

#include <array>
#include <string_view>

namespace studio::arduino {

class AvrClockPrescaler;
class AvrInputs;

class AvrPowerController
{
public:
    AvrPowerController(avr_t *core, AvrClockPrescaler *prescaler, uint64_t frequency, bool fusesFromImage);

    // The supply and reset inputs it reads, and their places in some inputs.
    static constexpr std::array<std::string_view, 6> kInputNames{"GND", "VCC", "5V", "RESET", "AVCC", "AREF"};
    using InputPlaces = std::array<int16_t, kInputNames.size()>;
    void applyInputs(const AvrInputs &inputs);
    void applyInputs(const AvrInputs &inputs, const InputPlaces &at);
    void applyInputs(const QJsonObject &inputs);
    // Supply, brown-out, external reset and start-up at the current cycle;
    // true when the core was reset or released. While settled, nothing of that
    // can change before the inputs do or the core resets, so only the sleep
    // state is noted.
    bool poll()
    {
        if (settled) {
            deepSleep = sleepsDeep();
            return false;
        }
        return pollSupply();
    }
    uint64_t startupTicks() const;
    uint64_t microseconds(double us) const;

    static avr_cycle_count_t sleepStartup(avr_t *core, uint8_t mode);
    static void writeStatus(avr_t *core, uint16_t address, uint8_t value, void *param);
    static void writeControl(avr_t *core, uint16_t address, uint8_t value, void *param);
    static avr_cycle_count_t expireBodBits(avr_t *core, avr_cycle_count_t when, void *param);
    static void coreReset(avr_io_t *io);

    avr_t *core = nullptr;
    AvrClockPrescaler *prescaler = nullptr;
    uint64_t frequency = 0;
    avr_io_t io;
    AvrPowerController *owner = this;
    uint8_t resetCause = 0;
    uint8_t bodSequence = 0;
    double ground = 0.0, vcc = 5.0;
    double resetVoltage = 0.0;
    bool resetGiven = false;
    double avcc = 0.0;
    bool avccGiven = false;
    double aref = 0.0;
    bool arefGiven = false;
    uint64_t bodDeadline = 0;
    bool bodArmed = false;
    uint64_t resetDeadline = 0;
    bool resetArmed = false;
    uint64_t startupDeadline = 0;
    bool startupArmed = false;
    bool held = false;
    bool powerOff = false;
    bool brownOut = false;
    bool externalReset = false;
    bool coldStart = false;
    bool coreResetSeen = false;
    bool deepSleep = false;
    bool supplyChecked = false;
    // A poll now would change nothing: no deadline armed, the core not held,
    // the supply and the reset pin where the last poll left them.
    bool settled = false;

private:
    bool pollSupply();
    bool pollSupplyOnce();
    // A reset the core made itself: held until the start-up delay ends.
    bool takeCoreReset();
    // The supply fell below the working voltage: the core is reset and held.
    void switchOff();
    // Each true when it reset or released the core.
    bool watchBrownOut(uint64_t now, double s);
    bool watchResetPin(uint64_t now);
    void holdInReset(uint8_t causeBit);
    bool watchStartup(uint64_t now);
    bool quiet() const;
    bool sleepsDeep() const
    {
        return core->state == cpu_Sleeping && (core->sleep_mode == 2 || core->sleep_mode == 3) && !core->wake_cycle;
    }
    bool resetPinLow() const;
    double span() const;
    double brownOutLevel() const;
    void resetCore();
};

} // namespace studio::arduino
