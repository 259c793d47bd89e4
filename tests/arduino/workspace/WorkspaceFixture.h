// Documents for the workspace tests and benchmark: parts with their
// catalogue defaults and wires between pins.
#pragma once

#include "arduino/components/CircuitDocument.h"
#include "arduino/components/ComponentDefinition.h"

#include <QJsonObject>

namespace kvtest {

inline studio::arduino::CircuitComponent part(const QString &id, const QString &type, QPointF at,
                                              const QJsonObject &extra = {})
{
    studio::arduino::CircuitComponent c;
    c.id = id;
    c.type = type;
    c.position = at;
    // Catalogue defaults go in first and `extra` after them, so a key present in both ends with
    // the test's value: a resistor given {"resistance", 220} gets 220 and keeps its other
    // defaults. A type the catalogue does not know starts with no defaults.
    if (const studio::arduino::ComponentDefinition *d = studio::arduino::componentDefinition(type))
        c.parameters = d->defaults;
    for (auto it = extra.begin(); it != extra.end(); ++it)
        c.parameters.insert(it.key(), it.value());
    return c;
}

inline studio::arduino::CircuitWire wire(const QString &id, studio::arduino::PinRef from, studio::arduino::PinRef to,
                                         bool automaticColor = false)
{
    studio::arduino::CircuitWire w;
    // An empty id asks for a generated one; the caller can read it back from the returned wire.
    w.id = id.isEmpty() ? studio::arduino::newObjectId() : id;
    w.from = std::move(from);
    w.to = std::move(to);
    w.automaticColor = automaticColor;
    return w;
}

} // namespace kvtest
