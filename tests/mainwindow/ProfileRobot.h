#pragma once

// A lone robot of a profile's controller on an empty field, for fixtures.

#include "core/RobotKinds.h"
#include "devices/LegoPresets.h"
#include "devices/QueltaPresets.h"
#include "devices/VexPresets.h"
#include "world/World.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace studio {

// The field holds one robot (id 0): the kit's for a VEX, Quelta or SPIKE
// controller, else the EV3 one, with the profile's keys.
inline bool placeProfileRobot(World &world, const QJsonObject &profile, QString *error)
{
    const QString key = profile.value(QStringLiteral("controller")).toString();
    const std::optional<Controller> controller = controllerOf(key);
    QJsonObject robot = controller == Controller::Iq1 || controller == Controller::Iq2 ? vexStandardRobot(key, 0)
                        : isQlController(controller)      ? createQueltaRobot(key, QStringLiteral("t2-standard"), 0)
                        : controller == Controller::Spike ? spikeStandardChassis()
                                                          : World::defaultEv3Robot(0);
    robot.insert(QStringLiteral("id"), 0);
    for (auto it = profile.begin(); it != profile.end(); ++it)
        robot.insert(it.key(), it.value());
    QJsonObject scene = World::builtInScene(QStringLiteral("empty"));
    scene.insert(QStringLiteral("robots"), QJsonArray{robot});
    return world.loadScene(scene, error);
}

} // namespace studio
