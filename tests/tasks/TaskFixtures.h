/*
 * Builds task scenes, world snapshots and robot outlines as plain JSON and Qt paths, so that rule
 * trees and the judge can run on hand-set poses. The free functions return new values and share no
 * state, so their results can be nested: nodes go into a scene, robots into a snapshot. The view
 * class keeps mutable state instead: a test sets its scene, time, robots and props directly, and
 * the judge reads them back through the overridden accessors and writes into the members and
 * props. Outlines come from the body size in the robot's description, which therefore has to carry
 * both dimensions.
 */
#pragma once

// Small fixtures shared by the task tests: node shorthands, scenes and a fake
// world view with square robots, so judging runs without physics.

#include "tasks/TaskEngine.h"
#include "tasks/TaskJudgeView.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTransform>

namespace fixtures {

using studio::TaskEngine;

inline QJsonObject node(const QString &tag, const QJsonObject &attrs = {}, const QJsonArray &children = {})
{
    return TaskEngine::makeNode(tag, attrs, children);
}

inline QJsonObject zone(const QString &id, double x, double y, double w, double h, const QString &kind = "rectangle")
{
    return QJsonObject{{"type", "zone"}, {"id", id}, {"kind", kind}, {"x", x}, {"y", y}, {"width", w}, {"height", h}};
}

// A snapshot robot: a square body of `size` mm centred on its position.
inline QJsonObject robot(double x, double y, double angle = 0, double size = 100, const QJsonObject &extra = {})
{
    QJsonObject r{
        {"x", x}, {"y", y}, {"angle", angle}, {"bodyLength", size}, {"bodyWidth", size}, {"motors", QJsonArray{0, 0}}};
    // Inserted last, so a key in `extra` replaces the default of the same name, such as "motors"
    // or "angle".
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

inline QJsonObject scene(const QJsonArray &nodes, const QJsonArray &items = {}, const QJsonArray &robots = {})
{
    return QJsonObject{{"task", QJsonObject{{"nodes", nodes}}}, {"items", items}, {"robots", robots}};
}

inline QJsonObject snapshot(double seconds, const QJsonArray &robots, const QJsonArray &items = {})
{
    // Callers pass seconds while the record holds milliseconds: 2.5 is written as 2500.
    return QJsonObject{{"time", seconds * 1000}, {"robots", robots}, {"items", items}};
}

// The outline of a fake robot: its body rectangle placed at the pose.
inline QPainterPath squareOutline(const QJsonObject &robot, const QPointF &position, double heading)
{
    const double w = robot.value("bodyWidth").toDouble();
    const double l = robot.value("bodyLength").toDouble();
    QPainterPath local;
    local.addRect(QRectF(-l / 2, -w / 2, l, w));
    QTransform t;
    t.translate(position.x(), position.y());
    // Qt applies the latest operation first, so the body turns about its own centre and then
    // moves. For a 100 mm robot at (300, 200) with heading 90, the local corner (50, 50) turns to
    // (-50, 50) and lands on (250, 250).
    t.rotate(heading);
    return t.map(local);
}

// A fake sensor: a 10 mm square at its mount.
inline QPainterPath sensorSquare(const QJsonObject &sensor)
{
    QPainterPath p;
    p.addRect(QRectF(sensor.value("x").toDouble(), sensor.value("y").toDouble(), 10, 10));
    return p;
}

// A world view of square robots and round props.
class FakeView : public studio::TaskJudgeView
{
public:
    QJsonObject sceneObject;
    double now = 0;
    QList<studio::JudgeRobot> robots;
    QList<studio::JudgeProp> props;
    studio::JudgeMembers judge;
    // Read when a robot is added, so a change affects later robots and leaves those already in the
    // list as they are.
    double robotSize = 100;
    // Counts the calls of snapshot(), letting a test see how often the full JSON form was asked
    // for.
    int snapshots = 0;

    // The default id is the same for each call; a scene with several robots has to pass distinct
    // ones if they are told apart by id.
    void addRobot(double x, double y, double heading = 0, int id = 1)
    {
        studio::JudgeRobot r;
        r.description = QJsonObject{{"id", id}, {"bodyLength", robotSize}, {"bodyWidth", robotSize}};
        r.position = QPointF(x, y);
        r.heading = heading;
        robots.append(r);
    }

    const QJsonObject &scene() const override { return sceneObject; }
    double time() const override { return now; }
    QJsonObject snapshot() const override
    {
        ++const_cast<FakeView *>(this)->snapshots;
        // Starting from the scene keeps its items as they were written; the state in `props` is
        // not merged in, so a deactivated prop does not show here.
        QJsonObject s = sceneObject;
        QJsonArray list;
        for (const studio::JudgeRobot &r : robots) {
            QJsonObject t = r.description;
            t.insert("x", r.position.x());
            t.insert("y", r.position.y());
            t.insert("angle", r.heading);
            QJsonArray motors;
            for (double m : r.motorPowers)
                motors.append(m);
            t.insert("motors", motors);
            list.append(t);
        }
        s.insert("robots", list);
        s.insert("time", now * 1000);
        return s;
    }
    int robotCount() const override { return int(robots.size()); }
    studio::JudgeRobot robot(int index) const override { return robots.at(index); }
    QPainterPath robotPath(int index, const QPointF &position, double heading) const override
    {
        return squareOutline(robots.at(index).description, position, heading);
    }
    QPainterPath mountedSensorShape(const QJsonObject &sensor) const override { return sensorSquare(sensor); }
    TaskEngine::RobotOutline robotOutline() const override { return {}; }
    int propCount() const override { return int(props.size()); }
    studio::JudgeProp prop(int index) const override { return props.at(index); }
    void deactivateProp(int index) override
    {
        // The position stays, so a test can still see where the prop was taken out of play.
        props[index].inactive = true;
        props[index].velocity = QPointF();
        props[index].heldBy = -1;
    }
    studio::JudgeMembers &members() override { return judge; }
};

} // namespace fixtures
