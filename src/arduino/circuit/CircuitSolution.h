// What one solve of the circuit returns: success or the reason it failed,
// warnings, and every voltage, current, readout and status text by key.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <utility>

namespace studio::arduino {

// Keys: pin keys ("id:pin") for voltages and pinCurrents; a source name, a
// component id or "wire:" + wire id for currents; a component id, id + "/"
// + name, id + ":failed" and "wire:" + id + ":failed" for values; a
// component id, id + ":failure" and "wire:" + id + ":failure" for texts.
struct CircuitSolution
{
    bool ok = false;
    QString message; // non-empty fails the solve
    QStringList warnings;
    QMap<QString, double> voltages;
    QMap<QString, double> currents;
    QMap<QString, double> pinCurrents; // positive from the net into the part
    QMap<QString, double> values;
    QMap<QString, QString> texts;
    // The solve gave back the last committed solution unsolved: the
    // document, inputs, pull-ups, step and every state it reads were as
    // that solve left them, and nothing in it depended on time (or it was a
    // settle that no length could change, answering a timed solve). Every
    // field above is then the last one's, bit for bit.
    bool repeated = false;

    CircuitSolution() = default;
    CircuitSolution(const CircuitSolution &) = default;
    CircuitSolution(CircuitSolution &&) noexcept = default;
    CircuitSolution &operator=(const CircuitSolution &) = default;
    // Member by member exchanged: what this held goes with other, released
    // when other is, and no member passes through a temporary.
    CircuitSolution &operator=(CircuitSolution &&other) noexcept
    {
        std::swap(ok, other.ok);
        message.swap(other.message);
        warnings.swap(other.warnings);
        voltages.swap(other.voltages);
        currents.swap(other.currents);
        pinCurrents.swap(other.pinCurrents);
        values.swap(other.values);
        texts.swap(other.texts);
        std::swap(repeated, other.repeated);
        return *this;
    }
};

} // namespace studio::arduino
