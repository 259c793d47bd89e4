// Which pins of a circuit are joined: the ordered connection list (wires,
// then each part's internal joins, then physical contacts) and the pin sets
// reached from it.
#pragma once

#include "arduino/circuit/PinKey.h"
#include "arduino/components/CircuitDocument.h"

#include <QList>
#include <QSet>
#include <QString>

namespace studio::arduino {

struct ComponentDefinition;

// One undirected connection; only the order of a list's entries matters.
struct PinConnection
{
    PinRef a;
    PinRef b;
    bool operator==(const PinConnection &) const = default;
};

// Entry i < wires.size() is wire i (from, to); after them the internal joins
// and ground joins in document order; with contacts, the physical contacts.
QList<PinConnection> circuitConnections(const CircuitDocument &document, bool withContacts);

// The internal joins one part of that kind makes on its own (no ground
// joins, which need the rest of the document).
void appendInternalConnections(QList<PinConnection> &out, const CircuitComponent &component,
                               const ComponentDefinition &definition);

QSet<QString> connectedPinKeys(const CircuitDocument &document, const QSet<QString> &seeds);
QSet<QString> groundPinKeys(const CircuitDocument &document);
QSet<QString> netPinKeys(const CircuitDocument &document, const PinRef &pin);

} // namespace studio::arduino
