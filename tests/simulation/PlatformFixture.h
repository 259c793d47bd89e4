#pragma once

// Worlds with the studio's command sets and sensor models, the robots of
// each platform, and JSON texts for compact command tables.

#include "TestServices.h"
#include "simulation/PlatformSensorModels.h"
#include "simulation/RobotCommands.h"
#include "world/World.h"

#include "devices/QueltaPresets.h"
#include "devices/VexPresets.h"

#include <QJsonDocument>
#include <QTest>

#include <memory>

namespace platform {

inline studio::Services services()
{
    studio::Services s = studio::testServices();
    s.commandSetFactory = studio::robotCommandSetFactory();
    s.sensorModels = std::make_shared<studio::PlatformSensorModels>();
    s.queltaLineReader = studio::queltaLineReader;
    return s;
}

inline QJsonArray args(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

// A value as compact JSON ("null" for null and undefined).
inline QString json(const QJsonValue &value)
{
    const QByteArray a = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}

inline QJsonObject with(QJsonObject base, const QJsonObject &extra)
{
    for (auto it = extra.begin(); it != extra.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

inline QJsonObject vexRobot(int id, const QJsonObject &extra = {})
{
    QJsonObject r = studio::vexStandardRobot(QStringLiteral("IQ2"), id);
    r.insert("id", id);
    r.insert("x", 500 + 400 * id);
    r.insert("y", 1000);
    r.insert("angle", 0);
    return with(r, extra);
}

inline QJsonObject spikeRobot(int id, const QJsonObject &extra = {})
{
    QJsonObject r = studio::World::defaultEv3Robot(id);
    r.insert("platform", "ev3");
    r.insert("controller", "SPIKE");
    r.insert("leftPort", "A");
    r.insert("rightPort", "B");
    r.insert("motorTypes", QJsonObject{{"A", "large"}, {"B", "large"}, {"C", "medium"}});
    r.insert("sensors", QJsonArray{QJsonObject{{"port", 4}, {"type", "color"}, {"x", 75}, {"y", 0}},
                                   QJsonObject{{"port", 5}, {"type", "ultrasonic"}, {"x", 90}, {"y", 0}},
                                   QJsonObject{{"port", 6}, {"type", "touch"}, {"x", 100}, {"y", 0}}});
    return with(r, extra);
}

inline QJsonObject queltaRobot(int id, const QString &controller = QStringLiteral("T2"), const QJsonObject &extra = {})
{
    QJsonObject r = studio::createQueltaRobot(
        controller, controller == QLatin1String("W2") ? QStringLiteral("w2") : QStringLiteral("t2-standard"), id);
    r.insert("id", id);
    r.insert("x", 500 + 400 * id);
    r.insert("y", 1000);
    r.insert("angle", 0);
    return with(r, extra);
}

inline QJsonObject scene(const QJsonArray &robots, const QJsonObject &extra = {})
{
    return with(QJsonObject{{"width", 3000}, {"height", 2000}, {"items", QJsonArray()}, {"robots", robots}}, extra);
}

// A command table: the command, its arguments as JSON text, the answer as
// compact JSON and the error text.
inline void answerColumns()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("error");
}

// Runs the current row through call(name, arguments, error), the error text
// starting as `before`.
template <typename Call> void checkAnswer(Call call, const QString &before = QString())
{
    QFETCH(QString, name);
    QFETCH(QString, arguments);
    QFETCH(QString, answer);
    QFETCH(QString, error);
    QString got = before;
    const QJsonValue value = call(name, args(arguments), &got);
    QCOMPARE(got, error);
    QCOMPARE(json(value), answer);
}

} // namespace platform
