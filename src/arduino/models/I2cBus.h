// A bit-level I2C slave: follows one SDA/SCL sample per solved step and says
// whether the device pulls SDA low.
#pragma once

#include "arduino/circuit/Damage.h"

#include <QString>

#include <functional>

namespace studio::arduino {

struct I2cDeviceCallbacks
{
    std::function<bool(int byte)> write; // missing: every byte acknowledged
    std::function<int()> read;           // missing: 0xFF
    std::function<void(bool reading)> addressed;
    std::function<void()> stopped;
};

// What prefix + "low" held before a sample and holds after it (0 absent).
struct I2cLowLevels
{
    double before = 0;
    double after = 0;
};

// One sample; the caller reads prefix + "low" afterwards (or from the
// answer). The callbacks may change the state but none of the decoder's own
// keys (prefix + ...).
I2cLowLevels decodeI2cBus(CircuitModelState &state, bool scl, bool sda, int address, const I2cDeviceCallbacks &device,
                          const QString &prefix);
void eraseStateKeysWithPrefix(CircuitModelState &state, const QString &prefix);

} // namespace studio::arduino
