#pragma once

// Program files and a lone Quelta robot for the code-command window tests.

#include "Run2DProbe.h"
#include "devices/QueltaPresets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

namespace studio {

// The file written with its folders; its path, or empty when it could not be.
inline QString writeProgramFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// The field holds one Quelta robot (id 0) of that controller, chosen.
inline bool placeQueltaRobot(Run2DProbe &window, const QString &controller)
{
    QJsonObject scene = World::builtInScene(QStringLiteral("empty"));
    QJsonObject robot = createQueltaRobot(controller, QStringLiteral("t2-standard"), 0);
    robot.insert(QStringLiteral("x"), 1000);
    robot.insert(QStringLiteral("y"), 1000);
    scene.insert(QStringLiteral("robots"), QJsonArray{robot});
    QString error;
    if (!window.fieldWorld().loadScene(scene, &error))
        return false;
    window.run2D().refreshRobotSelector(0);
    return true;
}

} // namespace studio
