/*
 * Stamps the analog parts into a circuit solve and afterwards turns the solved voltages into
 * currents, values, warnings and state. Both entry points, stampAnalogModel and updateAnalogModel,
 * get the part's AnalogPart from analogPart and switch on its kind. A stamp picks an operating
 * region from the voltages the context holds and adds a linear piece for it, so curved parts
 * depend on repeated passes. Only timers and relays carry memory: their updates write c.state and
 * their next stamps read it. Pin tables, unit strides and the k array are positional, so the code
 * filling them and the code reading them must agree on order.
 */
#include "arduino/models/AnalogModels.h"

#include "arduino/components/ComponentDefinition.h"
#include "arduino/models/ModelFamilies.h"
#include "arduino/models/ModelKeys.h"
#include "arduino/models/ModelParameters.h"
#include "arduino/models/ModelPins.h"
#include "arduino/models/ModelStamps.h"
#include "core/Localization.h"

#include <algorithm>
#include <cmath>

namespace studio::arduino {

namespace {

using Context = CircuitModelContext;

// The kinds of the family, told apart once by their model strings.
enum class Kind { None, Solar, Timer, Opamp, Comparator, Optocoupler, Bipolar, Mosfet, Relay, Regulator, L293d };

// The Darlington string lacks the analog-bjt- prefix, so it has to be matched by itself to reach
// the bipolar code.
bool isBipolar(const QString &model)
{
    return model.startsWith(QLatin1String("analog-bjt-")) || model == QLatin1String("analog-darlington");
}

// Exact strings and prefixes are mixed: a prefix admits a group whose variants readPart separates
// later. A string with the analog- prefix that matches no test still yields None, which makes
// stampAnalogModel return false.
Kind kindOf(const QString &model)
{
    if (!model.startsWith(QLatin1String("analog-")))
        return Kind::None;
    if (model == QLatin1String("analog-solar-cell"))
        return Kind::Solar;
    if (model.startsWith(QLatin1String("analog-timer-")))
        return Kind::Timer;
    if (model == QLatin1String("analog-opamp"))
        return Kind::Opamp;
    if (model.startsWith(QLatin1String("analog-comparator-")))
        return Kind::Comparator;
    if (model == QLatin1String("analog-optocoupler"))
        return Kind::Optocoupler;
    if (isBipolar(model))
        return Kind::Bipolar;
    if (model.startsWith(QLatin1String("analog-mosfet-")))
        return Kind::Mosfet;
    if (model.startsWith(QLatin1String("analog-relay-")))
        return Kind::Relay;
    if (model == QLatin1String("analog-regulator"))
        return Kind::Regulator;
    if (model == QLatin1String("analog-l293d"))
        return Kind::L293d;
    return Kind::None;
}

// Whether a parameter passes checkParameter (without its message).
bool valid(const Context &c, const QString &key, bool allowZero, double fallback)
{
    return parameterValid(*c.parameters, key, allowZero, fallback);
}

double number(const Context &c, const QString &key, double fallback)
{
    return parameterNumber(*c.parameters, key, fallback);
}

const QString kCoilVoltage = QStringLiteral("coilVoltage");
const QString kCoilResistance = QStringLiteral("coilResistance");
const QString kOpenCircuitVoltage = QStringLiteral("openCircuitVoltage");
const QString kInternalResistance = QStringLiteral("internalResistance");
const QString kIllumination = QStringLiteral("illumination");

// What a part's stamps and updates read of its definition and parameters,
// read once per part: its kind, the variant of the kind, and its numbers.
struct AnalogPart
{
    Kind kind = Kind::None;
    int variant = 0;
    bool checked = true; // every parameter the stamps check passes
    // The meaning of each element depends on kind: readPart fills them and the stamp and update of
    // that kind read them by index. Elements a kind does not use stay 0.
    double k[4] = {0, 0, 0, 0};
};

// s is the polarity, +1 or -1, and multiplies terminal voltages so that one set of equations
// serves both. vbe and vsat are positive magnitudes in volts, and beta multiplies the base
// current.
struct Bipolar
{
    double s;
    double beta;
    double vbe;
    double vsat;
};

// Only analog-bjt-pnp gets the negative sign; every other string that reaches the last line is
// treated as NPN with a gain of 100.
Bipolar bipolar(const QString &model)
{
    if (model == QLatin1String("analog-darlington"))
        return {1, 1000, 1.3, 0.7};
    return {model == QLatin1String("analog-bjt-pnp") ? -1.0 : 1.0, 100, 0.65, 0.15};
}

// s is the polarity sign as in Bipolar, k scales the channel current in amperes per volt squared,
// and warnAbove is the current magnitude in amperes beyond which updateMosfet adds a warning.
struct Mosfet
{
    double s;
    double k;
    double warnAbove;
};

// Polarity comes from the model string but strength comes from the ending of the type, so two
// records sharing a model can differ: k is 1.0 with a 5 A warning limit, or 0.05 with 0.2 A.
Mosfet mosfet(const Context &c)
{
    const bool power = c.definition->type.endsWith(QLatin1String("-depletion"));
    return {c.definition->model == QLatin1String("analog-mosfet-p") ? -1.0 : 1.0, power ? 1.0 : 0.05,
            power ? 5.0 : 0.2};
}

// Comparator variants: bit 0 the LM393's supply pins, bit 1 its two units.
// Timer and relay variants: 1 for the single unit, 0 for the dual.
AnalogPart readPart(const Context &c)
{
    AnalogPart p;
    const QString &model = c.definition->model;
    p.kind = kindOf(model);
    switch (p.kind) {
    case Kind::Timer: p.variant = model == QLatin1String("analog-timer-555") ? 1 : 0; break;
    case Kind::Comparator:
        // The two bits are tested separately, by ending and by whole string.
        // analog-comparator-lm393 gives 1 | 2 = 3, and a model ending in lm339 gives 0, which
        // selects the quad tables for both supply and units.
        p.variant = (model.endsWith(QLatin1String("lm393")) ? 1 : 0)
                    | (model == QLatin1String("analog-comparator-lm393") ? 2 : 0);
        break;
    case Kind::Bipolar: {
        const Bipolar b = bipolar(model);
        p.k[0] = b.s, p.k[1] = b.beta, p.k[2] = b.vbe, p.k[3] = b.vsat;
        break;
    }
    case Kind::Mosfet: {
        const Mosfet m = mosfet(c);
        p.k[0] = m.s, p.k[1] = m.k, p.k[2] = m.warnAbove;
        break;
    }
    case Kind::Relay:
        p.variant = model.endsWith(QLatin1String("spdt")) ? 1 : 0;
        // The keys, zero rules and fallbacks here must match the checkParameter calls in
        // stampRelay. That function repeats the checks only when this flag is false, so a mismatch
        // would let a rejected part be stamped or hide a failure.
        p.checked = valid(c, kCoilVoltage, false, 5) && valid(c, kCoilResistance, false, 70);
        p.k[0] = number(c, kCoilVoltage, 5);
        p.k[1] = number(c, kCoilResistance, 70);
        break;
    case Kind::Regulator: p.k[0] = c.definition->type == QLatin1String("regulator-5v") ? 5.0 : 3.3; break;
    case Kind::Solar:
        p.checked = valid(c, kOpenCircuitVoltage, false, 5) && valid(c, kInternalResistance, false, 25)
                    && valid(c, kIllumination, true, 100);
        // Illumination is a percentage: 50 gives 0.5, and 150 is held at 1.0, so the cell's source
        // never exceeds its open-circuit voltage.
        p.k[0] = std::clamp(number(c, kIllumination, 100) / 100, 0.0, 1.0);
        p.k[1] = number(c, kOpenCircuitVoltage, 5);
        p.k[2] = number(c, kInternalResistance, 25);
        break;
    default: break;
    }
    return p;
}

// The address of this constant, not its value, is the key under which a slot keeps the AnalogPart.
const char kPartTag = 0;

// The part as read once and kept in its slot; without a slot, read into
// local.
const AnalogPart &analogPart(const Context &c, AnalogPart &local)
{
    if (!c.slot)
        return local = readPart(c);
    if (const AnalogPart *kept = c.slot->find<AnalogPart>(&kPartTag))
        return *kept;
    return c.slot->keep(&kPartTag, readPart(c));
}

// A key that was never written reads as 0, so a fresh timer starts with its output low and a fresh
// relay starts released.
double stateValue(const Context &c, StateKey key)
{
    return c.state->values.value(key, 0.0);
}

const QString &id(const Context &c)
{
    return c.component->id;
}

// ---- timers ----

enum TimerPin { TGround, TSupply, TTrigger, TThreshold, TReset, TControl, TDischarge, TOutput, kTimerPins };

const char *const kTimer555Pins[] = {"1", "8", "2", "6", "4", "5", "7", "3"};
// Two rows of eight, one for each unit. Both begin with pins 7 and 14 because the units share
// ground and supply.
const char *const kTimer556Pins[] = {"7", "14", "6", "2",  "4",  "3",  "1",  "5",
                                     "7", "14", "8", "12", "10", "11", "13", "9"};
const char *const kTimer555Keys[] = {"3"};
const char *const kTimer556Keys[] = {"5", "9"};
const StateKey kTimer555State[] = {StateKey(QStringLiteral("q"))};
const StateKey kTimer556State[] = {StateKey(QStringLiteral("q1")), StateKey(QStringLiteral("q2"))};

// Borrowed pointers to the pin handles and state keys. Unit i starts at pins + i * kTimerPins and
// uses stateKeys[i].
struct TimerUnits
{
    const PinHandle *pins; // kTimerPins a unit
    const StateKey *stateKeys;
    int count;
};

TimerUnits timerUnitsOf(const Context &c, const AnalogPart &p)
{
    if (p.variant == 1)
        return {pinHandles(c, kTimer555Pins), kTimer555State, 1};
    return {pinHandles(c, kTimer556Pins), kTimer556State, 2};
}

// Draws each unit from its stored bit without deciding it; updateTimer does that. When the supply
// is outside 4.5 to 16 V the output is not driven and the discharge pin stays open, leaving the
// divider and the 1e10 ohm path.
void stampTimer(const Context &c, const AnalogPart &p)
{
    const TimerUnits units = timerUnitsOf(c, p);
    for (int i = 0; i < units.count; ++i) {
        const PinHandle *u = units.pins + i * kTimerPins;
        // With 5k above and 10k below, an unloaded control pin rests at two thirds of the supply,
        // 6 V from 9 V. An outside voltage on that pin shifts both switching levels, since
        // updateTimer measures against it.
        stampResistorAt(c, u[TSupply], u[TControl], 5000);
        stampResistorAt(c, u[TControl], u[TGround], 10000);
        const double vs = c.voltageBetweenAt(u[TSupply], u[TGround]);
        double discharge = 1e10;
        if (vs >= 4.5 && vs <= 16) {
            if (stateValue(c, units.stateKeys[i]) > 0.5) {
                stampSourceAt(c, u[TOutput], u[TGround], vs - 1, 25);
            } else {
                stampSourceAt(c, u[TOutput], u[TGround], 0.1, 25);
                discharge = 10;
            }
        }
        stampResistorAt(c, u[TDischarge], u[TGround], discharge);
    }
}

// Computes the next bit of each unit from the solved voltages. A bad supply or a reset below 0.7 V
// forces 0 before the other inputs are looked at.
void updateTimer(const Context &c, const AnalogPart &p)
{
    const TimerUnits units = timerUnitsOf(c, p);
    const QString *keys = p.variant == 1 ? partKeys(c, kTimer555Keys) : partKeys(c, kTimer556Keys);
    for (int i = 0; i < units.count; ++i) {
        const PinHandle *u = units.pins + i * kTimerPins;
        const double vs = c.voltageBetweenAt(u[TSupply], u[TGround]);
        double bit = stateValue(c, units.stateKeys[i]) > 0.5 ? 1 : 0;
        if (vs < 4.5 || vs > 16)
            bit = 0;
        else if (c.voltageBetweenAt(u[TReset], u[TGround]) < 0.7)
            bit = 0;
        else {
            const double vc = c.voltageBetweenAt(u[TControl], u[TGround]);
            // Trigger is tested first and so wins over threshold. With the control pin at 6 V, a
            // trigger below 3 V sets the bit and a threshold above 6 V clears it; between those
            // levels the old bit stays, which is what lets the timer time and oscillate.
            if (c.voltageBetweenAt(u[TTrigger], u[TGround]) < 0.5 * vc)
                bit = 1;
            else if (c.voltageBetweenAt(u[TThreshold], u[TGround]) > vc)
                bit = 0;
        }
        c.state->values.insert(units.stateKeys[i], bit);
        // The reported value comes from the solved output voltage, not from the new bit, so a bit
        // that has just flipped shows here only after another stamp and solve.
        c.solution->values.insert(keys[i], c.voltageBetweenAt(u[TOutput], u[TGround]) > 0.5 * vs ? 1 : 0);
    }
}

// ---- op-amp ----

const char *const kOpampPins[] = {"4", "7", "3", "2", "6"};

// Models the output as a 100 ohm source that follows a tanh curve and stays 1 V inside each supply
// rail. The large resistors give the supply and input pins a path to the negative rail even when
// nothing else is connected.
void stampOpamp(const Context &c)
{
    const PinHandle *p = pinHandles(c, kOpampPins);
    const PinHandle vMinus = p[0], vPlus = p[1], inPlus = p[2], inMinus = p[3], out = p[4];
    stampResistorAt(c, vPlus, vMinus, 10e6);
    stampResistorAt(c, inPlus, vMinus, 100e6);
    stampResistorAt(c, inMinus, vMinus, 100e6);
    const double vs = c.voltageBetweenAt(vPlus, vMinus);
    // Below 3 V the output is left undriven. The limit also keeps swing at 0.5 or more, so the
    // division by swing further down cannot meet zero.
    if (vs < 3)
        return;
    // With a 5 V supply swing is 1.5 and mid is 2.5, so the output ranges from 1 V to 4 V above
    // the negative rail, and equal inputs put it at 2.5 V.
    const double swing = 0.5 * vs - 1;
    const double mid = 0.5 * vs;
    const double vd = c.voltageBetweenAt(inPlus, inMinus);
    const double t = std::tanh(1e4 * vd / swing);
    const double target = swing * t + mid;
    // The derivative of target with respect to vd: 10000 at balance, falling towards 0 as the
    // output nears a limit.
    const double slope = 1e4 * (1 - t * t);
    c.stampConductanceAt(out, vMinus, 0.01);
    c.stampControlledCurrentAt(out, vMinus, inPlus, inMinus, -0.01 * slope);
    // Together the three stamps give the current 0.01 * (vout - target - slope * (new vd - vd)),
    // the tangent at the present input difference. Subtracting vd * slope here is necessary
    // because the controlled source multiplies the whole new difference, not just its change.
    c.stampCurrentAt(out, vMinus, -0.01 * (target - vd * slope));
}

void updateOpamp(const Context &c)
{
    const PinHandle *p = pinHandles(c, kOpampPins);
    c.solution->values.insert(id(c), c.potentialAt(p[4]) - c.potentialAt(p[0]));
}

// ---- comparators ----

// Supply, ground, then plus, minus and output of each unit.
const char *const kLm393Pins[] = {"8", "4", "3", "2", "1", "5", "6", "7"};
const char *const kLm339Pins[] = {"3", "12", "7", "6", "1", "5", "4", "2", "9", "8", "14", "11", "10", "13"};
const char *const kLm393Keys[] = {"1", "7"};
const char *const kLm339Keys[] = {"1", "2", "14", "13"};

struct ComparatorPins
{
    PinHandle supply, ground;
    const PinHandle *units; // plus, minus, output
    int count;
};

// Skips the two supply entries, so units points at the first plus input and the units follow in
// steps of three. Supply and unit tables are chosen by different bits of the variant.
ComparatorPins comparatorPins(const Context &c, const AnalogPart &p)
{
    const PinHandle *supplyTable = (p.variant & 1) ? pinHandles(c, kLm393Pins) : pinHandles(c, kLm339Pins);
    const PinHandle *unitTable = (p.variant & 2) ? pinHandles(c, kLm393Pins) : pinHandles(c, kLm339Pins);
    return {supplyTable[0], supplyTable[1], unitTable + 2, (p.variant & 2) ? 2 : 4};
}

// The outputs can only pull down: 10 ohms to ground or practically open. A high level therefore
// has to come from a pull-up in the circuit.
void stampComparator(const Context &c, const AnalogPart &p)
{
    const ComparatorPins k = comparatorPins(c, p);
    stampResistorAt(c, k.supply, k.ground, 10e6);
    const double vs = c.voltageBetweenAt(k.supply, k.ground);
    for (int i = 0; i < k.count; ++i) {
        const PinHandle *u = k.units + 3 * i;
        stampResistorAt(c, u[0], k.ground, 1e9);
        stampResistorAt(c, u[1], k.ground, 1e9);
        // Equal inputs count as released. With a 5 V supply, plus at 1.0 V and minus at 1.2 V sink
        // the output; below 2 V of supply no output sinks.
        const bool sinking = vs >= 2 && c.voltageBetweenAt(u[0], u[1]) < 0;
        stampResistorAt(c, u[2], k.ground, sinking ? 10 : 1e10);
    }
}

void updateComparator(const Context &c, const AnalogPart &p)
{
    const ComparatorPins k = comparatorPins(c, p);
    const QString *keys = (p.variant & 2) ? partKeys(c, kLm393Keys) : partKeys(c, kLm339Keys);
    for (int i = 0; i < k.count; ++i)
        c.solution->values.insert(keys[i], c.voltageBetweenAt(k.units[3 * i + 2], k.ground));
}

// ---- optocoupler ----

const char *const kOptocouplerPins[] = {"1", "2", "6", "4", "5"};

// Current of the LED branch, which is 1.2 V in series with 10 ohms: 1.3 V across it gives 10 mA,
// and anything up to 1.2 V gives 0. The constants must match the diode stamped in
// stampOptocoupler, or drive and reported current would disagree with the circuit.
double ledCurrent(const Context &c, const PinHandle *p)
{
    return std::max(0.0, (c.potentialAt(p[0]) - c.potentialAt(p[1]) - 1.2) / 10);
}

void stampOptocoupler(const Context &c)
{
    const PinHandle *p = pinHandles(c, kOptocouplerPins);
    const PinHandle anode = p[0], cathode = p[1], base = p[2], emitter = p[3], collector = p[4];
    stampDiodeAt(c, anode, cathode, 1.2, 10);
    stampDiodeAt(c, base, emitter, 0.65, 10);
    const double ib = std::max(0.0, (c.potentialAt(base) - c.potentialAt(emitter) - 0.65) / 10);
    // Base current is multiplied by 100 while LED current passes over one to one, and the two add
    // up, so the output transistor can be driven by light, by its base pin or by both.
    const double drive = 100 * ib + ledCurrent(c, p);
    stampResistorAt(c, collector, emitter, 1e10);
    const double vce = c.voltageBetweenAt(collector, emitter);
    if (drive <= 0)
        return;
    // The collector current is the smaller of the drive and a 5 ohm line starting at 0.2 V. At 5 V
    // that line allows 0.96 A, so a 10 mA drive acts as a constant current; at 0.22 V it allows
    // only 4 mA and the line is stamped instead, with -0.04 being 0.2 V times 0.2 S.
    if (drive >= std::max(0.0, (vce - 0.2) / 5)) {
        c.stampConductanceAt(collector, emitter, 0.2);
        c.stampCurrentAt(collector, emitter, -0.04);
    } else {
        c.stampCurrentAt(collector, emitter, drive);
    }
}

void updateOptocoupler(const Context &c)
{
    const double led = ledCurrent(c, pinHandles(c, kOptocouplerPins));
    c.solution->currents.insert(id(c), led);
    // Relative brightness, reaching 1 at an LED current of 10 mA.
    c.solution->values.insert(id(c), std::clamp(led / 0.01, 0.0, 1.0));
}

// ---- L293D ----

// Ground, the three other ground pins, VCC1, VCC2, then each channel's
// enable, input and output.
const char *const kL293dPins[] = {"4", "5", "12", "13", "16", "8",  "1", "2",  "3",
                                  "1", "7", "6",  "9",  "10", "11", "9", "15", "14"};
// The outputs by handle, and the keys of their values.
const char *const kL293dOutputs[] = {"3", "6", "11", "14"};

// Ties the four ground pins together through 0.01 ohms, then drives each enabled channel as a
// source with 2 ohms in series. Without at least 4 V on VCC1 and 2 V on VCC2, no output is driven.
void stampL293d(const Context &c)
{
    const PinHandle *p = pinHandles(c, kL293dPins);
    const PinHandle gnd = p[0];
    for (int i = 1; i <= 3; ++i)
        stampResistorAt(c, p[i], gnd, 0.01);
    stampResistorAt(c, p[4], gnd, 10e6);
    stampResistorAt(c, p[5], gnd, 10e6);
    const double v1 = c.voltageBetweenAt(p[4], gnd);
    const double v2 = c.voltageBetweenAt(p[5], gnd);
    if (!(v1 >= 4 && v2 >= 2))
        return;
    for (int ch = 0; ch < 4; ++ch) {
        // Six supply and ground entries come before the channels, each of which takes three.
        // Channel 2 starts at 6 + 3 * 2 = 12: enable 9, input 10, output 11. Channels share
        // enables in pairs, hence the repeated pin names in the table.
        const PinHandle *h = p + 6 + 3 * ch;
        // A disabled channel stamps nothing, so its output floats instead of being pulled low.
        if (c.voltageBetweenAt(h[0], gnd) <= 2)
            continue;
        // The high level follows VCC2, not VCC1: 12 V there gives 10.8 V before the drop in the 2
        // ohms.
        const double level = c.voltageBetweenAt(h[1], gnd) > 2 ? v2 - 1.2 : 0.8;
        stampSourceAt(c, h[2], gnd, level, 2);
    }
}

void updateL293d(const Context &c)
{
    const PinHandle gnd = pinHandles(c, kL293dPins)[0];
    const PinHandle *out = pinHandles(c, kL293dOutputs);
    const QString *keys = partKeys(c, kL293dOutputs);
    // The part's own value is the voltage between the first two outputs, so its sign tells the
    // direction for a load bridged across pins 3 and 6.
    c.solution->values.insert(id(c), c.potentialAt(out[0]) - c.potentialAt(out[1]));
    for (int i = 0; i < 4; ++i)
        c.solution->values.insert(keys[i], c.voltageBetweenAt(out[i], gnd));
}

// ---- bipolar transistors ----

const char *const kBipolarPins[] = {"C", "B", "E"};

Bipolar bipolarOf(const AnalogPart &p)
{
    return {p.k[0], p.k[1], p.k[2], p.k[3]};
}

// Stamps both junctions as diodes and then, when the base conducts, a collector current limited by
// either gain or saturation. The diodes are reversed for a negative sign; after that, voltages
// multiplied by s let the rest be written once.
void stampBipolar(const Context &c, const AnalogPart &part)
{
    const Bipolar k = bipolarOf(part);
    const PinHandle *p = pinHandles(c, kBipolarPins);
    const PinHandle C = p[0], B = p[1], E = p[2];
    const double vbe = k.s * c.voltageBetweenAt(B, E);
    if (k.s > 0) {
        stampDiodeAt(c, B, E, k.vbe, 10);
        stampDiodeAt(c, B, C, k.vbe, 10);
    } else {
        stampDiodeAt(c, E, B, k.vbe, 10);
        stampDiodeAt(c, C, B, k.vbe, 10);
    }
    stampResistorAt(c, C, E, 1e9);
    const double ib = std::max(0.0, (vbe - k.vbe) / 10);
    const double vce = k.s * c.voltageBetweenAt(C, E);
    if (!(ib > 0 && vce > k.vsat))
        return;
    // Saturation is a 1 ohm line starting at vsat. An NPN with 0.66 V on its base has ib = 1 mA
    // and could carry 0.1 A: at 5 V across it the line allows 4.85 A, so gain decides, while at
    // 0.2 V it allows 0.05 A and the line decides.
    if (std::max(0.0, vce - k.vsat) > k.beta * ib) {
        c.stampControlledCurrentAt(C, E, B, E, k.beta / 10);
        // The controlled source multiplies the full base-emitter voltage, so this constant takes
        // off the part below vbe. The sum is s * beta * ib, and it keeps following the base
        // voltage within the solve.
        c.stampCurrentAt(C, E, -k.s * k.beta * k.vbe / 10);
    } else {
        c.stampConductanceAt(C, E, 1);
        c.stampCurrentAt(C, E, -k.s * k.vsat);
    }
}

void updateBipolar(const Context &c, const AnalogPart &part)
{
    const Bipolar k = bipolarOf(part);
    const PinHandle *p = pinHandles(c, kBipolarPins);
    const double ib = std::max(0.0, (k.s * (c.potentialAt(p[1]) - c.potentialAt(p[2])) - k.vbe) / 10);
    const double v = std::max(0.0, k.s * (c.potentialAt(p[0]) - c.potentialAt(p[2])) - k.vsat);
    // The smaller of the two limits gives the same current as the region stamped by stampBipolar,
    // with the sign showing its direction. The collector-base diode and the leakage are not
    // included.
    c.solution->currents.insert(id(c), k.s * std::min(v, k.beta * ib));
    c.solution->values.insert(id(c), ib > 1e-8 ? 1 : 0);
}

// ---- MOSFETs ----

const char *const kMosfetPins[] = {"D", "G", "S"};

Mosfet mosfetOf(const AnalogPart &p)
{
    return {p.k[0], p.k[1], p.k[2]};
}

// A square-law channel with a fixed 2 V threshold, linearised at the present voltages, plus
// leakage and a body diode. The diode and leakage are stamped before the cut-off test because they
// also act when the channel is off.
void stampMosfet(const Context &c, const AnalogPart &part)
{
    const Mosfet m = mosfetOf(part);
    const PinHandle *p = pinHandles(c, kMosfetPins);
    const PinHandle D = p[0], G = p[1], S = p[2];
    const double vgs = c.voltageBetweenAt(G, S);
    const double vov = m.s * vgs - 2;
    stampResistorAt(c, G, S, 1e10);
    stampResistorAt(c, D, S, 1e9);
    if (m.s > 0)
        stampDiodeAt(c, S, D, 0.7, 1);
    else
        stampDiodeAt(c, D, S, 0.7, 1);
    if (vov <= 0)
        return;
    const double vds = c.voltageBetweenAt(D, S);
    const double w = m.s * vds;
    double gm, id0, gds;
    // Below saturation the current still depends on vds; above it only the gate matters. Both
    // formulas give 0.5 * k * vov * vov where vov equals w, so the current does not jump. With k =
    // 0.05 and vov = 3, a w of 1 gives 0.125 A and a w of 5 gives 0.225 A.
    if (vov > w) {
        gm = m.k * w;
        id0 = m.k * (vov * w - 0.5 * w * w);
        gds = m.k * (vov - w);
    } else {
        gm = m.k * vov;
        id0 = 0.5 * m.k * vov * vov;
        gds = 1e-9;
    }
    c.stampConductanceAt(D, S, gds);
    c.stampControlledCurrentAt(D, S, G, S, gm);
    // Makes the tangent pass through the present operating point: at the same vgs and vds the
    // three stamps add up to s * id0. Only id0 needs the sign, because in the two slopes it
    // cancels out.
    c.stampCurrentAt(D, S, m.s * id0 - gm * vgs - gds * vds);
}

void updateMosfet(const Context &c, const AnalogPart &part)
{
    const Mosfet m = mosfetOf(part);
    const PinHandle *p = pinHandles(c, kMosfetPins);
    const double vov = m.s * (c.potentialAt(p[1]) - c.potentialAt(p[2])) - 2;
    const double vds = c.potentialAt(p[0]) - c.potentialAt(p[2]);
    const double w = m.s * vds;
    double idc = 0;
    if (vov > 0)
        idc = vov > w ? (vov * w - 0.5 * w * w) * m.k : 0.5 * m.k * vov * vov;
    // Current of the body diode, 0.7 V and 1 ohm as stamped, signed as drain current. It opposes
    // the normal channel direction, so an n-channel part with its drain 1 V below its source adds
    // -0.3 A.
    const double body = m.s > 0 ? -std::max(0.0, -vds - 0.7) : std::max(0.0, vds - 0.7);
    const double current = m.s * idc + body;
    c.solution->currents.insert(id(c), current);
    c.solution->values.insert(id(c), vov > 0 ? 1 : 0);
    if (std::abs(current) > m.warnAbove)
        c.solution->warnings.append(
            Localization::tr("Ток MOSFET превышает номинальный диапазон учебной модели; нагрев не рассчитывается."));
}

// ---- relays ----

// The coil, then COM, NC and NO of each pole.
const char *const kSpdtPins[] = {"coil1", "coil2", "COM", "NC", "NO"};
const char *const kDpdtPins[] = {"coil1", "coil2", "COM1", "NC1", "NO1", "COM2", "NC2", "NO2"};
const StateKey kClosed{QStringLiteral("closed")};
const StateKey kContact{QStringLiteral("contact")};

const PinHandle *relayPins(const Context &c, const AnalogPart &p)
{
    return p.variant == 1 ? pinHandles(c, kSpdtPins) : pinHandles(c, kDpdtPins);
}

// Invalid parameters leave the relay out of the circuit entirely. The checks are repeated here
// only for a part that failed in readPart, so that checkParameter can give its message.
void stampRelay(const Context &c, const AnalogPart &part)
{
    if (!part.checked && (!checkParameter(c, kCoilVoltage, false, 5) || !checkParameter(c, kCoilResistance, false, 70)))
        return;
    const PinHandle *p = relayPins(c, part);
    stampResistorAt(c, p[0], p[1], part.k[1]);
    // A settle takes no time: every settle of one instant keeps the contacts
    // of the last timed step, however often the instant is settled again.
    const bool closed = stateValue(c, c.dt.positive() ? kClosed : kContact) > 0.5;
    const double nc = closed ? 1e10 : 0.05;
    const double no = closed ? 0.05 : 1e10;
    const int poles = part.variant == 1 ? 1 : 2;
    for (int i = 0; i < poles; ++i) {
        // Skips the two coil pins; each pole is then COM, NC, NO. All poles use the same closed
        // flag and switch together.
        const PinHandle *pole = p + 2 + 3 * i;
        stampResistorAt(c, pole[0], pole[1], nc);
        stampResistorAt(c, pole[0], pole[2], no);
    }
}

// Decides the armature position from the coil voltage, whose polarity does not matter.
void updateRelay(const Context &c, const AnalogPart &part)
{
    const PinHandle *p = relayPins(c, part);
    const double coil = c.potentialAt(p[0]) - c.potentialAt(p[1]);
    const double vc = std::abs(coil);
    const double rated = part.k[0];
    const bool prev = stateValue(c, kClosed) > 0.5;
    // Pull-in and release levels differ so the contacts do not chatter. A 5 V coil closes at 3.5 V
    // and, once closed, holds down to 1 V; 2 V keeps a closed relay closed but does not close an
    // open one.
    const double closed = (vc >= 0.7 * rated || (vc >= 0.2 * rated && prev)) ? 1 : 0;
    c.state->values.insert(kClosed, closed);
    // kClosed follows every update, but kContact, which stampRelay reads when dt is not positive,
    // moves only here. Writing it in untimed updates would let the contacts change between settles
    // of one instant.
    if (c.dt.positive())
        c.state->values.insert(kContact, closed);
    c.solution->currents.insert(id(c), coil / part.k[1]);
    c.solution->values.insert(id(c), closed);
}

// ---- regulators ----

const char *const kRegulatorPins[] = {"IN", "GND", "OUT"};

// Regulates through 0.1 ohms towards a target that needs 1.5 V of headroom, limits the output to 1
// A and draws that current from the input. Without positive input voltage only a 1e9 ohm path
// remains on the output.
void stampRegulator(const Context &c, const AnalogPart &part)
{
    const PinHandle *p = pinHandles(c, kRegulatorPins);
    const PinHandle in = p[0], gnd = p[1], out = p[2];
    const double vn = part.k[0];
    const double vin = c.voltageBetweenAt(in, gnd);
    const double vout = c.voltageBetweenAt(out, gnd);
    if (vin <= 0) {
        stampResistorAt(c, out, gnd, 1e9);
        return;
    }
    // The slope of target against vin: 1 while the output follows the input, otherwise 0. For a 5
    // V part, 6 V in gives a target of 4.5 V with slope 1, and 6.5 V or more gives 5 V with slope
    // 0.
    const double tracking = (vin > 1.5 && vin < vn + 1.5) ? 1 : 0;
    const double target = std::min(vn, std::max(0.0, vin - 1.5));
    const double need = (target - vout) / 0.1;
    // Current limit: with a 5 V target and 4.8 V at the output, need is 2 A, so a fixed 1 A is
    // delivered. The input carries the same 1 A plus 5 mA of the regulator's own.
    if (need > 1) {
        c.stampCurrentAt(out, gnd, -1);
        c.stampCurrentAt(in, gnd, 1 + 0.005);
        return;
    }
    c.stampConductanceAt(out, gnd, 10);
    c.stampControlledCurrentAt(out, gnd, in, gnd, -10 * tracking);
    // Subtracting vin * tracking removes what the controlled source already adds, so the output
    // current becomes 10 * (vout - target) with target moving along with vin.
    c.stampCurrentAt(out, gnd, -10 * (target - vin * tracking));
    // Mirrors the output current at the input, with 5 mA added, while the part delivers. If
    // something holds the output above target, need is negative and this is skipped, so no current
    // is pushed back into the input.
    if (need > 0) {
        c.stampControlledCurrentAt(in, gnd, out, gnd, -10);
        c.stampConductanceAt(in, gnd, 10 * tracking);
        c.stampCurrentAt(in, gnd, 0.005 + 10 * (target - vin * tracking));
    }
}

void updateRegulator(const Context &c, const AnalogPart &part)
{
    const PinHandle *p = pinHandles(c, kRegulatorPins);
    const double vin = c.potentialAt(p[0]) - c.potentialAt(p[1]);
    const double vout = c.potentialAt(p[2]) - c.potentialAt(p[1]);
    // Repeats the target and 0.1 ohm formula of stampRegulator and clamps to the range it can
    // deliver, so current sunk by the output is reported as 0.
    const double iout = std::clamp((std::min(part.k[0], std::max(0.0, vin - 1.5)) - vout) / 0.1, 0.0, 1.0);
    c.solution->currents.insert(id(c), iout);
    c.solution->values.insert(id(c), vout);
    if (iout > 0.95)
        c.solution->warnings.append(Localization::tr("Стабилизатор: ток близок к пределу учебной модели 1 А."));
}

// ---- solar cell ----

const char *const kSolarPins[] = {"p", "n"};

// k: the lit fraction, the open-circuit voltage, the internal resistance.
void stampSolar(const Context &c, const AnalogPart &part)
{
    if (!part.checked
        && (!checkParameter(c, kOpenCircuitVoltage, false, 5) || !checkParameter(c, kInternalResistance, false, 25)
            || !checkParameter(c, kIllumination, true, 100)))
        return;
    const PinHandle *p = pinHandles(c, kSolarPins);
    stampSourceAt(c, p[0], p[1], part.k[0] * part.k[1], part.k[2]);
}

void updateSolar(const Context &c, const AnalogPart &part)
{
    const PinHandle *p = pinHandles(c, kSolarPins);
    const double f = part.k[0];
    // Current into the positive terminal, so a cell that delivers power reads negative. At half
    // illumination with 5 V and 25 ohms, a short circuit gives (0 - 2.5) / 25 = -0.1 A.
    c.solution->currents.insert(id(c), (c.potentialAt(p[0]) - c.potentialAt(p[1]) - f * part.k[1]) / part.k[2]);
    c.solution->values.insert(id(c), f);
}

} // namespace

// Returns pin names in the order plus, minus, output, and the quad list for any model other than
// the exact LM393 string. The same wiring is held in kLm393Pins and kLm339Pins, so a change must
// be made in both places.
QList<ComparatorUnit> comparatorUnits(const QString &model)
{
    // Built once: the stamps and updates ask on every pass.
    const auto name = [](const char *n) { return QString::fromLatin1(n); };
    static const QList<ComparatorUnit> dual{{name("3"), name("2"), name("1")}, {name("5"), name("6"), name("7")}};
    static const QList<ComparatorUnit> quad{{name("7"), name("6"), name("1")},
                                            {name("5"), name("4"), name("2")},
                                            {name("9"), name("8"), name("14")},
                                            {name("11"), name("10"), name("13")}};
    return model == QLatin1String("analog-comparator-lm393") ? dual : quad;
}

QList<TimerUnit> timerUnits(const QString &model)
{
    // The list must hold nine strings, as p[0] to p[8] are read unconditionally: eight pins in
    // TimerPin order, then the state key. They must agree with the kTimer pin and state tables
    // that the stamps use.
    auto unit = [](std::initializer_list<const char *> pins) {
        QStringList p;
        for (const char *n : pins)
            p.append(QString::fromLatin1(n));
        return TimerUnit{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]};
    };
    // Built once, as the comparators' units.
    static const QList<TimerUnit> single{unit({"1", "8", "2", "6", "4", "5", "7", "3", "q"})};
    static const QList<TimerUnit> dual{unit({"7", "14", "6", "2", "4", "3", "1", "5", "q1"}),
                                       unit({"7", "14", "8", "12", "10", "11", "13", "9", "q2"})};
    return model == QLatin1String("analog-timer-555") ? single : dual;
}

// Returns false only when the model string belongs to no kind here. A part whose parameters fail
// their check still returns true, although nothing was stamped for it.
bool stampAnalogModel(const CircuitModelContext &c)
{
    AnalogPart local;
    const AnalogPart &p = analogPart(c, local);
    switch (p.kind) {
    case Kind::None: return false;
    case Kind::Solar: stampSolar(c, p); break;
    case Kind::Timer: stampTimer(c, p); break;
    case Kind::Opamp: stampOpamp(c); break;
    case Kind::Comparator: stampComparator(c, p); break;
    case Kind::Optocoupler: stampOptocoupler(c); break;
    case Kind::Bipolar: stampBipolar(c, p); break;
    case Kind::Mosfet: stampMosfet(c, p); break;
    case Kind::Relay: stampRelay(c, p); break;
    case Kind::Regulator: stampRegulator(c, p); break;
    case Kind::L293d: stampL293d(c); break;
    }
    return true;
}

// Has to run on solved voltages, since what it stores in c.state decides how timers and relays are
// stamped next. A model of no known kind is passed over and changes nothing.
void updateAnalogModel(const CircuitModelContext &c)
{
    AnalogPart local;
    const AnalogPart &p = analogPart(c, local);
    switch (p.kind) {
    case Kind::None: break;
    case Kind::Solar: updateSolar(c, p); break;
    case Kind::Timer: updateTimer(c, p); break;
    case Kind::Relay: updateRelay(c, p); break;
    case Kind::Opamp: updateOpamp(c); break;
    case Kind::Comparator: updateComparator(c, p); break;
    case Kind::Regulator: updateRegulator(c, p); break;
    case Kind::Optocoupler: updateOptocoupler(c); break;
    case Kind::L293d: updateL293d(c); break;
    case Kind::Bipolar: updateBipolar(c, p); break;
    case Kind::Mosfet: updateMosfet(c, p); break;
    }
}

} // namespace studio::arduino
