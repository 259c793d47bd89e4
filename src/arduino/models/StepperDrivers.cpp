// The A4988, DRV8825 and S2210 step/direction drivers: supply windows, logic
// inputs, microstep tables, the step counter and the two output bridges.
#include "arduino/models/ModelPins.h"
#include "arduino/models/ModelStamps.h"
#include "arduino/models/StepperModels.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

namespace studio::arduino {

namespace {

const QString &s(const char *text) { return literalName(text); }

enum class Driver { A4988, Drv8825, S2210 };

Driver driverOf(const CircuitModelContext &c)
{
    const QString &m = c.definition->model;
    if (m == QLatin1String("stepper-drv8825"))
        return Driver::Drv8825;
    if (m == QLatin1String("stepper-s2210"))
        return Driver::S2210;
    return Driver::A4988;
}

struct DriverTraits {
    const char *supplyPin;
    double supplyMin, supplyMax;
    double logicMin; // 0: no logic supply
    const char *modePins[3];
    const char *windingA[2];
    const char *windingB[2];
    double limitFallback, limitMax;
};

const DriverTraits &traits(Driver d)
{
    static const DriverTraits a4988{"VMOT", 8, 35, 3.0, {"MS1", "MS2", "MS3"}, {"1A", "1B"}, {"2A", "2B"}, 0.5, 2};
    static const DriverTraits drv{"VMOT", 8.2, 45, 0, {"M0", "M1", "M2"}, {"A1", "A2"}, {"B1", "B2"}, 0.5, 2.5};
    static const DriverTraits s2210{"VM", 4.5, 36, 2.2, {"CFG0", "CFG1", nullptr}, {"A1", "A2"}, {"B1", "B2"}, 0.65, 3};
    return d == Driver::Drv8825 ? drv : d == Driver::S2210 ? s2210 : a4988;
}

int microstepsOf(const CircuitModelContext &c, Driver d)
{
    const DriverTraits &t = traits(d);
    int m = 0;
    for (int bit = 0; bit < 3; ++bit) {
        if (t.modePins[bit] && driverInputHigh(c, s(t.modePins[bit])))
            m |= 1 << bit;
    }
    if (d == Driver::S2210)
        return 8 << (2 * ((m >> 1) & 1) + (m & 1));
    static const int a4988[8] = {1, 2, 4, 8, 1, 1, 1, 16};
    static const int drv[8] = {1, 2, 4, 8, 16, 32, 32, 32};
    return d == Driver::Drv8825 ? drv[m] : a4988[m];
}

double lastStepTime(const CircuitModelContext &c)
{
    return c.state->values.value(s("stepper/lastStepTime"), c.time);
}

void stampFixedParts(const CircuitModelContext &c, Driver d, const QString &supply)
{
    const QString gnd = s("GND");
    stampResistor(c, s("GND_M"), gnd, 0.01);
    stampResistor(c, supply, gnd, 1e6);
    for (const char *pin : {"STEP", "DIR"}) {
        if (hasPin(c, s(pin)) && hasPin(c, gnd))
            c.stampConductance(s(pin), gnd, 1e-5);
    }
    switch (d) {
    case Driver::S2210:
        for (const char *pin : {"CFG0", "CFG1", "EN"})
            stampResistor(c, s(pin), gnd, 1e5);
        for (const char *pin : {"CFG2", "CFG5", "EN"})
            stampResistor(c, s(pin), s("VIO"), 1e5);
        stampResistor(c, s("VIO"), gnd, 1000);
        break;
    case Driver::A4988:
        for (const char *pin : {"EN", "MS1", "MS2", "MS3"})
            stampResistor(c, s(pin), gnd, 1e5);
        stampResistor(c, s("SLEEP"), s("VDD"), 1e5);
        stampResistor(c, s("VDD"), gnd, 1000);
        break;
    case Driver::Drv8825:
        for (const char *pin : {"EN", "M0", "M1", "M2", "RESET"})
            stampResistor(c, s(pin), gnd, 1e5);
        stampResistor(c, s("SLEEP"), gnd, 1e6);
        stampResistor(c, s("FAULT"), s("SLEEP"), 1e4);
        break;
    }
}

} // namespace

double driverMotorSupply(const CircuitModelContext &c)
{
    return c.voltageBetween(s(traits(driverOf(c)).supplyPin), s("GND"));
}

double driverLogicSupply(const CircuitModelContext &c)
{
    return c.voltageBetween(driverOf(c) == Driver::S2210 ? s("VIO") : s("VDD"), s("GND"));
}

bool driverInputHigh(const CircuitModelContext &c, const QString &pin)
{
    const double v = c.voltageBetween(pin, s("GND"));
    if (driverOf(c) == Driver::Drv8825)
        return v > 1.6;
    return v > 0.5 * std::max(driverLogicSupply(c), 2.2);
}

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

DriverInputs evaluateDriverInputs(const CircuitModelContext &c)
{
    const Driver d = driverOf(c);
    DriverInputs in;
    in.microsteps = microstepsOf(c, d);
    in.fullSteps = c.state->values.value(s("stepper/fullSteps"), 0);
    in.stepHigh = driverInputHigh(c, s("STEP"));
    if (d != Driver::S2210)
        in.inReset = !driverInputHigh(c, s("RESET"));
    const bool supplied = driverSupplyInRange(c);
    if (supplied)
        in.awake = d == Driver::S2210 || driverInputHigh(c, s("SLEEP"));
    if (in.awake) {
        if (!in.inReset) {
            in.outputsEnabled = d == Driver::S2210
                                    ? c.voltageBetween(s("EN"), s("GND")) < 0.7 * driverLogicSupply(c)
                                    : !driverInputHigh(c, s("EN"));
            in.stepEdge = in.stepHigh && c.state->values.value(s("stepper/stepHigh"), 0) == 0;
        } else {
            in.fullSteps = 0;
        }
    } else if (!supplied || in.inReset) {
        in.fullSteps = 0;
    }
    if (in.stepEdge) {
        double step = driverInputHigh(c, s("DIR")) ? 1 : -1;
        if (d == Driver::S2210)
            step = -step;
        in.fullSteps += step / in.microsteps;
    }
    return in;
}

BridgePower driveBridgeWinding(const CircuitModelContext &c, const QString &p, const QString &n, double target,
                               double targetBySupply, double vm)
{
    const QString gnd = s("GND");
    const QString supply = s(traits(driverOf(c)).supplyPin);
    const double v = c.voltageBetween(p, n);
    const double g = target >= 0 ? v : -v;
    const double headroom = std::max(vm - 0.6, 0.0);
    const double t = std::tanh(std::clamp((g - headroom) / 0.2, -30.0, 30.0));
    const double o = (1 - t) / 2;
    const double k = 2.5 * (1 - t * t);
    const double current = 1e-8 * v - target * o;
    const double gv = 1e-8 + std::fabs(target) * k;
    const double gm = -targetBySupply * o - k * target;
    c.stampConductance(p, n, gv);
    c.stampControlledCurrent(p, n, supply, gnd, gm);
    c.stampCurrent(p, n, current - gv * v - gm * vm);
    for (const QString &pin : {p, n}) {
        if (hasPin(c, pin) && hasPin(c, gnd))
            c.stampConductance(pin, gnd, 1e-8);
    }
    const double delivered = -current;
    const double power = v * delivered;
    if (!(power > 0))
        return {};
    return {power, delivered - gv * v, -v * gm};
}

void stampStepDirDriver(const CircuitModelContext &c)
{
    const Driver d = driverOf(c);
    const DriverTraits &t = traits(d);
    const QString supply = s(t.supplyPin), gnd = s("GND");
    stampFixedParts(c, d, supply);
    const DriverInputs in = evaluateDriverInputs(c);
    double limit = stepperParameter(c, s("currentLimit"), t.limitFallback, 0.01, t.limitMax);
    stampResistor(c, supply, gnd, 2400);
    if (in.outputsEnabled) {
        if (d == Driver::S2210) {
            limit *= 0.75;
            if (!driverInputHigh(c, s("CFG2")))
                limit *= 0.4895833333333333;
            if (!in.stepEdge && c.time - lastStepTime(c) > 0.1)
                limit *= 0.5;
        }
        const double theta = in.fullSteps * std::numbers::pi / 2 + std::numbers::pi / 4;
        const double vm = driverMotorSupply(c);
        const double over = vm - t.supplyMin;
        const double ramp = std::clamp(over / 0.8, 0.0, 1.0);
        const double rampBySupply = over > 0 && over < 0.8 ? limit / 0.8 : 0;
        const QString a1 = s(t.windingA[0]), a2 = s(t.windingA[1]), b1 = s(t.windingB[0]), b2 = s(t.windingB[1]);
        const BridgePower pa = driveBridgeWinding(c, a1, a2, ramp * limit * std::cos(theta),
                                                  rampBySupply * std::cos(theta), vm);
        const BridgePower pb = driveBridgeWinding(c, b1, b2, ramp * limit * std::sin(theta),
                                                  rampBySupply * std::sin(theta), vm);
        const double power = pa.power + pb.power;
        const double ga = pa.dPowerdV / vm, gb = pb.dPowerdV / vm;
        const double g = (pa.dPowerdVm + pb.dPowerdVm) / vm - power / (vm * vm);
        c.stampConductance(supply, gnd, g);
        c.stampControlledCurrent(supply, gnd, a1, a2, ga);
        c.stampControlledCurrent(supply, gnd, b1, b2, gb);
        c.stampCurrent(supply, gnd,
                       power / vm - vm * g - c.voltageBetween(a1, a2) * ga - c.voltageBetween(b1, b2) * gb);
    }
    if (d == Driver::S2210) {
        if (!driverSupplyInRange(c))
            stampResistor(c, s("ERROR"), gnd, 20);
        else if (std::fabs(std::remainder(in.fullSteps, 4.0)) < 0.5 / in.microsteps)
            stampResistor(c, s("INDEX"), gnd, 20);
    }
}

void updateStepDirDriver(const CircuitModelContext &c)
{
    const DriverInputs in = evaluateDriverInputs(c);
    auto &v = c.state->values;
    v.insert(s("stepper/fullSteps"), in.fullSteps);
    v.insert(s("stepper/stepHigh"), in.stepHigh ? 1 : 0);
    if (in.stepEdge || !v.contains(s("stepper/lastStepTime")))
        v.insert(s("stepper/lastStepTime"), c.time);
    const QString &id = c.component->id;
    c.solution->values.insert(id, in.outputsEnabled ? 1 : 0);
    c.solution->values.insert(id + s("/stepCount"), in.fullSteps);
    c.solution->values.insert(id + s("/microsteps"), in.microsteps);
    QString text;
    if (!driverSupplyInRange(c))
        text = QStringLiteral("Проверь питание");
    else if (in.outputsEnabled)
        text = QStringLiteral("1/%1 шага").arg(in.microsteps);
    else
        text = QStringLiteral("Выходы отключены");
    c.solution->texts.insert(id, text);
}

} // namespace studio::arduino
