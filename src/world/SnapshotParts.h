#pragma once

// Parts of World::telemetry and World::snapshot, for the views that build
// lighter records with the same values.

#include "world/RobotRuntime.h"

#include <QJsonArray>
#include <QJsonObject>

namespace studio {

// The "car" member of a car-drive robot's telemetry; {} for other drives.
QJsonObject carTelemetry(const RobotRuntime &runtime);

// The scene's items with the movable ones at their run-time state, as the
// snapshot's "items".
QJsonArray snapshotItems(const QJsonArray &sceneItems, const QList<CourseItemState> &items);

} // namespace studio
