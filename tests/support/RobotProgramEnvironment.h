#pragma once

// The PELLAMY_* environment the studio gives a robot program of a 2D run,
// for tests that start a built program against their own command server.

#include <QProcessEnvironment>
#include <QString>

inline QProcessEnvironment robotProgramEnvironment(int port, const QString &token, int robot, const QString &config,
                                                   const QString &assets, const QString &data)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PELLAMY_HOST", "127.0.0.1");
    env.insert("PELLAMY_PORT", QString::number(port));
    env.insert("PELLAMY_TOKEN", token);
    env.insert("PELLAMY_ROBOT", QString::number(robot));
    env.insert("PELLAMY_CONFIG", config);
    env.insert("PELLAMY_ASSET_DIR", assets);
    env.insert("PELLAMY_DATA_DIR", data);
    return env;
}
