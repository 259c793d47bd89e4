// Small documents built from catalogue kinds, for the netlist and contact tests.
#pragma once

#include "arduino/components/CircuitDocument.h"

#include <QPointF>
#include <QString>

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

} // namespace circuittest
