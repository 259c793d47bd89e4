#pragma once
// The standard VEX IQ robot and the placement of its sensors on the artwork.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace studio {

// The artwork resource ":/vex/field/artwork.json"; empty when unreadable.
QJsonObject readVexFieldArtwork();
// The same object, read once and kept for the life of the process.
const QJsonObject &vexFieldArtwork();

// Moves a sensor to its port's spot on the model's artwork; without force
// only a sensor that still sits at that port's default spot is moved.
void placeVexSensors(QJsonObject &sensor, const QString &model, bool force);
QJsonObject vexStandardRobot(const QString &model, int index);

// The 1-based Smart Ports of one drivetrain side of a robot description or
// VEX configuration: "vexLeftPorts"/"vexRightPorts" when present, else the
// number "vexLeftPort"/"vexRightPort", else the letter of "leftPort"/
// "rightPort" ("A" is 1), else 1 on the left and 6 on the right.
QJsonArray vexDrivetrainSidePorts(const QJsonObject &configuration, bool left);

} // namespace studio
