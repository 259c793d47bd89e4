#pragma once

// The "car" member of a car-drive robot's telemetry (World::telemetry), for
// the views that build lighter robot records with the same values.

#include "world/RobotRuntime.h"

#include <QJsonObject>

namespace studio {

// {} for a robot that is not car-driven.
QJsonObject carTelemetry(const RobotRuntime &runtime);

} // namespace studio
