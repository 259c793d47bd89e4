// Supply and reset around the ATmega328P: power-on, brown-out and external
// reset, start-up time, MCUSR flags and the timed BOD-disable sequence.
#pragma once

#include "sim/avr_core.h"

#include <QJsonObject>

namespace studio::arduino {

class AvrClockPrescaler;

class AvrPowerController
{
public:
    AvrPowerController(avr_t *core, AvrClockPrescaler *prescaler, uint64_t frequency, bool fusesFromImage);

    void applyInputs(const QJsonObject &inputs);
    bool poll();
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

private:
    double span() const;
    double brownOutLevel() const;
    void resetCore();
};

} // namespace studio::arduino
