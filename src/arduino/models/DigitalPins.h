// Private to the digital models: an IC's pins by number, its rails and
// levels, shared by the logic chips and the PCF8574 expander.
#pragma once

#include "arduino/models/DigitalModels.h"
#include "arduino/models/ModelParameters.h"
#include "arduino/models/ModelPins.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace studio::arduino::digital {

using Context = CircuitModelContext;

// The ground potential and the supply above it, read once for the several
// pins a model looks at.
struct Rails
{
    double ground = 0;
    double supply = 0;
    const PinHandle *pins = nullptr; // of "0".."63", for the pins looked at after
};

// Pins "0".."63" by number, looked up once per part: a model reads many
// pins a pass, each then without a lookup of its own.
inline const char *const kIcPinNames[] = {"0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12",
                                          "13", "14", "15", "16", "17", "18", "19", "20", "21", "22", "23", "24", "25",
                                          "26", "27", "28", "29", "30", "31", "32", "33", "34", "35", "36", "37", "38",
                                          "39", "40", "41", "42", "43", "44", "45", "46", "47", "48", "49", "50", "51",
                                          "52", "53", "54", "55", "56", "57", "58", "59", "60", "61", "62", "63"};
inline constexpr int kIcPinCount = int(std::size(kIcPinNames));

inline const PinHandle *icPins(const Context &c)
{
    return pinHandles(c, kIcPinNames);
}

inline PinHandle pinOf(const Context &c, const PinHandle *pins, int pin)
{
    return pin >= 0 && pin < kIcPinCount ? pins[pin] : icPin(c, pin);
}

inline Rails rails(const Context &c, const DigitalIc &ic)
{
    const PinHandle *pins = icPins(c);
    const double ground = c.potentialAt(pinOf(c, pins, ic.gndPin));
    return {ground, c.potentialAt(pinOf(c, pins, ic.vccPin)) - ground, pins};
}

// The plain level of a pin now.
inline bool level(const Context &c, const Rails &r, int pin)
{
    return c.potentialAt(pinOf(c, r.pins, pin)) - r.ground > 0.5 * r.supply;
}

inline void stampOutput(const Context &c, const PinHandle *pins, int vccPin, int gndPin, int pin, bool high,
                        double ohms)
{
    stampResistorAt(c, pinOf(c, pins, pin), pinOf(c, pins, high ? vccPin : gndPin), ohms);
}

inline bool level(const Context &c, const DigitalIc &ic, int pin)
{
    return level(c, rails(c, ic), pin);
}

inline int bits(const Context &c, const Rails &r, std::initializer_list<int> pins)
{
    int value = 0, bit = 0;
    for (int pin : pins)
        value |= (level(c, r, pin) ? 1 : 0) << bit++;
    return value;
}

inline int bits(const Context &c, const DigitalIc &ic, std::initializer_list<int> pins)
{
    return bits(c, rails(c, ic), pins);
}

// What the stamps and updates read of a part's kind and parameters, once
// per part: its IC (none for a part of no IC kind) and output resistance.
struct DigitalPart
{
    const DigitalIc *ic = nullptr;
    double outputResistance = 25;
};

inline double outputResistance(const Context &c)
{
    return std::clamp(parameterNumber(*c.parameters, QStringLiteral("outputResistance"), 25), 1.0, 1e6);
}

inline const char kPartTag = 0;

// The part's IC and output resistance, kept with the part.
inline const DigitalPart &digitalPart(const Context &c, DigitalPart &local)
{
    const auto read = [&c] {
        DigitalPart p;
        p.ic = findDigitalIc(c.component->type);
        if (p.ic)
            p.outputResistance = outputResistance(c);
        return p;
    };
    if (!c.slot)
        return local = read();
    if (const DigitalPart *kept = c.slot->find<DigitalPart>(&kPartTag))
        return *kept;
    return c.slot->keep(&kPartTag, read());
}

// The PCF8574's stamps and its update of a pass (DigitalPcf8574.cpp).
void stampPcf8574(const Context &c, const DigitalIc &ic);
void updatePcf8574(const Context &c, const Rails &r);

} // namespace studio::arduino::digital
