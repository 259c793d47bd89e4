// The digital family: packaged logic ICs with their real pinouts, supply
// windows, thresholds and per-step sequential state.
#pragma once

#include "arduino/circuit/ModelContext.h"

#include <QList>
#include <QMap>
#include <QString>

namespace studio::arduino {

struct DigitalGate
{
    QList<int> inputs;
    int output = 0;
};

// Which of the table's behaviours an IC has.
enum class DigitalChip { Gates, Hc73, Hc74, Hc75, Hc93, Hc283, Hc595, Hc4017, Cd4511, Pcf8574 };
// A gate IC's function (the Schmitt-trigger ones as their plain kind).
enum class DigitalLogic { None, Nand, Nor, And, Or, Xor, Not };

struct DigitalIc
{
    QString type; // "ic-74hc00" ...
    int pinCount = 14;
    int vccPin = 14;
    int gndPin = 7;
    QString logic; // gate ICs only
    QList<DigitalGate> gates;
    QMap<int, QString> pinCaptions;
    // Told from type and logic when the table is built.
    DigitalChip chip = DigitalChip::Gates;
    DigitalLogic gateLogic = DigitalLogic::None;
    bool schmitt = false;
};

struct DigitalInputLevel
{
    bool high = false;
    double threshold = 0;
};

const QList<DigitalIc> &digitalIcTable();
const DigitalIc *findDigitalIc(const QString &type);
bool digitalSupplyInRange(const DigitalIc &ic, double volts);
double digitalSupplyVoltage(const CircuitModelContext &context, const DigitalIc &ic);
DigitalInputLevel digitalInputLevel(const CircuitModelContext &context, const DigitalIc &ic, int pin, bool hysteresis);
bool storedInputLevel(const CircuitModelState &state, int pin, bool fallback);
bool digitalRisingEdge(const CircuitModelContext &context, const DigitalIc &ic, int pin);
bool digitalFallingEdge(const CircuitModelContext &context, const DigitalIc &ic, int pin);
// Output pin -> level of every output the IC drives in its present state.
QMap<int, bool> digitalOutputLevels(const CircuitModelContext &context, const DigitalIc &ic);
void stampDigitalOutput(const CircuitModelContext &context, int vccPin, int gndPin, int pin, bool high, double ohms);
void setDigitalValue(const CircuitModelContext &context, const QString &name, double value);

// The PCF8574 expander: 0x20 + A2..A0, the latch written by the master, the
// eight pins sampled (which also clears the interrupt).
int pcf8574Address(const CircuitModelContext &context, const DigitalIc &ic);
void pcf8574WriteLatch(const CircuitModelContext &context, int byte);
int pcf8574ReadPorts(const CircuitModelContext &context, const DigitalIc &ic);

} // namespace studio::arduino
