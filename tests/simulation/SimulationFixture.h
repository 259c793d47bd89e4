/*
 * Lays caller keys over default scene and robot JSON, and waits on sockets while Qt events keep
 * running. Both socket helpers wait through waitFor, so a peer served by the same thread can still
 * answer.
 */
#pragma once

// Small scenes and a line client for the simulation runtime tests.

#include "world/World.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>

namespace fixture {

// Keys in extra replace defaults whole, without merging: {"width", 1000} gives a 1000 by 2000
// field.
inline QJsonObject scene(const QJsonArray &robots, const QJsonObject &extra = {})
{
    QJsonObject s{{"width", 3000}, {"height", 2000}, {"items", QJsonArray()}, {"robots", robots}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        s.insert(it.key(), it.value());
    return s;
}

inline QJsonObject robot(int id, const QJsonObject &extra = {})
{
    QJsonObject r = studio::World::defaultEv3Robot(id);
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

// Spins the event loop until the condition holds or the time is up.
template <typename Condition> bool waitFor(Condition condition, int milliseconds = 60000)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds succeeds without running
    // any events.
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qSleep(1);
    }
    return true;
}

inline QByteArray readLine(QTcpSocket &socket)
{
    if (!waitFor([&] { return socket.canReadLine(); }))
        return "<timeout>";
    QByteArray line = socket.readLine();
    // Drops just the newline; a carriage return would stay.
    line.chop(1);
    return line;
}

inline bool closed(QTcpSocket &socket)
{
    return waitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; });
}

} // namespace fixture
