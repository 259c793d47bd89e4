#pragma once
// Fixed LEGO presets: NXT and SPIKE two-wheel robots, the default car
// drive and the sensor set of the EV3 rally car. Built fresh on each call.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace studio {

QJsonObject nxtStandardChassis();
QJsonObject spikeStandardChassis();
QJsonObject defaultCarDrive();
QJsonArray ev3RallySensors();

// Sets "spikeModel" and "spikeFirmware" from a hub profile id such as
// "pybricks-essential".
void applySpikeHubProfile(QJsonObject &robot, const QString &hubId);

} // namespace studio
