// Small documents built from catalogue kinds, for the netlist and contact tests.
#pragma once

#include "arduino/circuit/Netlist.h"
#include "arduino/components/CircuitDocument.h"

#include <QJsonObject>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

namespace circuittest {

using namespace studio::arduino;

inline CircuitComponent part(const QString &id, const QString &type, QPointF at = {}, double rotation = 0)
{
    CircuitComponent c;
    c.id = id;
    c.type = type;
    c.position = at;
    c.rotation = rotation;
    return c;
}

inline CircuitWire wire(const QString &id, const PinRef &from, const PinRef &to)
{
    CircuitWire w;
    w.id = id;
    w.from = from;
    w.to = to;
    return w;
}

inline CircuitDocument document(bool contacts = true)
{
    CircuitDocument d;
    d.physicalContacts = contacts;
    return d;
}

inline CircuitComponent with(CircuitComponent c, const QJsonObject &parameters)
{
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        c.parameters.insert(it.key(), it.value());
    return c;
}

// Wires named w1, w2, ... in order; each pair "part:pin".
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

// A bench supply whose limit is never reached (it withstands 5 A) with its
// n on ground.
inline CircuitComponent bench(const char *id, double volts)
{
    return with(part(id, "voltage-source"), {{"voltage", volts}, {"currentLimit", 1000}});
}

inline CircuitDocument supplied(double volts = 5)
{
    CircuitDocument d = document(false);
    d.components.append(part("g", "ground"));
    d.components.append(bench("v", volts));
    link(d, {{"v:n", "g:gnd"}});
    return d;
}

// "component:pin-component:pin" per entry.
inline QStringList texts(const QList<PinConnection> &list)
{
    QStringList out;
    for (const PinConnection &c : list)
        out.append(pinKey(c.a) + QLatin1Char('-') + pinKey(c.b));
    return out;
}

// prefix + from .. prefix + to.
inline QStringList numbered(const QString &prefix, int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out.append(prefix + QString::number(i));
    return out;
}

// The Uno writing the bytes in one I2C transaction on A4/A5: each drive in
// turn, a line driven to 0 V or released (absent); SDA released for each
// acknowledge. The first drive is the idle bus.
inline QList<QMap<QString, double>> busDrives(const QList<int> &bytes)
{
    QList<QMap<QString, double>> out;
    bool sda = true, scl = true;
    const auto next = [&] {
        QMap<QString, double> in;
        if (!sda)
            in.insert(QStringLiteral("uno:A4"), 0);
        if (!scl)
            in.insert(QStringLiteral("uno:A5"), 0);
        out.append(in);
    };
    next();
    sda = false;
    next();
    scl = false;
    next();
    for (const int byte : bytes) {
        for (int bit = 8; bit >= 0; --bit) {
            sda = bit == 0 || ((byte >> (bit - 1)) & 1);
            next();
            scl = true;
            next();
            scl = false;
            next();
        }
    }
    sda = false;
    next();
    scl = true;
    next();
    sda = true;
    next();
    return out;
}

} // namespace circuittest
