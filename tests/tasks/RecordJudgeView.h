#pragma once

// The judge stepped two ways on the same scene: through a typed view (the
// world's, or the tests' fake) and through a view that reads every robot and
// prop from the records of a JSON snapshot, as World::snapshot writes them.
// From the same members, the two calls must leave the same task result, the
// same members and the same props, bit for bit.

#include "SeededRuns.h"
#include "devices/RobotGeometry.h"
#include "tasks/TaskJudge.h"
#include "tasks/TaskJudgeView.h"
#include "tasks/WorldJudge.h"
#include "world/SensorGeometry.h"
#include "world/World.h"
#include "world/model/PlatformProfile.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace records {

// A robot's outline at a pose, read from its record.
using Outline = std::function<QPainterPath(const QJsonObject &record, const QPointF &position, double heading)>;
using SensorShape = std::function<QPainterPath(const QJsonObject &sensor)>;

// A world robot's outline from its record: the body at the car steering,
// the mechanism at its angle (and the lift of an Uno), and the sensors
// where the platform lets them collide.
inline QPainterPath worldOutline(const QJsonObject &record, const QPointF &position, double heading)
{
    const QJsonValue steering = record.value("car").toObject().value("steering");
    QList<QPolygonF> local =
        studio::robotPolygons(record, steering.isDouble() ? steering.toDouble() : 0,
                              record.value("mechanismAngle").toDouble(), record.value("unoLiftAngle").toDouble());
    if (studio::platformProfile(studio::robotPlatform(record)).sensorsCollide)
        for (const QJsonValue &sensor : record.value("sensors").toArray())
            local += studio::mountedSensorShape(sensor.toObject()).toSubpathPolygons();
    QList<QPolygonF> placed;
    for (const QPolygonF &polygon : std::as_const(local))
        placed.append(studio::placePolygon(polygon, position.x(), position.y(), heading));
    return studio::polygonsToPath(placed);
}

// A view over one snapshot: the robots are its "robots" records, the props
// the "items" that carry a run-time state (a "heldBy" member), in order.
// Rule trees are not judged through it (no engine outline).
class RecordView : public studio::TaskJudgeView
{
public:
    RecordView(const QJsonObject &scene, const QJsonObject &snapshot, double time, const studio::JudgeMembers &members,
               Outline outline, SensorShape sensorShape)
        : m_scene(scene)
        , m_snapshot(snapshot)
        , m_time(time)
        , m_members(members)
        , m_outline(std::move(outline))
        , m_sensorShape(std::move(sensorShape))
    {
        const QJsonArray items = snapshot.value("items").toArray();
        for (qsizetype i = 0; i < items.size(); ++i)
            if (items.at(i).toObject().contains("heldBy"))
                m_props.append(int(i));
    }

    const QJsonObject &scene() const override { return m_scene; }
    double time() const override { return m_time; }
    QJsonObject snapshot() const override { return m_snapshot; }
    int robotCount() const override { return int(robots().size()); }
    studio::JudgeRobot robot(int index) const override
    {
        const QJsonObject record = robots().at(index).toObject();
        studio::JudgeRobot r;
        r.description = record;
        r.position = QPointF(record.value("x").toDouble(), record.value("y").toDouble());
        r.heading = record.value("angle").toDouble();
        const QJsonArray speeds = record.value("motorSpeeds").toArray();
        for (qsizetype i = 0; i < speeds.size() && i < qsizetype(r.motorSpeeds.size()); ++i)
            r.motorSpeeds[size_t(i)] = speeds.at(i).toDouble();
        for (const QJsonValue &power : record.value("motors").toArray())
            r.motorPowers.append(power.toDouble());
        r.mechanismAngle = record.value("mechanismAngle").toDouble();
        const QJsonValue steering = record.value("car").toObject().value("steering");
        if (steering.isDouble())
            r.steering = steering.toDouble();
        return r;
    }
    QPainterPath robotPath(int index, const QPointF &position, double heading) const override
    {
        return m_outline(robots().at(index).toObject(), position, heading);
    }
    QPainterPath mountedSensorShape(const QJsonObject &sensor) const override { return m_sensorShape(sensor); }
    studio::TaskEngine::RobotOutline robotOutline() const override { return {}; }
    int propCount() const override { return int(m_props.size()); }
    studio::JudgeProp prop(int index) const override
    {
        const int item = m_props.at(index);
        const QJsonObject record = items().at(item).toObject();
        studio::JudgeProp p;
        p.itemIndex = item;
        p.heldBy = record.value("heldBy").toInt(-1);
        p.position = QPointF(record.value("x").toDouble(), record.value("y").toDouble());
        p.velocity = QPointF(record.value("vx").toDouble(), record.value("vy").toDouble());
        p.inactive = record.value("inactive").toBool();
        // The snapshot writes the radius of a moving travel obstacle; the
        // others have the loader's: a tennis or table-tennis ball's, the
        // item's own, else a can's or a ball's.
        p.radiusSet =
            record.value("appearance").toString() == QLatin1String("smooth-cylinder") && record.contains("radius");
        const bool can = record.value("type").toString() == QLatin1String("can");
        const QString ball = record.value("ballType").toString();
        p.radius = ball == QLatin1String("pingpong") ? 20
                   : ball == QLatin1String("tennis") ? 33.5
                                                     : record.value("radius").toDouble(can ? 33 : 25);
        return p;
    }
    void deactivateProp(int index) override
    {
        QJsonArray list = items();
        QJsonObject record = list.at(m_props.at(index)).toObject();
        record.insert("inactive", true);
        record.insert("vx", 0);
        record.insert("vy", 0);
        record.insert("heldBy", -1);
        list.replace(m_props.at(index), record);
        m_snapshot.insert("items", list);
    }
    studio::JudgeMembers &members() override { return m_members; }

private:
    QJsonArray robots() const { return m_snapshot.value("robots").toArray(); }
    QJsonArray items() const { return m_snapshot.value("items").toArray(); }

    QJsonObject m_scene;
    QJsonObject m_snapshot;
    double m_time = 0;
    studio::JudgeMembers m_members;
    Outline m_outline;
    SensorShape m_sensorShape;
    QList<int> m_props;
};

inline QJsonArray pointJson(const QPointF &p)
{
    return QJsonArray{p.x(), p.y()};
}

// Everything the judge keeps, as JSON (the sets sorted, the line path by
// its elements).
inline QJsonObject membersJson(const studio::JudgeMembers &m)
{
    const auto sorted = [](const QSet<int> &set) {
        QList<int> values(set.begin(), set.end());
        std::sort(values.begin(), values.end());
        QJsonArray out;
        for (int v : values)
            out.append(v);
        return out;
    };
    QJsonObject visited;
    for (auto it = m.visitedZones.begin(); it != m.visitedZones.end(); ++it)
        visited.insert(it.key(), it.value());
    QJsonObject previous, progress, outside;
    for (auto it = m.previousPositions.begin(); it != m.previousPositions.end(); ++it)
        previous.insert(QString::number(it.key()), pointJson(it.value()));
    for (auto it = m.routeProgress.begin(); it != m.routeProgress.end(); ++it)
        progress.insert(QString::number(it.key()), it.value());
    for (auto it = m.outsideSince.begin(); it != m.outsideSince.end(); ++it)
        outside.insert(QString::number(it.key()), it.value());
    QJsonArray line;
    for (int i = 0; i < m.courseLinePath.elementCount(); ++i) {
        const QPainterPath::Element e = m.courseLinePath.elementAt(i);
        line.append(QJsonArray{int(e.type), e.x, e.y});
    }
    return QJsonObject{{"taskResult", m.taskResult},
                       {"judgeMemory", m.judgeMemory},
                       {"taskEngineState", m.taskEngineState.toJson()},
                       {"courseState", m.courseState},
                       {"relayTimeOffset", m.relayTimeOffset},
                       {"visitedZones", visited},
                       {"previousPositions", previous},
                       {"routeProgress", progress},
                       {"outsideSince", outside},
                       {"mazeForwardCells", sorted(m.mazeForwardCells)},
                       {"mazeReturnCells", sorted(m.mazeReturnCells)},
                       {"slalomPassed", sorted(m.slalomPassed)},
                       {"slalomWrong", sorted(m.slalomWrong)},
                       {"slalomKnocked", sorted(m.slalomKnocked)},
                       {"courseLinePath", line},
                       {"finishSinceMs", m.finishSinceMs}};
}

// The props as the judge left them.
inline QJsonArray propsJson(studio::TaskJudgeView &view)
{
    QJsonArray out;
    for (int i = 0; i < view.propCount(); ++i) {
        const studio::JudgeProp p = view.prop(i);
        out.append(QJsonObject{{"item", p.itemIndex},
                               {"heldBy", p.heldBy},
                               {"position", pointJson(p.position)},
                               {"velocity", pointJson(p.velocity)},
                               {"inactive", p.inactive}});
    }
    return out;
}

// Whether the typed call left what the record call left; a difference
// fails the running test with both sides shown.
inline bool agree(RecordView &reference, studio::TaskJudgeView &typed, const char *file, int line)
{
    const QJsonObject want{{"members", membersJson(reference.members())}, {"props", propsJson(reference)}};
    const QJsonObject got{{"members", membersJson(typed.members())}, {"props", propsJson(typed)}};
    if (seeded::same(want, got))
        return true;
    QTest::qFail(qPrintable(QStringLiteral("the typed judge and the record judge part:\n")
                            + seeded::difference(0, want, got, {}, {})),
                 file, line);
    return false;
}

// The members a world holds.
inline studio::JudgeMembers membersOf(studio::World &world)
{
    const auto caches = studio::makeWorldJudgeCaches();
    studio::WorldJudgeView view(world, *caches);
    return view.members();
}

// One judging call of a world both ways: first from the world's snapshot
// records, then through the world's view with `caches`, which commits.
inline bool judgeBoth(const studio::TaskJudge &judge, studio::World &world, studio::WorldJudgeCaches &caches,
                      const char *file, int line)
{
    RecordView reference(world.scene(), world.snapshot(), world.time(), membersOf(world), worldOutline,
                         [](const QJsonObject &sensor) { return studio::mountedSensorShape(sensor); });
    judge.evaluate(reference);
    studio::WorldJudgeView view(world, caches);
    judge.evaluate(view);
    const bool same = agree(reference, view, file, line);
    view.commit();
    return same;
}

} // namespace records
