// Small documents built from catalogue kinds, for the netlist and contact tests.
#pragma once

#include "arduino/circuit/Netlist.h"
#include "arduino/components/CircuitDocument.h"

#include <QPointF>
#include <QString>
#include <QStringList>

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

} // namespace circuittest
