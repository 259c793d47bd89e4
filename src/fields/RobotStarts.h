#pragma once
// The robot start table of a saved field.

#include <QJsonArray>
#include <QJsonObject>

namespace studio {

// A copy in saved form: start poses in robotStarts, no robots or programs.
QJsonObject collectRobotStarts(const QJsonObject &scene);
// A copy holding the given robots at the field's starts.
QJsonObject applyRobotStarts(const QJsonObject &scene, QJsonArray robots);

} // namespace studio
