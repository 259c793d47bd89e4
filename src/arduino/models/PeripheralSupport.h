// What the peripheral family's stamp, updates and I2C answers share.
#pragma once

#include "arduino/circuit/ModelContext.h"

#include <QString>

namespace studio::arduino {

// A numeric parameter within [minimum, maximum]; otherwise the fallback and
// a message that fails the solve. A missing key is the fallback, no error.
double peripheralParameter(const CircuitModelContext &context, const QString &key, double fallback, double minimum,
                           double maximum);
// As peripheralParameter, for a key with static storage read again on every
// pass: a valid value is kept for as long as the part's parameters are the
// same object.
double keptPeripheralParameter(const CircuitModelContext &context, const QString &key, double fallback, double minimum,
                               double maximum);
// Diode current anode -> cathode (Vf behind 10 ohm, 1e-10 S when off);
// stamps it as well when `stamp` is set.
double peripheralDiode(const CircuitModelContext &context, const QString &anode, const QString &cathode, bool stamp,
                       double forwardVoltage);
// As peripheralDiode, by handle.
double peripheralDiodeAt(const CircuitModelContext &context, PinHandle anode, PinHandle cathode, bool stamp,
                         double forwardVoltage);
// minimum <= V(VCC) - V(GND) <= 6.
bool supplyInRange(const CircuitModelContext &context, double minimum);
// 4.5..5.5 V for the HT16K33 display, 2.7..5.5 V for the other I2C display.
bool i2cDisplaySupplyInRange(const CircuitModelContext &context);
// Push-pull output on `pin` against GND through 50 ohm.
void driveLogicOutput(const CircuitModelContext &context, const QString &pin, bool high);
void driveLogicOutputAt(const CircuitModelContext &context, PinHandle pin, bool high);
bool hasType(const CircuitComponent &component, const char *type);
bool isDcMotor(const CircuitComponent &component);
// "<title>: <text>", once per list.
void addPeripheralWarning(const CircuitModelContext &context, const QString &text);

// The parallel LCD's pins and the seven-segment indicator's (COM1, COM2,
// then the segments a..g, dp), by handle through pinHandles.
enum ParallelLcdPin { LcdVss, LcdVdd, LcdRs, LcdRw, LcdE, LcdA, LcdK, LcdD0 };
extern const char *const kParallelLcdPins[15];
extern const char *const kSevenSegmentPins[10];

// The display branch of the update: the seven-segment indicator, the
// parallel LCD and the two I2C displays. False for any other kind.
bool updatePeripheralDisplay(const CircuitModelContext &context);

} // namespace studio::arduino
