#pragma once
// The add-robot dialog's choices and the records of new field robots.

#include "core/RobotKinds.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

class QComboBox;

namespace studio {

// Enables or disables a combo row by whether the installer component is in
// the executable's folder (unless forced); a disabled row tells how to
// install it. True when the row is enabled.
bool setComponentItemEnabled(QComboBox *combo, int row, unsigned component, bool force);

// (text, data) of the kit, controller and robot-build combos.
QList<QPair<QString, QString>> addRobotKits();
QList<QPair<QString, QString>> addRobotControllers(const QString &kit);
// The robot builds of a kit and controller, parsed from the combos' data.
QList<QPair<QString, QString>> addRobotChassis(std::optional<RobotPlatform> kit, std::optional<Controller> controller);
unsigned addRobotKitComponent(const QString &kit);
// The kit key of a controller ("arduino" for the Uno, "vex" for IQ2, ...);
// "ev3" for none.
QString addRobotKitFor(std::optional<Controller> controller);

// The record a new robot of that controller and build starts from; the World
// gives it its id.
QJsonObject newFieldRobot(Controller controller, const QString &chassis, const QString &hubId, int id);

} // namespace studio
