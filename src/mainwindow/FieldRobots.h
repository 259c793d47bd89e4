#pragma once

// The robots of a 2D field, without widgets: the built-in EV3 body profiles,
// the placing of robots on a field's start positions, and the RobotSets
// record (robots and program bindings of each field mode, stored under the
// manifest key "robotBanks").

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

namespace studio {

// The scene with every robot completed: platform and controller, and EV3
// robots with the "ev3-five-minute" profile (the old 160 x 120 body becomes
// the profile's 124 x 164 body).
QJsonObject normalizeSceneRobots(const QJsonObject &scene);
// The robot as the EV3 rally car ("ev3-rally").
QJsonObject ev3RallyRobot(const QJsonObject &robot);

// Robots placed on starts: index by index; robots beyond the starts keep
// their arrangement relative to the first robot, turned and moved onto the
// last start. No starts: the poses stay.
QJsonArray placeRobotsOnStarts(const QJsonArray &robots, const QJsonArray &starts);

// The scene with the robot of that id, just added, standing clear of every
// other robot's start (its body and attachments) and of every blocking item:
// its own place when that is free, else the first free place of the field.
// A field without room leaves the robot where it is.
QJsonObject sceneWithNewRobotClear(const QJsonObject &scene, int robotId);

// The per-mode sets ("normal", "rally").
struct RobotSetsRecord
{
    QString fieldMode = QStringLiteral("normal");
    QMap<QString, QJsonArray> robotSets;
    QMap<QString, QMap<int, QString>> programSets;
};

// The RobotSets record; paths relative to projectFolder, generated block
// programs (".build/blocks/…") left out.
QJsonObject robotSetsJson(const RobotSetsRecord &sets, const QString &projectFolder);
// The sets from a record; a program entry counts only when its file is a
// safe relative path that exists in projectFolder.
RobotSetsRecord restoreRobotSets(const QJsonObject &record, const QString &projectFolder);

} // namespace studio
