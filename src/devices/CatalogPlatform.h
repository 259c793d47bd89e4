#pragma once

#include <QJsonObject>
#include <QString>

namespace studio {

// The key of a robot's command catalogue: "quelta", "spike", "nxt", or empty
// for the EV3 catalogue.
QString commandCatalogPlatform(const QJsonObject &robot);

} // namespace studio
