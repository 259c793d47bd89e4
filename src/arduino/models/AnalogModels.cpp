#include "arduino/models/AnalogModels.h"

#include "arduino/components/ComponentDefinition.h"
#include "arduino/models/ModelFamilies.h"
#include "arduino/models/ModelParameters.h"
#include "arduino/models/ModelPins.h"
#include "arduino/models/ModelStamps.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace studio::arduino {

namespace {

using Context = CircuitModelContext;

// Pin and parameter names, each made once per thread rather than on every
// pass. name is always a literal: its address is the key.
const QString &pinName(const char *name)
{
    thread_local std::unordered_map<const char *, QString> names;
    auto it = names.find(name);
    if (it == names.end())
        it = names.emplace(name, QString::fromLatin1(name)).first;
    return it->second;
}

double stateValue(const Context &c, const QString &key) { return c.state->values.value(key, 0.0); }

double number(const Context &c, const char *key, double fallback)
{
    return parameterNumber(*c.parameters, pinName(key), fallback);
}

QString id(const Context &c) { return c.component->id; }

QString perPin(const Context &c, const QString &pin) { return id(c) + QLatin1Char('/') + pin; }

double V(const Context &c, const char *pin) { return c.potential(pinName(pin)); }

// ---- timers ----

void stampTimer(const Context &c)
{
    for (const TimerUnit &u : timerUnits(c.definition->model)) {
        stampResistor(c, u.supply, u.control, 5000);
        stampResistor(c, u.control, u.ground, 10000);
        const double vs = c.voltageBetween(u.supply, u.ground);
        double discharge = 1e10;
        if (vs >= 4.5 && vs <= 16) {
            if (stateValue(c, u.stateKey) > 0.5) {
                stampSource(c, u.output, u.ground, vs - 1, 25);
            } else {
                stampSource(c, u.output, u.ground, 0.1, 25);
                discharge = 10;
            }
        }
        stampResistor(c, u.discharge, u.ground, discharge);
    }
}

void updateTimer(const Context &c)
{
    for (const TimerUnit &u : timerUnits(c.definition->model)) {
        const double vs = c.voltageBetween(u.supply, u.ground);
        double bit = stateValue(c, u.stateKey) > 0.5 ? 1 : 0;
        if (vs < 4.5 || vs > 16)
            bit = 0;
        else if (c.voltageBetween(u.reset, u.ground) < 0.7)
            bit = 0;
        else {
            const double vc = c.voltageBetween(u.control, u.ground);
            if (c.voltageBetween(u.trigger, u.ground) < 0.5 * vc)
                bit = 1;
            else if (c.voltageBetween(u.threshold, u.ground) > vc)
                bit = 0;
        }
        c.state->values.insert(u.stateKey, bit);
        c.solution->values.insert(perPin(c, u.output), c.voltageBetween(u.output, u.ground) > 0.5 * vs ? 1 : 0);
    }
}

// ---- op-amp ----

void stampOpamp(const Context &c)
{
    const QString vMinus = pinName("4"), vPlus = pinName("7"), inPlus = pinName("3"), inMinus = pinName("2"),
                  out = pinName("6");
    stampResistor(c, vPlus, vMinus, 10e6);
    stampResistor(c, inPlus, vMinus, 100e6);
    stampResistor(c, inMinus, vMinus, 100e6);
    const double vs = c.voltageBetween(vPlus, vMinus);
    if (vs < 3)
        return;
    const double swing = 0.5 * vs - 1;
    const double mid = 0.5 * vs;
    const double vd = c.voltageBetween(inPlus, inMinus);
    const double t = std::tanh(1e4 * vd / swing);
    const double target = swing * t + mid;
    const double slope = 1e4 * (1 - t * t);
    c.stampConductance(out, vMinus, 0.01);
    c.stampControlledCurrent(out, vMinus, inPlus, inMinus, -0.01 * slope);
    c.stampCurrent(out, vMinus, -0.01 * (target - vd * slope));
}

// ---- comparators ----

std::pair<QString, QString> comparatorSupply(const QString &model)
{
    if (model.endsWith(QLatin1String("lm393")))
        return {pinName("8"), pinName("4")};
    return {pinName("3"), pinName("12")};
}

void stampComparator(const Context &c)
{
    const auto [supply, ground] = comparatorSupply(c.definition->model);
    stampResistor(c, supply, ground, 10e6);
    const double vs = c.voltageBetween(supply, ground);
    for (const ComparatorUnit &u : comparatorUnits(c.definition->model)) {
        stampResistor(c, u.plus, ground, 1e9);
        stampResistor(c, u.minus, ground, 1e9);
        const bool sinking = vs >= 2 && c.voltageBetween(u.plus, u.minus) < 0;
        stampResistor(c, u.output, ground, sinking ? 10 : 1e10);
    }
}

void updateComparator(const Context &c)
{
    const QString ground = comparatorSupply(c.definition->model).second;
    for (const ComparatorUnit &u : comparatorUnits(c.definition->model))
        c.solution->values.insert(perPin(c, u.output), c.voltageBetween(u.output, ground));
}

// ---- optocoupler ----

double ledCurrent(const Context &c) { return std::max(0.0, (V(c, "1") - V(c, "2") - 1.2) / 10); }

void stampOptocoupler(const Context &c)
{
    const QString emitter = pinName("4"), collector = pinName("5");
    stampDiode(c, pinName("1"), pinName("2"), 1.2, 10);
    stampDiode(c, pinName("6"), emitter, 0.65, 10);
    const double base = std::max(0.0, (V(c, "6") - V(c, "4") - 0.65) / 10);
    const double drive = 100 * base + ledCurrent(c);
    stampResistor(c, collector, emitter, 1e10);
    const double vce = c.voltageBetween(collector, emitter);
    if (drive <= 0)
        return;
    if (drive >= std::max(0.0, (vce - 0.2) / 5)) {
        c.stampConductance(collector, emitter, 0.2);
        c.stampCurrent(collector, emitter, -0.04);
    } else {
        c.stampCurrent(collector, emitter, drive);
    }
}

void updateOptocoupler(const Context &c)
{
    const double led = ledCurrent(c);
    c.solution->currents.insert(id(c), led);
    c.solution->values.insert(id(c), std::clamp(led / 0.01, 0.0, 1.0));
}

// ---- L293D ----

void stampL293d(const Context &c)
{
    const QString gnd = pinName("4");
    for (const char *p : {"5", "12", "13"})
        stampResistor(c, pinName(p), gnd, 0.01);
    stampResistor(c, pinName("16"), gnd, 10e6);
    stampResistor(c, pinName("8"), gnd, 10e6);
    const double v1 = c.voltageBetween(pinName("16"), gnd);
    const double v2 = c.voltageBetween(pinName("8"), gnd);
    if (!(v1 >= 4 && v2 >= 2))
        return;
    static const char *const channels[][3] = {{"1", "2", "3"}, {"1", "7", "6"}, {"9", "10", "11"}, {"9", "15", "14"}};
    for (const auto &ch : channels) {
        if (c.voltageBetween(pinName(ch[0]), gnd) <= 2)
            continue;
        const double level = c.voltageBetween(pinName(ch[1]), gnd) > 2 ? v2 - 1.2 : 0.8;
        stampSource(c, pinName(ch[2]), gnd, level, 2);
    }
}

void updateL293d(const Context &c)
{
    c.solution->values.insert(id(c), V(c, "3") - V(c, "6"));
    for (const char *p : {"3", "6", "11", "14"})
        c.solution->values.insert(perPin(c, pinName(p)), c.voltageBetween(pinName(p), pinName("4")));
}

// ---- bipolar transistors ----

struct Bipolar {
    double s;
    double beta;
    double vbe;
    double vsat;
};

Bipolar bipolar(const QString &model)
{
    if (model == QLatin1String("analog-darlington"))
        return {1, 1000, 1.3, 0.7};
    return {model == QLatin1String("analog-bjt-pnp") ? -1.0 : 1.0, 100, 0.65, 0.15};
}

const char *const kBipolarPins[] = {"C", "B", "E"};

void stampBipolar(const Context &c)
{
    const Bipolar k = bipolar(c.definition->model);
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
    if (std::max(0.0, vce - k.vsat) > k.beta * ib) {
        c.stampControlledCurrentAt(C, E, B, E, k.beta / 10);
        c.stampCurrentAt(C, E, -k.s * k.beta * k.vbe / 10);
    } else {
        c.stampConductanceAt(C, E, 1);
        c.stampCurrentAt(C, E, -k.s * k.vsat);
    }
}

void updateBipolar(const Context &c)
{
    const Bipolar k = bipolar(c.definition->model);
    const PinHandle *p = pinHandles(c, kBipolarPins);
    const double ib = std::max(0.0, (k.s * (c.potentialAt(p[1]) - c.potentialAt(p[2])) - k.vbe) / 10);
    const double v = std::max(0.0, k.s * (c.potentialAt(p[0]) - c.potentialAt(p[2])) - k.vsat);
    c.solution->currents.insert(id(c), k.s * std::min(v, k.beta * ib));
    c.solution->values.insert(id(c), ib > 1e-8 ? 1 : 0);
}

// ---- MOSFETs ----

struct Mosfet {
    double s;
    double k;
    double warnAbove;
};

Mosfet mosfet(const Context &c)
{
    const bool power = c.definition->type.endsWith(QLatin1String("-depletion"));
    return {c.definition->model == QLatin1String("analog-mosfet-p") ? -1.0 : 1.0, power ? 1.0 : 0.05,
            power ? 5.0 : 0.2};
}

const char *const kMosfetPins[] = {"D", "G", "S"};

void stampMosfet(const Context &c)
{
    const Mosfet m = mosfet(c);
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
    c.stampCurrentAt(D, S, m.s * id0 - gm * vgs - gds * vds);
}

void updateMosfet(const Context &c)
{
    const Mosfet m = mosfet(c);
    const PinHandle *p = pinHandles(c, kMosfetPins);
    const double vov = m.s * (c.potentialAt(p[1]) - c.potentialAt(p[2])) - 2;
    const double vds = c.potentialAt(p[0]) - c.potentialAt(p[2]);
    const double w = m.s * vds;
    double idc = 0;
    if (vov > 0)
        idc = vov > w ? (vov * w - 0.5 * w * w) * m.k : 0.5 * m.k * vov * vov;
    const double body = m.s > 0 ? -std::max(0.0, -vds - 0.7) : std::max(0.0, vds - 0.7);
    const double current = m.s * idc + body;
    c.solution->currents.insert(id(c), current);
    c.solution->values.insert(id(c), vov > 0 ? 1 : 0);
    if (std::abs(current) > m.warnAbove)
        c.solution->warnings.append(
            QStringLiteral("Ток MOSFET превышает номинальный диапазон учебной модели; нагрев не рассчитывается."));
}

// ---- relays ----

void stampRelay(const Context &c)
{
    if (!checkParameter(c, QStringLiteral("coilVoltage"), false, 5)
        || !checkParameter(c, QStringLiteral("coilResistance"), false, 70))
        return;
    stampResistor(c, pinName("coil1"), pinName("coil2"), number(c, "coilResistance", 70));
    // A settle takes no time: every settle of one instant keeps the contacts
    // of the last timed step, however often the instant is settled again.
    const bool closed = stateValue(c, c.dt.positive() ? QStringLiteral("closed") : QStringLiteral("contact")) > 0.5;
    const double nc = closed ? 1e10 : 0.05;
    const double no = closed ? 0.05 : 1e10;
    if (c.definition->model.endsWith(QLatin1String("spdt"))) {
        stampResistor(c, pinName("COM"), pinName("NC"), nc);
        stampResistor(c, pinName("COM"), pinName("NO"), no);
        return;
    }
    for (const QString &suffix : {QStringLiteral("1"), QStringLiteral("2")}) {
        stampResistor(c, QStringLiteral("COM") + suffix, QStringLiteral("NC") + suffix, nc);
        stampResistor(c, QStringLiteral("COM") + suffix, QStringLiteral("NO") + suffix, no);
    }
}

void updateRelay(const Context &c)
{
    const double coil = V(c, "coil1") - V(c, "coil2");
    const double vc = std::abs(coil);
    const double rated = number(c, "coilVoltage", 5);
    const bool prev = stateValue(c, QStringLiteral("closed")) > 0.5;
    const double closed = (vc >= 0.7 * rated || (vc >= 0.2 * rated && prev)) ? 1 : 0;
    c.state->values.insert(QStringLiteral("closed"), closed);
    if (c.dt.positive())
        c.state->values.insert(QStringLiteral("contact"), closed);
    c.solution->currents.insert(id(c), coil / number(c, "coilResistance", 70));
    c.solution->values.insert(id(c), closed);
}

// ---- regulators ----

double regulatedVolts(const Context &c)
{
    return c.definition->type == QLatin1String("regulator-5v") ? 5.0 : 3.3;
}

void stampRegulator(const Context &c)
{
    const QString in = pinName("IN"), gnd = pinName("GND"), out = pinName("OUT");
    const double vn = regulatedVolts(c);
    const double vin = c.voltageBetween(in, gnd);
    const double vout = c.voltageBetween(out, gnd);
    if (vin <= 0) {
        stampResistor(c, out, gnd, 1e9);
        return;
    }
    const double tracking = (vin > 1.5 && vin < vn + 1.5) ? 1 : 0;
    const double target = std::min(vn, std::max(0.0, vin - 1.5));
    const double need = (target - vout) / 0.1;
    if (need > 1) {
        c.stampCurrent(out, gnd, -1);
        c.stampCurrent(in, gnd, 1 + 0.005);
        return;
    }
    c.stampConductance(out, gnd, 10);
    c.stampControlledCurrent(out, gnd, in, gnd, -10 * tracking);
    c.stampCurrent(out, gnd, -10 * (target - vin * tracking));
    if (need > 0) {
        c.stampControlledCurrent(in, gnd, out, gnd, -10);
        c.stampConductance(in, gnd, 10 * tracking);
        c.stampCurrent(in, gnd, 0.005 + 10 * (target - vin * tracking));
    }
}

void updateRegulator(const Context &c)
{
    const double vin = V(c, "IN") - V(c, "GND");
    const double vout = V(c, "OUT") - V(c, "GND");
    const double iout = std::clamp((std::min(regulatedVolts(c), std::max(0.0, vin - 1.5)) - vout) / 0.1, 0.0, 1.0);
    c.solution->currents.insert(id(c), iout);
    c.solution->values.insert(id(c), vout);
    if (iout > 0.95)
        c.solution->warnings.append(QStringLiteral("Стабилизатор: ток близок к пределу учебной модели 1 А."));
}

// ---- solar cell ----

double illuminated(const Context &c) { return std::clamp(number(c, "illumination", 100) / 100, 0.0, 1.0); }

void stampSolar(const Context &c)
{
    if (!checkParameter(c, QStringLiteral("openCircuitVoltage"), false, 5)
        || !checkParameter(c, QStringLiteral("internalResistance"), false, 25)
        || !checkParameter(c, QStringLiteral("illumination"), true, 100))
        return;
    stampSource(c, pinName("p"), pinName("n"), illuminated(c) * number(c, "openCircuitVoltage", 5),
                number(c, "internalResistance", 25));
}

void updateSolar(const Context &c)
{
    const double f = illuminated(c);
    c.solution->currents.insert(id(c), (V(c, "p") - V(c, "n") - f * number(c, "openCircuitVoltage", 5))
                                           / number(c, "internalResistance", 25));
    c.solution->values.insert(id(c), f);
}

bool isBipolar(const QString &model)
{
    return model.startsWith(QLatin1String("analog-bjt-")) || model == QLatin1String("analog-darlington");
}

} // namespace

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

bool stampAnalogModel(const CircuitModelContext &c)
{
    const QString &model = c.definition->model;
    if (!model.startsWith(QLatin1String("analog-")))
        return false;
    if (model == QLatin1String("analog-solar-cell"))
        stampSolar(c);
    else if (model.startsWith(QLatin1String("analog-timer-")))
        stampTimer(c);
    else if (model == QLatin1String("analog-opamp"))
        stampOpamp(c);
    else if (model.startsWith(QLatin1String("analog-comparator-")))
        stampComparator(c);
    else if (model == QLatin1String("analog-optocoupler"))
        stampOptocoupler(c);
    else if (isBipolar(model))
        stampBipolar(c);
    else if (model.startsWith(QLatin1String("analog-mosfet-")))
        stampMosfet(c);
    else if (model.startsWith(QLatin1String("analog-relay-")))
        stampRelay(c);
    else if (model == QLatin1String("analog-regulator"))
        stampRegulator(c);
    else if (model == QLatin1String("analog-l293d"))
        stampL293d(c);
    return true;
}

void updateAnalogModel(const CircuitModelContext &c)
{
    const QString &model = c.definition->model;
    if (!model.startsWith(QLatin1String("analog-")))
        return;
    if (model == QLatin1String("analog-solar-cell"))
        updateSolar(c);
    else if (model.startsWith(QLatin1String("analog-timer-")))
        updateTimer(c);
    else if (model.startsWith(QLatin1String("analog-relay-")))
        updateRelay(c);
    else if (model == QLatin1String("analog-opamp"))
        c.solution->values.insert(id(c), V(c, "6") - V(c, "4"));
    else if (model.startsWith(QLatin1String("analog-comparator-")))
        updateComparator(c);
    else if (model == QLatin1String("analog-regulator"))
        updateRegulator(c);
    else if (model == QLatin1String("analog-optocoupler"))
        updateOptocoupler(c);
    else if (model == QLatin1String("analog-l293d"))
        updateL293d(c);
    else if (isBipolar(model))
        updateBipolar(c);
    else if (model.startsWith(QLatin1String("analog-mosfet-")))
        updateMosfet(c);
}

} // namespace studio::arduino
