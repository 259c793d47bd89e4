#pragma once
// The add-robot dialog's choices and the records of new field robots.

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
QList<QPair<QString, QString>> addRobotChassis(const QString &kit, const QString &controller);
unsigned addRobotKitComponent(const QString &kit);
// The kit of a controller hint ("UNO", "IQ2", "T3", "NXT" ...).
QString addRobotKitFor(const QString &controller);

// The record a new robot of that controller and build starts from; the World
// gives it its id.
QJsonObject newFieldRobot(const QString &controller, const QString &chassis, const QString &hubId, int id);

} // namespace studio
