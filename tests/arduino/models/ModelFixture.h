// Small circuits for the behaviour-model tests, solved by the real solver.
#pragma once

#include "../circuit/CircuitFixture.h"
#include "arduino/circuit/CircuitSolver.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace modeltest {

using namespace studio::arduino;
using circuittest::bench;
using circuittest::document;
using circuittest::link;
using circuittest::part;
using circuittest::wire;
using circuittest::with;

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
    // The negative pin goes to "g:gnd", so the document must already hold a ground "g", as
    // grounded() gives.
    d.components.append(bench(id, volts));
    const QString name = QString::fromUtf8(id);
    const QString to = QString::fromUtf8(pin);
    // Ids follow the wire count, read again after each append: on an empty document the two wires
    // become w1 and w2.
    d.wires.append(wire(QStringLiteral("w%1").arg(d.wires.size() + 1), {name, QStringLiteral("n")},
                        {QStringLiteral("g"), QStringLiteral("gnd")}));
    // The key splits at its first colon: "x:VMOT" gives part "x" and pin "VMOT".
    d.wires.append(wire(QStringLiteral("w%1").arg(d.wires.size() + 1), {name, QStringLiteral("p")},
                        {to.section(':', 0, 0), to.section(':', 1)}));
}

// A key the solution lacks gives NaN, not 0, so a misspelt one fails near() instead of passing as
// a dead node.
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

// A document on ground "g" and the solver that steps it.
struct PartBench
{
    CircuitDocument d = grounded();
    CircuitSolver solver;
    CircuitSolution last;

    // Ids are not checked for duplicates; at() finds the first part added under an id.
    void add(const char *id, const char *type, const QJsonObject &parameters = {})
    {
        d.components.append(with(part(id, type), parameters));
    }
    // The reference points into d.components, so use it before adding further parts, which may
    // move them.
    CircuitComponent &at(const char *id)
    {
        for (CircuitComponent &c : d.components) {
            if (c.id == QLatin1String(id))
                return c;
        }
        // qFatal ends the process, so no return has to follow.
        qFatal("no part %s", id);
    }
    void set(const char *id, const char *key, const QJsonValue &v) { at(id).parameters.insert(key, v); }
    // One step; inputs are pin keys driven through 25 ohm.
    CircuitSolution step(double dt = 0.001, const QMap<QString, double> &inputs = {})
    {
        // The same solver serves each step, so component states carry over from one call to the
        // next.
        last = solver.solve(d, inputs, dt, {});
        return last;
    }
    CircuitSolution step(const QMap<QString, double> &inputs, double dt = 0.001) { return step(dt, inputs); }
    double state(const char *id, const char *key, double fallback = qQNaN()) const
    {
        // An unknown part and an unknown key both end in the fallback.
        return solver.componentStates.value(id).values.value(QString::fromLatin1(key), fallback);
    }
    void setState(const char *id, const char *key, double v)
    {
        // Unlike set(), an unknown id does not abort here: operator[] makes a new entry for it.
        solver.componentStates[id].values.insert(QString::fromLatin1(key), v);
    }
};

// A pin listed twice keeps its last voltage.
inline QMap<QString, double> drive(std::initializer_list<std::pair<const char *, double>> pins)
{
    QMap<QString, double> in;
    for (const auto &[pin, volts] : pins)
        in.insert(QString::fromLatin1(pin), volts);
    return in;
}

// The bound is inclusive, and a NaN on either side gives false.
inline bool near(double a, double b, double tolerance)
{
    return std::fabs(a - b) <= tolerance;
}

} // namespace modeltest
