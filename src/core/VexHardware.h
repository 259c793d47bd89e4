#pragma once
// Brain generations of the VEX IQ hardware catalogue's entries.

#include <QJsonObject>
#include <QString>

namespace studio {

// Whether a hardware entry belongs to the brain generation of the controller
// ("IQ1" is the first, every other key the second); no "generation": both.
bool isVexDeviceForController(const QJsonObject &entry, const QString &controller);

} // namespace studio
