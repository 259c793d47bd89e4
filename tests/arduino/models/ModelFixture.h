// Small circuits for the behaviour-model tests, solved by the real solver.
#pragma once

#include "../circuit/CircuitFixture.h"
#include "arduino/circuit/CircuitSolver.h"

#include <QJsonObject>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace modeltest {

using namespace studio::arduino;
using circuittest::document;
using circuittest::part;
using circuittest::wire;

inline CircuitComponent with(CircuitComponent c, const QJsonObject &parameters)
{
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        c.parameters.insert(it.key(), it.value());
    return c;
}

// Wires named w1, w2, ... in order; each end "part:pin".
inline void link(CircuitDocument &d, std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    for (const auto &[a, b] : pairs) {
        const QString from = QString::fromUtf8(a);
        const QString to = QString::fromUtf8(b);
        d.wires.append(wire(QStringLiteral("w%1").arg(d.wires.size() + 1),
                            {from.section(':', 0, 0), from.section(':', 1)},
                            {to.section(':', 0, 0), to.section(':', 1)}));
    }
}

// A bench supply that never limits; its pins are p and n.
inline CircuitComponent bench(const char *id, double volts)
{
    return with(part(id, "voltage-source"), {{"voltage", volts}, {"currentLimit", 1000}});
}

inline CircuitComponent resistor(const char *id, double ohms)
{
    return with(part(id, "resistor"), {{"resistance", ohms}});
}

// Ground "g" and nothing else.
inline CircuitDocument grounded()
{
    CircuitDocument d = document(false);
    d.components.append(part("g", "ground"));
    return d;
}

// A bench supply `id` of `volts` from ground to `pin`.
inline void supply(CircuitDocument &d, const char *id, double volts, const char *pin)
{
    d.components.append(bench(id, volts));
    const QString name = QString::fromUtf8(id);
    const QString to = QString::fromUtf8(pin);
    d.wires.append(wire(QStringLiteral("w%1").arg(d.wires.size() + 1), {name, QStringLiteral("n")},
                        {QStringLiteral("g"), QStringLiteral("gnd")}));
    d.wires.append(wire(QStringLiteral("w%1").arg(d.wires.size() + 1), {name, QStringLiteral("p")},
                        {to.section(':', 0, 0), to.section(':', 1)}));
}

inline double voltage(const CircuitSolution &s, const char *key)
{
    return s.voltages.value(QString::fromUtf8(key), qQNaN());
}

inline double value(const CircuitSolution &s, const char *key)
{
    return s.values.value(QString::fromUtf8(key), qQNaN());
}

inline double current(const CircuitSolution &s, const char *key)
{
    return s.currents.value(QString::fromUtf8(key), qQNaN());
}

inline bool near(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

} // namespace modeltest
