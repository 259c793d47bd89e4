/*
 * Helpers shared by the models of peripheral parts: they read checked numbers from a part's
 * parameters, test its supply voltage and add simple electrical elements to the circuit being
 * solved. The readers return a usable number even on bad input and report the problem through the
 * solution's message, while the kept variants remember valid results between calls. The diode and
 * output helpers work on the voltages currently held by the context, so a model calls them again
 * whenever those change. Variants taking pin handles do the same work as those taking pin names.
 */
#include "arduino/models/PeripheralSupport.h"

#include "arduino/components/ComponentDefinition.h"
#include "arduino/models/ModelPins.h"
#include "arduino/models/ModelStamps.h"
#include "core/Localization.h"

#include <QJsonValue>

#include <bit>
#include <cmath>

namespace studio::arduino {

const char *const kParallelLcdPins[15] = {"VSS", "VDD", "RS", "RW", "E",  "A",  "K", "D0",
                                          "D1",  "D2",  "D3", "D4", "D5", "D6", "D7"};
const char *const kSevenSegmentPins[10] = {"COM1", "COM2", "a", "b", "c", "d", "e", "f", "g", "dp"};

// A missing key gives the fallback silently; a wrong type or an out-of-range value gives it too,
// but sets the solution's message, replacing any earlier one. Both bounds are inclusive, and the
// fallback itself is not checked against them.
double peripheralParameter(const CircuitModelContext &c, const QString &key, double fallback, double minimum,
                           double maximum)
{
    const QJsonValue raw = c.parameters->value(key);
    if (raw.isUndefined())
        return fallback;
    if (!raw.isDouble()) {
        c.solution->message = Localization::tr("Некорректный числовой параметр «%1» у «%2».")
                                  .arg(key, Localization::translate(c.definition->title));
        return fallback;
    }
    const double v = raw.toDouble();
    // The finite test is needed because NaN would pass both comparisons.
    if (!std::isfinite(v) || v < minimum || v > maximum) {
        c.solution->message = Localization::tr("Параметр «%1» вне допустимого диапазона у «%2».")
                                  .arg(key, Localization::translate(c.definition->title));
        return fallback;
    }
    return v;
}

namespace {

// Without a slot: a valid value kept for as long as the part's parameters
// are the same object, in a few slots per thread.
double keptPeripheralParameterByObject(const CircuitModelContext &c, const QString &key, double fallback,
                                       double minimum, double maximum)
{
    struct Kept
    {
        const QJsonObject *where = nullptr;
        QJsonObject parameters; // held, so that the same object compares by its shared data
        // Compared by address, not by text, so callers need to pass a long-lived string whose text
        // stays the same.
        const QString *key = nullptr;
        double fallback = 0, minimum = 0, maximum = 0, value = 0;
    };
    thread_local Kept kept[8];
    thread_local int next = 0;
    // Comparing bits lets a NaN bound match itself and keeps 0.0 apart from -0.0.
    const auto same = [](double a, double b) { return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b); };
    Kept *slot = nullptr;
    for (Kept &k : kept) {
        if (k.where == c.parameters && k.key == &key && same(k.fallback, fallback) && same(k.minimum, minimum)
            && same(k.maximum, maximum)) {
            slot = &k;
            break;
        }
    }
    // The address alone proves nothing, as the object there may have been edited or replaced, so
    // the contents must match too.
    if (slot && slot->parameters == *c.parameters) {
        slot->parameters = *c.parameters; // shared from now on, should it be an equal copy
        return slot->value;
    }
    const double v = peripheralParameter(c, key, fallback, minimum, maximum);
    // The returned number cannot tell a legitimate fallback from one caused by an error, so the
    // raw value is checked again.
    const QJsonValue raw = c.parameters->value(key);
    const bool valid =
        raw.isUndefined()
        || (raw.isDouble() && std::isfinite(raw.toDouble()) && raw.toDouble() >= minimum && raw.toDouble() <= maximum);
    if (!slot) {
        // Slots are reused in turn: after index 7 the next one is 0.
        slot = &kept[next];
        next = (next + 1) % 8;
    }
    if (valid)
        *slot = {c.parameters, *c.parameters, &key, fallback, minimum, maximum, v};
    else
        *slot = Kept{};
    return v;
}

} // namespace

double keptPeripheralParameter(const CircuitModelContext &c, const QString &key, double fallback, double minimum,
                               double maximum)
{
    if (!c.slot)
        return keptPeripheralParameterByObject(c, key, fallback, minimum, maximum);
    // A valid value, read with these bounds; an invalid one is read (and
    // reported) again at every call.
    struct Kept
    {
        double fallback = 0, minimum = 0, maximum = 0, value = 0;
    };
    const auto same = [](double a, double b) { return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b); };
    // A hit does not look at the parameters, unlike the path without a slot, so it relies on the
    // slot's entries belonging to the current ones.
    Kept *kept = c.slot->find<Kept>(&key);
    if (kept && same(kept->fallback, fallback) && same(kept->minimum, minimum) && same(kept->maximum, maximum))
        return kept->value;
    const double v = peripheralParameter(c, key, fallback, minimum, maximum);
    const QJsonValue raw = c.parameters->value(key);
    const bool valid =
        raw.isUndefined()
        || (raw.isDouble() && std::isfinite(raw.toDouble()) && raw.toDouble() >= minimum && raw.toDouble() <= maximum);
    if (valid)
        c.slot->keep(&key, Kept{fallback, minimum, maximum, v});
    return v;
}

// Returns the current from anode to cathode; with stamp false it only measures. Above the forward
// voltage the diode is 10 ohms in series with that drop: 2.5 V across a 2 V diode gives 0.05 A. At
// or below it, only a tiny leak remains.
double peripheralDiode(const CircuitModelContext &c, const QString &anode, const QString &cathode, bool stamp,
                       double forwardVoltage)
{
    const double d = c.voltageBetween(anode, cathode);
    if (d > forwardVoltage) {
        if (stamp) {
            c.stampConductance(anode, cathode, 0.1);
            // Offsets the conductance so that the line crosses zero at the forward voltage: 0.1 *
            // 2.5 - 0.1 * 2 = 0.05 A.
            c.stampCurrent(anode, cathode, -0.1 * forwardVoltage);
        }
        return (d - forwardVoltage) / 10;
    }
    if (stamp)
        c.stampConductance(anode, cathode, 1e-10);
    return d * 1e-10;
}

// Keep the constants equal to those of the version by name, or the two would give different
// currents.
double peripheralDiodeAt(const CircuitModelContext &c, PinHandle anode, PinHandle cathode, bool stamp,
                         double forwardVoltage)
{
    const double d = c.voltageBetweenAt(anode, cathode);
    if (d > forwardVoltage) {
        if (stamp) {
            c.stampConductanceAt(anode, cathode, 0.1);
            c.stampCurrentAt(anode, cathode, -0.1 * forwardVoltage);
        }
        return (d - forwardVoltage) / 10;
    }
    if (stamp)
        c.stampConductanceAt(anode, cathode, 1e-10);
    return d * 1e-10;
}

namespace {

// The order matters: p[0] is VCC and p[1] is GND wherever these handles are used.
const char *const kSupplyPins[] = {"VCC", "GND"};

} // namespace

bool supplyInRange(const CircuitModelContext &c, double minimum)
{
    const PinHandle *p = pinHandles(c, kSupplyPins);
    const double v = c.voltageBetweenAt(p[0], p[1]);
    // A NaN voltage fails the comparisons and counts as out of range.
    return v >= minimum && v <= 6;
}

bool i2cDisplaySupplyInRange(const CircuitModelContext &c)
{
    const PinHandle *p = pinHandles(c, kSupplyPins);
    const double v = c.voltageBetweenAt(p[0], p[1]);
    const double low = hasType(*c.component, "seven-segment-four") ? 4.5 : 2.7;
    return v >= low && v <= 5.5;
}

void driveLogicOutput(const CircuitModelContext &c, const QString &pin, bool high)
{
    driveLogicOutputAt(c, c.pinHandle(pin), high);
}

// Outside 2 to 6 V of supply nothing is stamped, so the pin is left undriven rather than low.
void driveLogicOutputAt(const CircuitModelContext &c, PinHandle pin, bool high)
{
    if (!supplyInRange(c, 2.0))
        return;
    const PinHandle *p = pinHandles(c, kSupplyPins);
    const double v = high ? c.voltageBetweenAt(p[0], p[1]) : 0;
    if (pin.valid() && p[1].valid()) {
        // A 50 ohm source referred to GND: with 5 V the offset is 0.1 A, which gives 5 V unloaded
        // and 4.5 V at a 10 mA load. For a low level only the resistance to GND remains.
        c.stampConductanceAt(pin, p[1], 0.02);
        c.stampCurrentAt(pin, p[1], -0.02 * v);
    }
}

bool hasType(const CircuitComponent &component, const char *type)
{
    return component.type == QLatin1String(type);
}

bool isDcMotor(const CircuitComponent &component)
{
    return hasType(component, "dc-motor") || hasType(component, "gearmotor") || hasType(component, "encoder-motor")
           || hasType(component, "vibration-motor");
}

void addPeripheralWarning(const CircuitModelContext &c, const QString &text)
{
    const QString line = Localization::translate(c.definition->title) + QStringLiteral(": ") + text;
    // Repeated calls add a line once; parts with the same title and text share it.
    if (!c.solution->warnings.contains(line))
        c.solution->warnings.append(line);
}

} // namespace studio::arduino
