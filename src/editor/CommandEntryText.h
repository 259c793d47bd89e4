#pragma once

#include <QJsonObject>
#include <QString>

namespace studio {

// "sgn" for "control.sgn"; else the entry's "name", or its "id" when the name is empty.
QString commandName(const QJsonObject &entry);

// The "signature" text, or name(args…) built from the "args" values.
QString commandSignature(const QJsonObject &entry);

} // namespace studio
