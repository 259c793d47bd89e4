#pragma once

#include "core/RobotKinds.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace studio {

// Controller keys: "IQ1" and "IQ2" are VEX IQ; "T2", "W2", "T3", "W1", "R4" are Quelta.
bool isVexController(const QString &controller);
bool isVexRobot(const QJsonObject &robot);
// An Arduino Uno robot: platform "arduino" and controller "UNO", compared as JSON values.
bool isArduinoUnoRobot(const QJsonObject &robot);
// A Quelta controller; no controller (an unknown key) is none.
bool isQlController(std::optional<Controller> controller);

// Port counts of the Quelta controllers; a record without a text controller counts as T2.
int qlMotorPortCount(const QJsonObject &robot);
int qlSensorPortCount(const QJsonObject &robot);

QString vexIqGenerationTitle(const QString &controller);

// The SPIKE hub profile of a robot: "pybricks-essential", "pybricks-prime" or "lego-prime".
QString spikeProfile(const QJsonObject &robot);

// ".bas", ".sb" and ".bp", in any case.
bool isBasicSource(const QString &path);

// The JSON object between the first "{" and the last "}" of a file; empty when there is none.
QJsonObject readEmbeddedJsonObject(const QString &filePath);

// The "hardware" array of resources/blocks/vex-catalog.js, read once per process.
QJsonArray vexHardwareCatalog();
QJsonObject vexHardwareById(const QString &id);

// Drops the cached hardware list; a non-empty path replaces the installation's file.
void resetVexHardwareCatalogForTests(const QString &catalogPath = QString());

// The VEX IQ device kind of a sensor record ("sonar", "distance", "optical", ...).
QString vexDeviceType(const QJsonObject &sensor);

// Points the VEX SDK include at the desktop simulation's host header.
QString useHostVexHeader(const QString &source);

} // namespace studio
