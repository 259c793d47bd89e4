#pragma once

#include "editor/Ev3CommandHelp.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace studio {

// "sgn" for "control.sgn"; else the entry's "name", or its "id" when the name is empty.
QString commandName(const QJsonObject &entry);

// The "signature" text, or name(args…) built from the "args" values.
QString commandSignature(const QJsonObject &entry);

// The help record of a catalogue entry (name, title, signature, description, category, colour).
Ev3CommandHelp helpFromCatalogEntry(const QJsonObject &entry);
// The record of the first entry named exactly name, or the empty record.
Ev3CommandHelp findCatalogHelp(const QString &name, const QJsonArray &commands);
// The EV3 entry of an identifier: exact name, then the name before its first
// dot, then a namespace-qualified name ending in "::" + identifier.
Ev3CommandHelp ev3HelpForIdentifier(const QString &identifier);

} // namespace studio
