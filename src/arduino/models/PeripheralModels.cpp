// The peripheral family's stamp and per-step update (the displays' update
// lives in PeripheralDisplays.cpp).
#include "arduino/components/ComponentDefinition.h"
#include "arduino/models/Hd44780.h"
#include "arduino/models/InfraredNec.h"
#include "arduino/models/ModelFamilies.h"
#include "arduino/models/ModelKeys.h"
#include "arduino/models/ModelParameters.h"
#include "arduino/models/ModelPins.h"
#include "arduino/models/ModelStamps.h"
#include "arduino/models/PeripheralSupport.h"
#include "core/Localization.h"

#include <QJsonValue>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

namespace studio::arduino {

namespace {

using Context = CircuitModelContext;

const QString &s(const char *text)
{
    return literalName(text);
}

// The fallback stands for "has not happened yet", and callers choose it so that their comparisons
// fail, such as -1 for a start time.
double stateValue(const Context &c, const char *key, double fallback)
{
    return c.state->values.value(literalKey(key), fallback);
}

void setState(const Context &c, const char *key, double value)
{
    setStateValue(c.state->values, literalKey(key), value);
}

// Works for negative values too: -0.25 gives 0.75. A tiny negative number can round up to exactly
// 1, which updateDcMotor handles after calling it.
double fraction(double x)
{
    return x - std::floor(x);
}

// Fixed pin tables by handle, each in the order its users index it.
const char *const kTwoPins[] = {"p", "n"};
const char *const kSensorPins[] = {"VCC", "GND", "OUT"};
const char *const kSignalPins[] = {"VCC", "GND", "SIG"};
const char *const kMotorPins[] = {"p", "n", "A", "B"};
const char *const kRgbPins[] = {"R", "G", "B", "COM"};
// Out and Sig share index 2 because the sensor and signal tables differ only in their third name.
// Reordering either table breaks the indexes.
enum { Vcc = 0, Gnd = 1, Out = 2, Sig = 2 };
const char *const kSlidePins[] = {"common", "a", "b"};
const char *const kPhotoPins[] = {"C", "E"};
const char *const kContactPins[] = {"a", "b"};
const char *const kGasPins[] = {"H1", "H2", "A1", "A2", "B1", "B2"};

// The phototransistor as a piecewise-linear companion: the light current
// above 0.1 V, 10*I siemens between 0 and 0.1 V, 1e-10 S below.
double phototransistorCurrent(double light, double vce)
{
    // The branches must match those of the light-sensor stamp, or the reported current would
    // differ from the one in the circuit.
    if (vce > 0.1)
        return light;
    // The slope meets the plateau at 0.1 V: 10 * light * 0.1 = light. At 1 mA of light and 0.05 V
    // the current is 0.5 mA.
    if (vce > 0)
        return std::max(10 * light, 1e-10) * vce;
    return 1e-10 * vce;
}

// Light times sensitivity, in amperes: 500 * 2e-6 = 1 mA with the defaults.
double lightCurrent(const Context &c)
{
    return keptPeripheralParameter(c, s("illuminance"), 500, 0, 10000000)
           * keptPeripheralParameter(c, s("_sensitivity"), 2e-6, 0, 1);
}

// Takes the count from the end of the type, so "dip-switch-6" gives 6. The type ending in 2 is the
// single-section part. An ending that is no number gives 0, and then no contact closes.
int dipSections(const QString &type)
{
    if (type == QLatin1String("dip-switch-2"))
        return 1;
    bool ok = false;
    const int n = type.section(QLatin1Char('-'), -1).toInt(&ok);
    return ok ? n : 0;
}

// The contacts a part's parameters close, read once per part: the DIP
// switch's closed sections, the keypad's pressed key.
struct ClosedContacts
{
    std::vector<std::pair<PinHandle, PinHandle>> pairs;
};
// The slot is given the addresses of these objects, not their values, so each kind of kept data
// needs a tag object of its own.
const char kDipTag = 1, kKeypadTag = 2;

// "1, 3" closes a1 to b1 and a3 to b3; spaces and empty pieces are dropped. Looping over the
// sections, not the pieces, makes repeated or unknown numbers harmless and closes no section
// twice.
ClosedContacts dipContacts(const Context &c)
{
    ClosedContacts out;
    const int sections = dipSections(c.component->type);
    QStringList pieces;
    for (const QString &piece : c.parameters->value(s("switches")).toString().split(QLatin1Char(',')))
        if (!piece.trimmed().isEmpty())
            pieces.append(piece.trimmed());
    for (int k = 1; k <= sections; ++k) {
        if (pieces.contains(QString::number(k)))
            out.pairs.emplace_back(c.pinHandle(QStringLiteral("a%1").arg(k)),
                                   c.pinHandle(QStringLiteral("b%1").arg(k)));
    }
    return out;
}

ClosedContacts keypadContacts(const Context &c)
{
    ClosedContacts out;
    const QString key = c.parameters->value(s("pressedKey")).toString().toUpper();
    // The length test matters: an empty string would be found at index 0 and press "1", and "12"
    // would match as a substring. Lower-case letters work because of toUpper.
    const int i = key.size() == 1 ? QStringLiteral("123A456B789C*0#D").indexOf(key) : -1;
    if (i >= 0)
        out.pairs.emplace_back(c.pinHandle(QStringLiteral("R%1").arg(i / 4 + 1)),
                               c.pinHandle(QStringLiteral("C%1").arg(i % 4 + 1)));
    return out;
}

// Reads the contacts once and keeps them in the part's slot; later stamps with that slot reuse
// them without looking at the parameters. Without a slot they are read each time into the local,
// which must live until the loop ends.
void stampClosed(const Context &c, const char *tag, ClosedContacts (*read)(const Context &))
{
    ClosedContacts local;
    const ClosedContacts *closed = c.slot ? c.slot->find<ClosedContacts>(tag) : nullptr;
    if (!closed)
        closed = c.slot ? &c.slot->keep(tag, read(c)) : &(local = read(c));
    for (const auto &[a, b] : closed->pairs)
        stampResistorAt(c, a, b, 0.05);
}

void stampDipSwitch(const Context &c)
{
    stampClosed(c, &kDipTag, dipContacts);
}

// Drives SIG only during the answer: high from start to end, then low for 200 µs. At other times
// the pin is left free, so the board can send its trigger on the same wire. updateUltrasonic sets
// the times.
void stampUltrasonic(const Context &c)
{
    const PinHandle *p = pinHandles(c, kSignalPins);
    // The supply load, about 30 mA at 5 V, is stamped before the supply check and so is present at
    // any voltage.
    stampResistorAt(c, p[Vcc], p[Gnd], 166.7);
    const double start = stateValue(c, "ping/start", -1);
    const double end = stateValue(c, "ping/end", -1);
    if (!supplyInRange(c, 4.5))
        return;
    if (start >= 0 && c.time.reached(start) && c.time.before(end))
        stampSourceAt(c, p[Sig], p[Gnd], c.voltageBetweenAt(p[Vcc], p[Gnd]), 50);
    else if (end >= 0 && c.time.reached(end) && c.time.before(end + 2e-4))
        stampSourceAt(c, p[Sig], p[Gnd], 0, 50);
}

void stampKeypad(const Context &c)
{
    stampClosed(c, &kKeypadTag, keypadContacts);
}

// The winding in series with a back EMF that follows the speed stored by the last update. At 6 V
// and the full 3000 turns per minute the EMF is 5.4 V, leaving 0.6 V over 20 ohms, or 30 mA.
// updateDcMotor uses the same factor 0.9 for the current.
void stampDcMotor(const Context &c)
{
    const double vn = keptPeripheralParameter(c, s("nominalVoltage"), 6, 0.1, 1000);
    const double rpm0 = keptPeripheralParameter(c, s("noLoadRpm"), 3000, 1, 10000000);
    const double rw = keptPeripheralParameter(c, s("windingResistance"), 20, 0.01, 1000000000);
    const double rpm = stateValue(c, "motor/rpm", 0);
    const PinHandle *p = pinHandles(c, kMotorPins);
    stampSourceAt(c, p[0], p[1], rpm * vn / rpm0 * 0.9, rw);
    if (hasType(*c.component, "encoder-motor") && supplyInRange(c, 2.0)) {
        const double phase = stateValue(c, "motor/phase", 0);
        // A is high in the first half of the phase. B is shifted by a quarter, high below 0.25 and
        // from 0.75 up, so it leads A while the phase grows. The whole number added does not
        // change the fraction.
        driveLogicOutputAt(c, p[2], fraction(phase + 1000000) < 0.5);
        driveLogicOutputAt(c, p[3], fraction(phase + 1000000.25) < 0.5);
    }
}

// The supply and backlight loads are there at all times. The data pins are driven only in a read,
// with RW and E both high and the supply in range; otherwise they stay free for the board to
// drive.
void stampParallelLcd(const Context &c)
{
    const PinHandle *p = pinHandles(c, kParallelLcdPins);
    stampResistorAt(c, p[LcdVdd], p[LcdVss], 10000);
    stampResistorAt(c, p[LcdA], p[LcdK], 100);
    const PinHandle vss = p[LcdVss];
    const double vs = c.voltageBetweenAt(p[LcdVdd], vss);
    const double h = vs / 2;
    if (vs < 2.7 || vs > 5.5 || c.voltageBetweenAt(p[LcdRw], vss) <= h || c.voltageBetweenAt(p[LcdE], vss) <= h)
        return;
    int b = lcdReadByte(c, c.voltageBetweenAt(p[LcdRs], vss) > h);
    // In four-bit mode the byte goes out in halves on D4 to D7. For 0x4A the first half puts 4
    // there; for the second the shift by 4 moves A into the same bits.
    const bool fourBit = stateValue(c, "lcd/fourBit", 0) != 0;
    if (fourBit && stateValue(c, "lcd/readLow", 0) != 0)
        b <<= 4;
    for (int k = fourBit ? 4 : 0; k < 8; ++k)
        stampSourceAt(c, p[LcdD0 + k], vss, (b >> k) & 1 ? vs : 0, 100);
}

// The hand-driven boards' pins: P0..P20 of the micro:bit; "1".."8" of the
// ATtiny go through icPin.
const char *const kBoardPins[] = {"P0",  "P1",  "P2",  "P3",  "P4",  "P5",  "P6",  "P7",  "P8",  "P9", "P10",
                                  "P11", "P12", "P13", "P14", "P15", "P16", "P17", "P18", "P19", "P20"};
// GND2 exists on the breakout version alone, so its handle must be tested before use.
const char *const kMicrobitSupplyPins[] = {"3V", "GND", "GND2"};

// The "output<i>" parameters of a board, read once: -1 (undriven), 0 or 1
// where valid; an invalid one is read (and reported) at every stamp.
struct BoardOutputs
{
    // Indexed by the pin number itself, 0 to 20, so a board with higher numbers needs larger
    // arrays.
    double value[21] = {};
    bool valid[21] = {};
};
const char kBoardOutputsTag = 0;

BoardOutputs readBoardOutputs(const Context &c, int first, int last)
{
    BoardOutputs out;
    for (int i = first; i <= last; ++i) {
        const QJsonValue raw = c.parameters->value(QStringLiteral("output%1").arg(i));
        // A missing parameter is valid and means undriven. Fractions between -1 and 1 pass as
        // well; the stamp truncates them.
        const bool valid =
            raw.isUndefined()
            || (raw.isDouble() && std::isfinite(raw.toDouble()) && raw.toDouble() >= -1 && raw.toDouble() <= 1);
        out.valid[i] = valid;
        out.value[i] = valid && !raw.isUndefined() ? raw.toDouble() : -1;
    }
    return out;
}

// Drives the pins of a board that has power. Outside low to high it stamps nothing, so an
// unpowered board loads none of its signal pins. Pins in skip are left alone; the ATtiny passes
// its supply and ground there.
void stampPinBoard(const Context &c, PinHandle supply, PinHandle ground, double low, double high, int first, int last,
                   const QList<int> &skip)
{
    const double v = c.voltageBetweenAt(supply, ground);
    if (v < low || v > high)
        return;
    BoardOutputs local;
    const BoardOutputs *outputs = c.slot ? c.slot->find<BoardOutputs>(&kBoardOutputsTag) : nullptr;
    if (!outputs) {
        if (c.slot)
            outputs = &c.slot->keep(&kBoardOutputsTag, readBoardOutputs(c, first, last));
        else
            outputs = &(local = readBoardOutputs(c, first, last));
    }
    const PinHandle *named = pinHandles(c, kBoardPins);
    for (int i = first; i <= last; ++i) {
        if (skip.contains(i))
            continue;
        // Truncation goes towards zero, so 0.5 drives low. So does -0.5, since negative zero still
        // passes the test below.
        const double o =
            std::trunc(outputs->valid[i] ? outputs->value[i]
                                         : peripheralParameter(c, QStringLiteral("output%1").arg(i), -1, -1, 1));
        if (o >= 0) {
            // A range that starts at 0 means the micro:bit, whose table is indexed by pin number;
            // the ATtiny starts at 1 and is looked up through icPin.
            const PinHandle pin = first == 0 ? named[i] : icPin(c, i);
            // A high output follows the board's own supply voltage, behind 25 ohms; a low one
            // pulls to ground through the same resistance.
            stampSourceAt(c, pin, ground, o != 0 ? v : 0, 25);
        }
    }
}

// Slide and DIP switches. False for another type.
bool stampSwitch(const Context &c)
{
    const CircuitComponent &k = *c.component;
    if (hasType(k, "slide-switch")) {
        // Truncated, so 0.9 still selects side a and only 1 selects b. The other side is left
        // open.
        const double p = std::trunc(keptPeripheralParameter(c, s("position"), 0, 0, 1));
        const PinHandle *h = pinHandles(c, kSlidePins);
        stampResistorAt(c, h[0], p != 0 ? h[2] : h[1], 0.05);
    } else if (k.type.startsWith(QLatin1String("dip-switch-"))) {
        stampDipSwitch(c);
    } else {
        return false;
    }
    return true;
}

// The sensors and the keypad. False for another type.
bool stampSensor(const Context &c)
{
    const CircuitComponent &k = *c.component;
    if (hasType(k, "photodiode")) {
        const PinHandle *h = pinHandles(c, kTwoPins);
        // The ordinary junction from anode to cathode; the light is added below as a separate
        // current.
        peripheralDiodeAt(c, h[0], h[1], true, 0.7);
        const double i = keptPeripheralParameter(c, s("illuminance"), 500, 0, 10000000)
                         * keptPeripheralParameter(c, s("_sensitivity"), 2e-8, 0, 1);
        // The photocurrent runs from cathode to anode inside the part, against the diode's forward
        // direction. updateKind subtracts it for the same reason.
        c.stampCurrentAt(h[1], h[0], i);
    } else if (hasType(k, "light-sensor")) {
        const double light = lightCurrent(c);
        const PinHandle *h = pinHandles(c, kPhotoPins);
        const double vce = c.voltageBetweenAt(h[0], h[1]);
        // Above 0.1 V the part is a current source, below it a conductance. The conductance has a
        // floor of 1e-10 S, so the pins stay connected even with no light.
        if (vce > 0.1)
            c.stampCurrentAt(h[0], h[1], light);
        else
            c.stampConductanceAt(h[0], h[1], vce > 0 ? std::max(10 * light, 1e-10) : 1e-10);
    } else if (hasType(k, "impact-sensor")) {
        const double f = keptPeripheralParameter(c, s("force"), 0, 0, 1000);
        const PinHandle *h = pinHandles(c, kContactPins);
        // The resistance is 1e5 / force, held between 100 ohms and 10 megohms: a force of 10 gives
        // 10 kilohms. Zero is handled first to avoid the division.
        stampResistorAt(c, h[0], h[1], f <= 0 ? 10000000 : std::clamp(1e5 / f, 100.0, 10000000.0));
    } else if (hasType(k, "pir")) {
        const PinHandle *p = pinHandles(c, kSensorPins);
        stampResistorAt(c, p[Vcc], p[Gnd], 10000);
        driveLogicOutputAt(c, p[Out], parameterBool(*c.parameters, s("motion"), false));
    } else if (hasType(k, "soil-moisture")) {
        const PinHandle *p = pinHandles(c, kSensorPins);
        stampResistorAt(c, p[Vcc], p[Gnd], 5000);
        const double m = keptPeripheralParameter(c, s("moisture"), 50, 0, 100);
        // The output is a share of the supply, so 50 % at 5 V gives 2.5 V behind 1 kilohm. Below
        // the supply limit it is not driven.
        if (supplyInRange(c, 2.0))
            stampSourceAt(c, p[Out], p[Gnd], c.voltageBetweenAt(p[Vcc], p[Gnd]) * m / 100, 1000);
    } else if (hasType(k, "temperature-tmp36")) {
        const PinHandle *p = pinHandles(c, kSensorPins);
        const double t = keptPeripheralParameter(c, s("temperature"), 25, -40, 125);
        const double vs = c.voltageBetweenAt(p[Vcc], p[Gnd]);
        stampResistorAt(c, p[Vcc], p[Gnd], 100000);
        // At 25 degrees the output is 0.5 + 0.25 = 0.75 V, whatever the supply within its range.
        // Outside the range the pin is left undriven, while the load stamped above remains.
        if (vs >= 2.7 && vs <= 5.5)
            stampSourceAt(c, p[Out], p[Gnd], 0.5 + 0.01 * t, 1);
    } else if (hasType(k, "gas-sensor")) {
        const PinHandle *h = pinHandles(c, kGasPins);
        stampResistorAt(c, h[0], h[1], 30);
        stampResistorAt(c, h[2], h[3], 0.01);
        stampResistorAt(c, h[4], h[5], 0.01);
        const double r = keptPeripheralParameter(c, s("gasResistance"), 10000, 100, 100000000);
        // The sensing resistance appears once the heater has 4.5 V across it, in either polarity;
        // a cold sensor is nearly open at 1e9 ohms. Joining A1 to A2 and B1 to B2 above lets one
        // resistor serve all four electrodes.
        stampResistorAt(c, h[2], h[4], std::fabs(c.voltageBetweenAt(h[0], h[1])) >= 4.5 ? r : 1e9);
    } else if (hasType(k, "ir-receiver")) {
        const PinHandle *p = pinHandles(c, kSensorPins);
        stampResistorAt(c, p[Vcc], p[Gnd], 10000);
        // Inverted because the output is active low: it rests high and goes low while the receiver
        // is lit.
        driveLogicOutputAt(c, p[Out], !irReceiverLit(c, false));
    } else if (hasType(k, "ultrasonic-three-pin")) {
        stampUltrasonic(c);
    } else if (hasType(k, "keypad-4x4")) {
        stampKeypad(c);
    } else {
        return false;
    }
    return true;
}

// The RGB LED, the lamp, motors, the servo, the piezo and the seven-segment
// display. False for another type.
bool stampOutput(const Context &c)
{
    const CircuitComponent &k = *c.component;
    if (hasType(k, "led-rgb")) {
        const double vf = keptPeripheralParameter(c, s("forwardVoltage"), 2, 0, 10);
        const bool commonAnode = parameterBool(*c.parameters, s("commonAnode"), false);
        const PinHandle *p = pinHandles(c, kRgbPins);
        // Each channel is a diode of its own to the shared pin, and commonAnode just swaps its
        // direction. The argument true makes this call stamp the diode.
        for (int channel = 0; channel < 3; ++channel) {
            if (commonAnode)
                peripheralDiodeAt(c, p[3], p[channel], true, vf);
            else
                peripheralDiodeAt(c, p[channel], p[3], true, vf);
        }
    } else if (hasType(k, "lamp")) {
        const double vn = keptPeripheralParameter(c, s("nominalVoltage"), 6, 0.1, 1000);
        const double power = keptPeripheralParameter(c, s("power"), 1, 0.001, 100000);
        const PinHandle *p = pinHandles(c, kTwoPins);
        // A fixed resistance from the nominal point, 6 * 6 / 1 = 36 ohms by default. The lamp's
        // current in updateKind follows from the same formula.
        stampResistorAt(c, p[0], p[1], vn * vn / power);
    } else if (isDcMotor(k)) {
        stampDcMotor(c);
    } else if (hasType(k, "micro-servo")) {
        const PinHandle *p = pinHandles(c, kSignalPins);
        stampResistorAt(c, p[Vcc], p[Gnd], 1000);
        stampResistorAt(c, p[Sig], p[Gnd], 1000000);
    } else if (hasType(k, "piezo")) {
        const PinHandle *p = pinHandles(c, kTwoPins);
        stampResistorAt(c, p[0], p[1], 1000000);
    } else if (hasType(k, "seven-segment")) {
        const PinHandle *p = pinHandles(c, kSevenSegmentPins);
        // Joins the two common pins, so wiring either one is enough and the loop below can use the
        // first for all eight diodes.
        stampResistorAt(c, p[0], p[1], 0.01);
        const double vf = keptPeripheralParameter(c, s("forwardVoltage"), 2, 0, 10);
        const bool commonAnode = parameterBool(*c.parameters, s("commonAnode"), false);
        for (int segment = 2; segment < 10; ++segment) {
            if (commonAnode)
                peripheralDiodeAt(c, p[0], p[segment], true, vf);
            else
                peripheralDiodeAt(c, p[segment], p[0], true, vf);
        }
    } else {
        return false;
    }
    return true;
}

// The LCDs, the four-digit display, the micro:bit and the hand-wired ATtiny.
// False for another type.
bool stampDisplayOrBoard(const Context &c)
{
    const CircuitComponent &k = *c.component;
    if (hasType(k, "lcd-16x2")) {
        stampParallelLcd(c);
    } else if (hasType(k, "lcd-16x2-i2c") || hasType(k, "seven-segment-four")) {
        static const char *const kPins[] = {"VCC", "GND", "SDA", "SCL"};
        static const QString kLow = QStringLiteral("i2c/low");
        const PinHandle *p = pinHandles(c, kPins);
        stampResistorAt(c, p[0], p[1], 10000);
        // The part brings its own pull-ups of 4.7 kilohms to its supply, so both bus lines rest
        // high when nobody pulls them down.
        stampResistorAt(c, p[2], p[0], 4700);
        stampResistorAt(c, p[3], p[0], 4700);
        // Pulls SDA to ground when the last update decided to answer on the wires. SCL is never
        // pulled by this part.
        if (i2cDisplaySupplyInRange(c) && stampStateValue(c, kLow, 0) != 0)
            stampResistorAt(c, p[2], p[1], 0.05);
    } else if (hasType(k, "microbit") || hasType(k, "microbit-breakout")) {
        const PinHandle *p = pinHandles(c, kMicrobitSupplyPins);
        if (p[2].valid())
            stampResistorAt(c, p[1], p[2], 0.01);
        // With USB the board is a 3 V source behind 0.2 ohm. Without it the circuit must supply
        // 2.5 to 3.6 V between 3V and GND, or the outputs below stay undriven.
        if (parameterBool(*c.parameters, s("usbPowered"), true))
            stampSourceAt(c, p[0], p[1], 3, 0.2);
        stampPinBoard(c, p[0], p[1], 2.5, 3.6, 0, 20, {});
    } else if (hasType(k, "attiny-unspecified")) {
        const int pp = int(std::trunc(keptPeripheralParameter(c, s("powerPin"), 8, 1, 8)));
        const int gp = int(std::trunc(keptPeripheralParameter(c, s("groundPin"), 4, 1, 8)));
        // The call below still runs, but with both pins the same the supply voltage is 0, under
        // the 1.8 V limit, and nothing is driven.
        if (pp == gp)
            c.solution->message =
                Localization::tr("У ручной платы ATtiny питание и земля должны быть разными выводами.");
        stampPinBoard(c, icPin(c, pp), icPin(c, gp), 1.8, 5.5, 1, 8, {pp, gp});
    } else {
        return false;
    }
    return true;
}

// The stamps of the part by its type.
void stampKind(const Context &c)
{
    // Each group returns true once it has handled the part, and the chain stops there. A part no
    // group knows, such as the infrared remote, gets no stamps.
    if (!stampSwitch(c) && !stampSensor(c) && !stampOutput(c))
        stampDisplayOrBoard(c);
}

// ---- update ----

QString whole(double v)
{
    return QString::number(v, 'f', 0);
}

// Publishes each channel under its own key and the part as a whole under the id: the sum of the
// currents and the brightness of the brightest channel. Full brightness is 20 mA, so 10 mA shows
// as 0.5.
void updateRgbLed(const Context &c)
{
    const double vf = keptParameterNumber(c, s("forwardVoltage"), 2);
    const bool commonAnode = parameterBool(*c.parameters, s("commonAnode"), false);
    const QString &id = c.component->id;
    const PinHandle *p = pinHandles(c, kRgbPins);
    static const char *const kChannelKeys[] = {"r", "g", "b"};
    const QString *keys = partKeys(c, kChannelKeys);
    double sum = 0, brightest = 0;
    for (int k = 0; k < 3; ++k) {
        const char *channel = kRgbPins[k];
        const double i =
            commonAnode ? peripheralDiodeAt(c, p[3], p[k], false, vf) : peripheralDiodeAt(c, p[k], p[3], false, vf);
        const QString &key = keys[k];
        const double brightness = std::clamp(i / 0.02, 0.0, 1.0);
        c.solution->currents.insert(key, i);
        c.solution->values.insert(key, brightness);
        sum += i;
        brightest = std::max(brightest, brightness);
        if (i > 0.04)
            addPeripheralWarning(
                c, Localization::tr("канал %1: ток выше 40 мА; нужен ограничивающий резистор").arg(s(channel)));
    }
    c.solution->currents.insert(id, sum);
    c.solution->values.insert(id, brightest);
}

// Moves the motor on by one step from the solved voltage. The speed, angle and phase stored here
// feed the back EMF and encoder outputs of the next stamps.
void updateDcMotor(const Context &c)
{
    const QString &id = c.component->id;
    const PinHandle *p = pinHandles(c, kMotorPins);
    const double v = c.voltageBetweenAt(p[0], p[1]);
    const double vn = keptParameterNumber(c, s("nominalVoltage"), 6);
    const double rpm0 = keptParameterNumber(c, s("noLoadRpm"), 3000);
    const double rw = keptParameterNumber(c, s("windingResistance"), 20);
    const double rpm = stateValue(c, "motor/rpm", 0);
    const double tau = keptPeripheralParameter(c, s("timeConstant"), 0.1, 1e-6, 1000);
    // At rest or at its speed to the bit, no step length changes a bit.
    const double gap = rpm0 * v / vn - rpm;
    // The exact solution for a speed approaching its target, so a long step cannot overshoot. The
    // target is proportional to the voltage: 3 V on a 6 V motor aims at 1500. A step equal to the
    // time constant closes about 63 % of the gap.
    const double next = c.dt.positive() ? rpm + gap * (1 - std::exp(-c.dt.scaling(gap) / tau)) : rpm;
    // Uses the old speed, because the stamp behind this voltage used it too.
    c.solution->currents.insert(id, (v - vn * rpm / rpm0 * 0.9) / rw);
    setState(c, "motor/rpm", next);
    // Turns per minute times 6 is degrees per second: at 3000 a step of 1 ms adds 18 degrees.
    double angle = std::fmod(stateValue(c, "motor/shaftAngleDegrees", 0) + next * c.dt.scaling(next) * 6, 360.0);
    // fmod keeps the sign, so a motor running backwards gives a negative angle. Adding 360 to a
    // very small one can round to 360 itself, which the next test folds to 0.
    if (angle < 0)
        angle += 360;
    if (angle >= 360)
        angle = 0;
    setState(c, "motor/shaftAngleDegrees", angle);
    c.solution->values.insert(id + QStringLiteral("/shaftAngleDegrees"), angle);
    const double pulses = keptPeripheralParameter(c, s("encoderPulses"), 20, 1, 100000);
    // The phase counts encoder periods and keeps the fraction. With 20 pulses at 3000 turns per
    // minute that is 1000 periods a second, so a step of 0.1 ms adds 0.1.
    double phase = fraction(stateValue(c, "motor/phase", 0) + pulses * next * c.dt.scaling(pulses * next) / 60);
    if (phase >= 1)
        phase = 0;
    setState(c, "motor/phase", phase);
    c.solution->values.insert(id, next);
    c.solution->texts.insert(id, whole(next) + Localization::tr(" об/мин"));
}

// Measures the pulse from the rising to the falling edge of SIG, as seen at the updates. Without
// supply the measurement is dropped but the last angle stays.
void updateServo(const Context &c)
{
    if (!supplyInRange(c, 4.0)) {
        setState(c, "servo/high", 0);
    } else {
        const PinHandle *p = pinHandles(c, kSignalPins);
        const double vs = c.voltageBetweenAt(p[Vcc], p[Gnd]);
        const bool high = c.voltageBetweenAt(p[Sig], p[Gnd]) > 0.5 * vs;
        const double was = stateValue(c, "servo/high", 0);
        if (high && was == 0) {
            setState(c, "servo/rise", c.time);
        } else if (!high && was != 0) {
            const double width = (c.time - stateValue(c, "servo/rise", 0)) * 1000000;
            const double lo = keptPeripheralParameter(c, s("minimumPulse"), 1000, 100, 10000);
            // The lower bound lo + 1 keeps the divisor below from reaching zero.
            const double hi = keptPeripheralParameter(c, s("maximumPulse"), 2000, lo + 1, 20000);
            // Pulses far outside the range are ignored: with the defaults 500 to 3000 µs are
            // accepted. Within that the angle is clamped, so 600 gives 0, 1500 gives 90 and 2500
            // gives 180.
            if (width >= 0.5 * lo && width <= 1.5 * hi)
                setState(c, "servo/angle", std::clamp(180 * (width - lo) / (hi - lo), 0.0, 180.0));
        }
        // Stored after the edge tests, which compare against the level of the previous update.
        setState(c, "servo/high", high ? 1 : 0);
    }
    const double angle = stateValue(c, "servo/angle", 90);
    c.solution->values.insert(c.component->id, angle);
    c.solution->texts.insert(c.component->id, whole(angle) + QStringLiteral("°"));
}

// Takes the frequency from the time between two rising edges: 1 ms apart gives 1000 Hz. The first
// rise only records its time.
void updatePiezo(const Context &c)
{
    const PinHandle *p = pinHandles(c, kTwoPins);
    const bool high = c.voltageBetweenAt(p[0], p[1]) > 0.5;
    if (high && stateValue(c, "piezo/high", 0) == 0) {
        const auto rise = c.state->values.constFind(literalKey("piezo/rise"));
        // Requiring an earlier rise avoids dividing by zero when two rises fall on the same time.
        if (rise != c.state->values.constEnd() && rise.value() < c.time)
            setState(c, "piezo/frequency", 1 / (c.time - rise.value()));
        setState(c, "piezo/rise", c.time);
    }
    // A quarter of a second without a new rise clears the reading, so a stopped signal does not
    // show its last frequency for ever.
    if (c.time.since(stateValue(c, "piezo/rise", -1), 0.25))
        setState(c, "piezo/frequency", 0);
    setState(c, "piezo/high", high ? 1 : 0);
    const double f = stateValue(c, "piezo/frequency", 0);
    c.solution->values.insert(c.component->id, f);
    c.solution->texts.insert(c.component->id, whole(f) + Localization::tr(" Гц"));
}

void updateUltrasonic(const Context &c)
{
    // Time is read in full only on a trigger edge; otherwise only as far as
    // a pending ping or a running echo makes it matter.
    const ContextTime &t = c.time;
    const PinHandle *p = pinHandles(c, kSignalPins);
    const double vsig = c.voltageBetweenAt(p[Sig], p[Gnd]);
    // With no ping recorded the start lies far in the future, so none of the tests on it succeeds.
    const double start = stateValue(c, "ping/start", 1e20);
    const double end = stateValue(c, "ping/end", -1);
    const bool echoing = t.before(end) && t.reached(start);
    // During the answer SIG carries the sensor's own pulse. Holding the stored level at 0 until
    // 200 µs after the echo keeps that pulse from being taken for a trigger.
    if (stateValue(c, "ping/responding", 0) != 0 && t.reached(start)) {
        setState(c, "ping/high", 0);
        if (t.reached(end + 2e-4))
            setState(c, "ping/responding", 0);
    } else if (!supplyInRange(c, 4.5) || echoing) {
        // Follows the level without starting anything, so a line already high when the supply
        // returns does not count as a new rise.
        setState(c, "ping/high", vsig > 2.5 ? 1 : 0);
    } else {
        const bool wasHigh = stateValue(c, "ping/high", 0) != 0;
        if (vsig > 2.5 && !wasHigh) {
            // The trigger counts on its falling edge, after at least 2 µs high. The test against
            // end also refuses a second trigger while a ping is pending, since its end is still
            // ahead.
            setState(c, "ping/triggerRise", t);
        } else if (vsig <= 2.5 && wasHigh && t - stateValue(c, "ping/triggerRise", 0) >= 2e-6 && t - end >= 2e-4) {
            const double d = keptPeripheralParameter(c, s("distance"), 100, 2, 300);
            // The echo starts 750 µs after the trigger and lasts 58.3 µs per unit of distance: 100
            // gives 5.83 ms.
            setState(c, "ping/start", t + 7.5e-4);
            setState(c, "ping/end", t + 7.5e-4 + d * 5.83e-5);
            setState(c, "ping/responding", 1);
        }
        setState(c, "ping/high", vsig > 2.5 ? 1 : 0);
    }
    c.solution->values.insert(c.component->id, echoing ? 1 : 0);
}

void updateRemote(const Context &c)
{
    // The remote's state is read, advanced to the current time and stored again under its own
    // prefix.
    const QString prefix = s("ir/self/");
    const IrTransmitter r = advanceIrRemote(*c.state, prefix, *c.parameters, c.time);
    storeIrRemote(*c.state, prefix, r);
    const double duration = r.repeat ? kIrRepeatFrame : kIrFullFrame;
    // A negative start means no frame has been sent. The end is exclusive, and a repeat frame has
    // its own length.
    const bool inFrame = r.start >= 0 && r.start <= c.time && c.time < r.start + duration;
    // Active while the button is down, a frame is running or something is still queued, so a short
    // press stays visible until its frame is out.
    c.solution->values.insert(c.component->id, r.down || inFrame || !r.pending.isEmpty() ? 1 : 0);
}

void updateKind(const Context &c)
{
    const CircuitComponent &k = *c.component;
    const QString &id = k.id;
    auto &values = c.solution->values;
    // The displays first: they update on every pass, and none of the kinds
    // below is one of them.
    if (updatePeripheralDisplay(c)) {
    } else if (hasType(k, "led-rgb")) {
        updateRgbLed(c);
    } else if (hasType(k, "lamp")) {
        const PinHandle *p = pinHandles(c, kTwoPins);
        const double v = c.voltageBetweenAt(p[0], p[1]);
        const double vn = keptParameterNumber(c, s("nominalVoltage"), 6);
        const double power = keptParameterNumber(c, s("power"), 1);
        // The same as v / 36 with the defaults: 3 V gives 83 mA and a brightness of 0.25. The
        // brightness uses the square, so polarity does not matter, and it stops at 1.
        c.solution->currents.insert(id, power * v / (vn * vn));
        values.insert(id, std::min(1.0, v * v / (vn * vn)));
    } else if (isDcMotor(k)) {
        updateDcMotor(c);
    } else if (hasType(k, "micro-servo")) {
        updateServo(c);
    } else if (hasType(k, "piezo")) {
        updatePiezo(c);
    } else if (hasType(k, "ir-receiver")) {
        // Called for its effect; the published value comes from the solved voltage instead, so it
        // shows what the circuit really sees on OUT. It is 1 while the powered output is low.
        irReceiverLit(c, true);
        const PinHandle *p = pinHandles(c, kSensorPins);
        const bool low =
            supplyInRange(c, 2.0) && c.voltageBetweenAt(p[Out], p[Gnd]) <= 0.5 * c.voltageBetweenAt(p[Vcc], p[Gnd]);
        values.insert(id, low ? 1 : 0);
    } else if (hasType(k, "ultrasonic-three-pin")) {
        updateUltrasonic(c);
    } else if (hasType(k, "pir")) {
        values.insert(id, supplyInRange(c, 2.0) && parameterBool(*c.parameters, s("motion"), false) ? 1 : 0);
    } else if (hasType(k, "temperature-tmp36") || hasType(k, "soil-moisture")) {
        const PinHandle *p = pinHandles(c, kSensorPins);
        values.insert(id, c.voltageBetweenAt(p[Out], p[Gnd]));
    } else if (hasType(k, "ir-remote")) {
        updateRemote(c);
    } else if (hasType(k, "photodiode")) {
        const PinHandle *h = pinHandles(c, kTwoPins);
        // The current from anode to cathode: the diode's share minus the photocurrent. With no
        // voltage across it the default light gives about -10 µA.
        c.solution->currents.insert(id, peripheralDiodeAt(c, h[0], h[1], false, 0.7)
                                            - keptParameterNumber(c, s("_sensitivity"), 2e-8)
                                                  * keptParameterNumber(c, s("illuminance"), 500));
    } else if (hasType(k, "light-sensor")) {
        const double light =
            keptParameterNumber(c, s("illuminance"), 500) * keptParameterNumber(c, s("_sensitivity"), 2e-6);
        const PinHandle *h = pinHandles(c, kPhotoPins);
        c.solution->currents.insert(id, phototransistorCurrent(light, c.voltageBetweenAt(h[0], h[1])));
    } else if (hasType(k, "microbit") || hasType(k, "microbit-breakout") || hasType(k, "attiny-unspecified")) {
        // The hand-driven boards run no program, so they just show a fixed text and count as
        // active.
        c.solution->texts.insert(id, Localization::tr("Ручные выводы"));
        values.insert(id, 1);
    }
}

bool isPeripheral(const Context &c)
{
    // Tests the prefix that definePeripheral puts before each type, so a new type needs no entry
    // here.
    return c.definition->model.startsWith(QLatin1String("peripheral-"));
}

} // namespace

// True means the part belongs to this family, even when it stamped nothing, as with the infrared
// remote.
bool stampPeripheralModel(const CircuitModelContext &c)
{
    if (!isPeripheral(c))
        return false;
    stampKind(c);
    return true;
}

// Runs on the solved voltages and leaves parts of other families untouched.
void updatePeripheralModel(const CircuitModelContext &c)
{
    if (isPeripheral(c))
        updateKind(c);
}

} // namespace studio::arduino
