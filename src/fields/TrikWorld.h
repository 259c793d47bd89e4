#pragma once
// TRIK world files: walls, props, drawings, zones, one EV3 robot and the
// rules as a custom task.

#include "fields/XmlNode.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace studio {

// The field document of a TRIK root element, or an empty object when it has
// no world; what cannot be carried over is reported in warnings.
QJsonObject parseTrik(const XmlNode &root, QList<QString> *warnings);

} // namespace studio
