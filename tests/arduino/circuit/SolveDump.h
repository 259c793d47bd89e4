// What a solve leaves, as lines of text with the exact bits of every number:
// two runs that must agree are compared by these.
#pragma once

#include "arduino/circuit/CircuitSolution.h"
#include "arduino/circuit/Damage.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <bit>
#include <cstdint>

namespace circuittest {

// Compares by bit pattern, not by value: 0.0 gives "0" and -0.0 gives "8000000000000000", though
// == calls them equal, and a NaN matches a NaN of the same bits.
inline QString bits(double v)
{
    return QString::number(std::bit_cast<std::uint64_t>(v), 16);
}

// QMap iterates in ascending key order, so equal maps give the same lines whatever order they were
// filled in.
inline void dump(QStringList &out, const QString &name, const QMap<QString, double> &map)
{
    for (auto it = map.begin(); it != map.end(); ++it)
        out.append(name + QLatin1Char(' ') + it.key() + QLatin1Char('=') + bits(it.value()));
    // Written for an empty map too, as in "voltage size 0".
    out.append(name + QStringLiteral(" size ") + QString::number(map.size()));
}

inline void dump(QStringList &out, const QString &name, const QMap<QString, studio::arduino::CircuitModelState> &states)
{
    for (auto it = states.begin(); it != states.end(); ++it) {
        // Goes through the overload for numbers, whose size line shows a component even when it
        // holds no values, texts or bytes.
        dump(out, name + QLatin1Char(' ') + it.key(), it->values);
        for (auto t = it->texts.begin(); t != it->texts.end(); ++t)
            out.append(name + QLatin1Char(' ') + it.key() + QLatin1Char(' ') + t.key() + QLatin1Char('=') + t.value());
        // Hex keeps zero and unprintable bytes visible in the text, two digits for each byte.
        for (auto b = it->bytes.begin(); b != it->bytes.end(); ++b)
            out.append(name + QLatin1Char(' ') + it.key() + QLatin1Char(' ') + b.key() + QLatin1Char('=')
                       + QString::fromLatin1(b->toHex()));
    }
    out.append(name + QStringLiteral(" size ") + QString::number(states.size()));
}

// A solution's warnings, numbers and texts, after its first line.
inline void dump(QStringList &out, const studio::arduino::CircuitSolution &s)
{
    // Warnings keep their list order, so the same ones in another order compare as different.
    for (const QString &w : s.warnings)
        out.append(QStringLiteral("warning ") + w);
    dump(out, QStringLiteral("voltage"), s.voltages);
    dump(out, QStringLiteral("current"), s.currents);
    dump(out, QStringLiteral("pin current"), s.pinCurrents);
    dump(out, QStringLiteral("value"), s.values);
    for (auto it = s.texts.begin(); it != s.texts.end(); ++it)
        out.append(QStringLiteral("text ") + it.key() + QLatin1Char('=') + it.value());
}

} // namespace circuittest
