// Small schematic pieces the schematic tests build their cases from.
#pragma once

#include "arduino/schematic/SchematicDocument.h"

#include <QPointF>
#include <QStringList>

namespace schematictest {

using namespace studio::arduino;

inline PinRef pin(const QString &part, const QString &id)
{
    return PinRef{part, id};
}

// A part whose pins are labelled with their ids; the reference is the id in capitals.
inline SchematicPart makePart(const QString &id, const QString &type, const QString &symbol, const QStringList &pins,
                              const QString &label = QStringLiteral("X"), const QPointF &at = QPointF())
{
    SchematicPart p;
    p.id = id;
    p.type = type;
    p.symbol = symbol;
    p.reference = id.toUpper();
    p.label = label;
    p.position = at;
    for (const QString &pinId : pins)
        p.pins.append({pinId, pinId});
    return p;
}

// A 146 × 90 resistor: pin a ends 17 left of its box, b 17 right of it, both at half its height.
inline SchematicPart resistor(const QString &id, const QPointF &at = QPointF())
{
    return makePart(id, QStringLiteral("resistor"), QStringLiteral("resistor"),
                    {QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("Резистор"), at);
}

inline SchematicRoute route(const QList<SchematicRoutePoint> &points, const QList<QPair<int, int>> &segments)
{
    SchematicRoute r;
    r.points = points;
    r.segments = segments;
    return r;
}

inline CircuitWire wire(const PinRef &from, const PinRef &to)
{
    CircuitWire w;
    w.id = newObjectId();
    w.from = from;
    w.to = to;
    return w;
}

} // namespace schematictest
