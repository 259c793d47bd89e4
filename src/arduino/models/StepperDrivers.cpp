// The A4988, DRV8825 and S2210 step/direction drivers: supply windows, logic
// inputs, microstep tables, the step counter and the two output bridges.
#include "arduino/models/ModelKeys.h"
#include "arduino/models/ModelPins.h"
#include "arduino/models/ModelStamps.h"
#include "arduino/models/StepperModels.h"
#include "core/Localization.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

namespace studio::arduino {

namespace {

// Returns a reference, so callers may pass on the address of the name as well as its text.
const QString &s(const char *text)
{
    return literalName(text);
}

enum class Driver { A4988, Drv8825, S2210 };

// Falls back to A4988 for a model string that is neither of the other two, so callers establish
// that the part is a step/direction driver first.
Driver driverOf(const CircuitModelContext &c)
{
    const QString &m = c.definition->model;
    if (m == QLatin1String("stepper-drv8825"))
        return Driver::Drv8825;
    if (m == QLatin1String("stepper-s2210"))
        return Driver::S2210;
    return Driver::A4988;
}

// Every pin a driver model reads or stamps, by handle; a driver lacks some.
enum Pin {
    Gnd,
    GndM,
    Vmot,
    Vm,
    Step,
    Dir,
    En,
    Reset,
    Sleep,
    Vdd,
    Vio,
    Fault,
    Error,
    Index,
    Cfg0,
    Cfg1,
    Cfg2,
    Cfg5,
    Ms1,
    Ms2,
    Ms3,
    M0,
    M1,
    M2,
    W1A,
    W1B,
    W2A,
    W2B,
    WA1,
    WA2,
    WB1,
    WB2
};
// The order must match Pin entry for entry, because the enumerators index the handle array made
// from these names.
const char *const kDriverPins[] = {"GND",   "GND_M", "VMOT", "VM",    "STEP",  "DIR",   "EN",   "RESET",
                                   "SLEEP", "VDD",   "VIO",  "FAULT", "ERROR", "INDEX", "CFG0", "CFG1",
                                   "CFG2",  "CFG5",  "MS1",  "MS2",   "MS3",   "M0",    "M1",   "M2",
                                   "1A",    "1B",    "2A",   "2B",    "A1",    "A2",    "B1",   "B2"};

const PinHandle *driverPins(const CircuitModelContext &c)
{
    return pinHandles(c, kDriverPins);
}

// One row of constants per driver, so the shared code picks pins and limits by table instead of
// branching. Voltages are in volts and the current limits in amperes.
struct DriverTraits
{
    Pin supplyPin;
    double supplyMin, supplyMax;
    double logicMin; // 0: no logic supply
    Pin modePins[3]; // Gnd where there is none
    Pin windingA[2];
    Pin windingB[2];
    double limitFallback, limitMax;
};

const DriverTraits &traits(Driver d)
{
    static const DriverTraits a4988{Vmot, 8, 35, 3.0, {Ms1, Ms2, Ms3}, {W1A, W1B}, {W2A, W2B}, 0.5, 2};
    static const DriverTraits drv{Vmot, 8.2, 45, 0, {M0, M1, M2}, {WA1, WA2}, {WB1, WB2}, 0.5, 2.5};
    static const DriverTraits s2210{Vm, 4.5, 36, 2.2, {Cfg0, Cfg1, Gnd}, {WA1, WA2}, {WB1, WB2}, 0.65, 3};
    return d == Driver::Drv8825 ? drv : d == Driver::S2210 ? s2210 : a4988;
}

// Packs the mode pins into a mask, first pin in bit 0, then looks it up. On an A4988, MS1 and MS2
// high give mask 3 and 8 microsteps, and all three high give mask 7 and 16. The S2210 computes its
// value: no pin high gives 8, CFG0 alone 16, CFG1 alone 32, both 64.
int microstepsOf(const CircuitModelContext &c, Driver d)
{
    const DriverTraits &t = traits(d);
    const PinHandle *p = driverPins(c);
    int m = 0;
    for (int bit = 0; bit < 3; ++bit) {
        if (t.modePins[bit] != Gnd && driverInputHigh(c, p[t.modePins[bit]]))
            m |= 1 << bit;
    }
    if (d == Driver::S2210)
        return 8 << (2 * ((m >> 1) & 1) + (m & 1));
    static const int a4988[8] = {1, 2, 4, 8, 1, 1, 1, 16};
    static const int drv[8] = {1, 2, 4, 8, 16, 32, 32, 32};
    return d == Driver::Drv8825 ? drv[m] : a4988[m];
}

// With nothing stored yet the current time comes back, so the elapsed time is zero and the holding
// reduction cannot start.
double lastStepTime(const CircuitModelContext &c)
{
    return c.state->values.value(literalKey("stepper/lastStepTime"), c.time);
}

// Stamps the parts that do not depend on the driver's state, mainly the pulls that decide how an
// open pin reads. An open SLEEP is pulled up to VDD on the A4988, but towards ground on the
// DRV8825.
void stampFixedParts(const CircuitModelContext &c, Driver d, PinHandle supply)
{
    const PinHandle *p = driverPins(c);
    const PinHandle gnd = p[Gnd];
    stampResistorAt(c, p[GndM], gnd, 0.01);
    stampResistorAt(c, supply, gnd, 1e6);
    for (Pin pin : {Step, Dir}) {
        if (p[pin].valid() && gnd.valid())
            c.stampConductanceAt(p[pin], gnd, 1e-5);
    }
    switch (d) {
    case Driver::S2210:
        // EN is in this loop and the next, so an open EN settles at half of VIO. That is below the
        // 0.7 VIO limit in evaluateDriverInputs, which leaves the outputs enabled.
        for (Pin pin : {Cfg0, Cfg1, En})
            stampResistorAt(c, p[pin], gnd, 1e5);
        for (Pin pin : {Cfg2, Cfg5, En})
            stampResistorAt(c, p[pin], p[Vio], 1e5);
        stampResistorAt(c, p[Vio], gnd, 1000);
        break;
    case Driver::A4988:
        for (Pin pin : {En, Ms1, Ms2, Ms3})
            stampResistorAt(c, p[pin], gnd, 1e5);
        stampResistorAt(c, p[Sleep], p[Vdd], 1e5);
        stampResistorAt(c, p[Vdd], gnd, 1000);
        break;
    case Driver::Drv8825:
        for (Pin pin : {En, M0, M1, M2, Reset})
            stampResistorAt(c, p[pin], gnd, 1e5);
        stampResistorAt(c, p[Sleep], gnd, 1e6);
        stampResistorAt(c, p[Fault], p[Sleep], 1e4);
        break;
    }
}

} // namespace

double driverMotorSupply(const CircuitModelContext &c)
{
    const PinHandle *p = driverPins(c);
    return c.voltageBetweenAt(p[traits(driverOf(c)).supplyPin], p[Gnd]);
}

double driverLogicSupply(const CircuitModelContext &c)
{
    const PinHandle *p = driverPins(c);
    return c.voltageBetweenAt(driverOf(c) == Driver::S2210 ? p[Vio] : p[Vdd], p[Gnd]);
}

// The DRV8825 compares with a fixed 1.6 V; the others use half the logic supply, 2.5 V at 5 V. The
// 2.2 V floor keeps the threshold at 1.1 V or more, so noise near zero does not read as high when
// the logic supply is absent.
bool driverInputHigh(const CircuitModelContext &c, PinHandle pin)
{
    const double v = c.voltageBetweenAt(pin, driverPins(c)[Gnd]);
    if (driverOf(c) == Driver::Drv8825)
        return v > 1.6;
    return v > 0.5 * std::max(driverLogicSupply(c), 2.2);
}

// Both ends of each window are accepted. A logicMin of zero skips the logic check, since that
// driver has no such supply pin.
bool driverSupplyInRange(const CircuitModelContext &c)
{
    const DriverTraits &t = traits(driverOf(c));
    const double vm = driverMotorSupply(c);
    if (vm < t.supplyMin || vm > t.supplyMax)
        return false;
    if (t.logicMin == 0)
        return true;
    const double vl = driverLogicSupply(c);
    return vl >= t.logicMin && vl <= 5.5;
}

// Works out the inputs and the resulting position without writing any state. Stamping can
// therefore repeat it with the same stored edge, and the step becomes permanent when
// updateStepDirDriver stores the result.
DriverInputs evaluateDriverInputs(const CircuitModelContext &c)
{
    const Driver d = driverOf(c);
    const PinHandle *p = driverPins(c);
    DriverInputs in;
    in.microsteps = microstepsOf(c, d);
    in.fullSteps = c.state->values.value(literalKey("stepper/fullSteps"), 0);
    in.stepHigh = driverInputHigh(c, p[Step]);
    if (d != Driver::S2210)
        in.inReset = !driverInputHigh(c, p[Reset]);
    const bool supplied = driverSupplyInRange(c);
    if (supplied)
        in.awake = d == Driver::S2210 || driverInputHigh(c, p[Sleep]);
    if (in.awake) {
        if (!in.inReset) {
            in.outputsEnabled = d == Driver::S2210 ? c.voltageBetweenAt(p[En], p[Gnd]) < 0.7 * driverLogicSupply(c)
                                                   : !driverInputHigh(c, p[En]);
            // A missing entry counts as low, so STEP already high at the first evaluation is an
            // edge. EN plays no part here: the position also advances with the outputs off.
            in.stepEdge = in.stepHigh && c.state->values.value(literalKey("stepper/stepHigh"), 0) == 0;
        } else {
            in.fullSteps = 0;
        }
    } else if (!supplied || in.inReset) {
        in.fullSteps = 0;
    }
    // At 16 microsteps an edge with DIR high adds 0.0625 of a full step. The S2210 turns the
    // opposite way for the same DIR level.
    if (in.stepEdge) {
        double step = driverInputHigh(c, p[Dir]) ? 1 : -1;
        if (d == Driver::S2210)
            step = -step;
        in.fullSteps += step / in.microsteps;
    }
    return in;
}

// Models a winding output as a current source that gives way when the winding voltage nears the
// supply, linearised around the present voltages. Positive target pushes current out of p and back
// into n. targetBySupply is the derivative of target with respect to vm.
BridgePower driveBridgeWinding(const CircuitModelContext &c, PinHandle p, PinHandle n, double target,
                               double targetBySupply, double vm)
{
    const PinHandle *pins = driverPins(c);
    const PinHandle gnd = pins[Gnd];
    const PinHandle supply = pins[traits(driverOf(c)).supplyPin];
    const double v = c.voltageBetweenAt(p, n);
    const double g = target >= 0 ? v : -v;
    const double headroom = std::max(vm - 0.6, 0.0);
    // The factor o fades the current smoothly instead of cutting it off. At 12 V the headroom is
    // 11.4 V: a winding at 11.0 V still gets about 98% of the target, and one at 11.4 V gets half.
    const double t = std::tanh(std::clamp((g - headroom) / 0.2, -30.0, 30.0));
    const double o = (1 - t) / 2;
    // k is the slope of that fade, minus the derivative of o by g. It feeds both gv and gm, so a
    // change to the 0.2 V width must also change the 2.5 here.
    const double k = 2.5 * (1 - t * t);
    const double current = 1e-8 * v - target * o;
    const double gv = 1e-8 + std::fabs(target) * k;
    const double gm = -targetBySupply * o - k * target;
    c.stampConductanceAt(p, n, gv);
    c.stampControlledCurrentAt(p, n, supply, gnd, gm);
    // The constant part makes the linear stamp equal the computed current exactly at the present v
    // and vm.
    c.stampCurrentAt(p, n, current - gv * v - gm * vm);
    // A tiny leak to ground gives an otherwise floating winding a defined potential.
    for (PinHandle pin : {p, n}) {
        if (pin.valid() && gnd.valid())
            c.stampConductanceAt(pin, gnd, 1e-8);
    }
    const double delivered = -current;
    const double power = v * delivered;
    // Power coming back from the winding is not credited to the motor supply; the negated test
    // also catches NaN.
    if (!(power > 0))
        return {};
    return {power, delivered - gv * v, -v * gm};
}

// Stamps the whole driver for one solver pass: fixed parts, the two windings, and the motor supply
// current that matches the power they take.
void stampStepDirDriver(const CircuitModelContext &c)
{
    const Driver d = driverOf(c);
    const DriverTraits &t = traits(d);
    const PinHandle *p = driverPins(c);
    const PinHandle supply = p[t.supplyPin], gnd = p[Gnd];
    stampFixedParts(c, d, supply);
    const DriverInputs in = evaluateDriverInputs(c);
    double limit = stepperParameter(c, s("currentLimit"), t.limitFallback, 0.01, t.limitMax);
    stampResistorAt(c, supply, gnd, 2400);
    if (in.outputsEnabled) {
        // With a limit of 0.65 A the scaling gives 0.4875 A, about 0.239 A when CFG2 is low, and
        // half of that once 0.1 s has passed without a step.
        if (d == Driver::S2210) {
            limit *= 0.75;
            if (!driverInputHigh(c, p[Cfg2]))
                limit *= 0.4895833333333333;
            if (!in.stepEdge && c.time - lastStepTime(c) > 0.1)
                limit *= 0.5;
        }
        // A full step turns the current vector by a quarter turn. The 45 degree offset gives both
        // windings about 0.707 of the limit at position 0; half a step later winding B carries all
        // of it.
        const double theta = in.fullSteps * std::numbers::pi / 2 + std::numbers::pi / 4;
        const double vm = driverMotorSupply(c);
        // Current grows from zero over the first 0.8 V above the minimum, so it does not jump at
        // the threshold. An A4988 at 8.4 V gets half its limit. Outputs are enabled only within
        // the supply window, so vm is also nonzero for the divisions below.
        const double over = vm - t.supplyMin;
        const double ramp = std::clamp(over / 0.8, 0.0, 1.0);
        const double rampBySupply = over > 0 && over < 0.8 ? limit / 0.8 : 0;
        const PinHandle a1 = p[t.windingA[0]], a2 = p[t.windingA[1]], b1 = p[t.windingB[0]], b2 = p[t.windingB[1]];
        const BridgePower pa =
            driveBridgeWinding(c, a1, a2, ramp * limit * std::cos(theta), rampBySupply * std::cos(theta), vm);
        const BridgePower pb =
            driveBridgeWinding(c, b1, b2, ramp * limit * std::sin(theta), rampBySupply * std::sin(theta), vm);
        // The supply delivers power / vm, for example 0.5 A for 6 W at 12 V. The g, ga and gb
        // terms are its derivatives by supply and winding voltages, and the last stamp holds the
        // remaining constant.
        const double power = pa.power + pb.power;
        const double ga = pa.dPowerdV / vm, gb = pb.dPowerdV / vm;
        const double g = (pa.dPowerdVm + pb.dPowerdVm) / vm - power / (vm * vm);
        c.stampConductanceAt(supply, gnd, g);
        c.stampControlledCurrentAt(supply, gnd, a1, a2, ga);
        c.stampControlledCurrentAt(supply, gnd, b1, b2, gb);
        c.stampCurrentAt(supply, gnd,
                         power / vm - vm * g - c.voltageBetweenAt(a1, a2) * ga - c.voltageBetweenAt(b1, b2) * gb);
    }
    // ERROR and INDEX are pulled low through 20 ohms. INDEX marks a multiple of four full steps
    // within half a microstep: at 8 microsteps position 4 matches and 4.125 does not.
    if (d == Driver::S2210) {
        if (!driverSupplyInRange(c))
            stampResistorAt(c, p[Error], gnd, 20);
        else if (std::fabs(std::remainder(in.fullSteps, 4.0)) < 0.5 / in.microsteps)
            stampResistorAt(c, p[Index], gnd, 20);
    }
}

// Commits one evaluation to the part's state and publishes the readouts. The inputs must be
// evaluated before stepHigh is stored, or the rising edge would compare with itself and vanish.
void updateStepDirDriver(const CircuitModelContext &c)
{
    const DriverInputs in = evaluateDriverInputs(c);
    auto &v = c.state->values;
    v.insert(literalKey("stepper/fullSteps"), in.fullSteps);
    v.insert(literalKey("stepper/stepHigh"), in.stepHigh ? 1 : 0);
    // The first update stores a time even without an edge, which starts the S2210's holding delay.
    if (in.stepEdge || !v.contains(literalKey("stepper/lastStepTime")))
        v.insert(literalKey("stepper/lastStepTime"), c.time);
    const QString &id = c.component->id;
    c.solution->values.insert(id, in.outputsEnabled ? 1 : 0);
    static const char *const kDriverValues[] = {"stepCount", "microsteps"};
    const QString *keys = partKeys(c, kDriverValues);
    c.solution->values.insert(keys[0], in.fullSteps);
    c.solution->values.insert(keys[1], in.microsteps);
    QString text;
    if (!driverSupplyInRange(c))
        text = Localization::tr("Проверь питание");
    else if (in.outputsEnabled)
        text = Localization::tr("1/%1 шага").arg(in.microsteps);
    else
        text = Localization::tr("Выходы отключены");
    c.solution->texts.insert(id, text);
}

} // namespace studio::arduino
