#pragma once
// The standard VEX IQ robot and the placement of its sensors on the artwork.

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

} // namespace studio
