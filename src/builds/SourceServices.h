#pragma once

// The named-port header a build writes beside the program (over the source
// services' declarations header). The device settings, the assets and
// writeFileIfChanged come from the projects (projects/BuildAssets.h).

#include <QJsonObject>
#include <QString>

namespace studio {

// "#pragma once" and ev3PortDeclarationsHeader's text; its message on invalid names.
bool writePortNamesHeader(const QJsonObject &configuration, const QString &headerPath, QString *error);

} // namespace studio
