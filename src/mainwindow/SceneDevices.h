#pragma once
// The port a 3D robot's devices request points at, in the words of the
// devices dialogs ("smart:3", "input:P2", "motor:C" …); empty for none.

#include <QJsonObject>
#include <QString>

namespace studio {

QString sceneDevicesSelection(const QJsonObject &robot, const QString &selection);

} // namespace studio
