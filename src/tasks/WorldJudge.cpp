#include "tasks/WorldJudge.h"

#include "devices/RobotGeometry.h"
#include "world/SensorGeometry.h"
#include "world/World.h"

#include <QJsonArray>

namespace studio {

WorldJudgeView::WorldJudgeView(World &world)
    : m_world(world)
    , m_scene(world.scene())
{
    JudgeMembers &m = m_members;
    m.taskResult = world.taskResult;
    m.judgeMemory = world.judgeMemory;
    m.taskEngineState = world.taskEngineState;
    m.courseState = world.courseState;
    m.relayTimeOffset = world.relayTimeOffset;
    m.visitedZones = world.visitedZones;
    m.previousPositions = world.previousPositions;
    m.routeProgress = world.routeProgress;
    m.outsideSince = world.outsideSince;
    m.mazeForwardCells = world.mazeForwardCells;
    m.mazeReturnCells = world.mazeReturnCells;
    m.slalomPassed = world.slalomPassed;
    m.slalomWrong = world.slalomWrong;
    m.slalomKnocked = world.slalomKnocked;
    m.courseLinePath = world.courseLinePath;
    m.finishSinceMs = world.finishSinceMs;
}

void WorldJudgeView::commit()
{
    JudgeMembers &m = m_members;
    m_world.taskResult = m.taskResult;
    m_world.judgeMemory = m.judgeMemory;
    m_world.taskEngineState = m.taskEngineState;
    m_world.courseState = m.courseState;
    m_world.relayTimeOffset = m.relayTimeOffset;
    m_world.visitedZones = m.visitedZones;
    m_world.previousPositions = m.previousPositions;
    m_world.routeProgress = m.routeProgress;
    m_world.outsideSince = m.outsideSince;
    m_world.mazeForwardCells = m.mazeForwardCells;
    m_world.mazeReturnCells = m.mazeReturnCells;
    m_world.slalomPassed = m.slalomPassed;
    m_world.slalomWrong = m.slalomWrong;
    m_world.slalomKnocked = m.slalomKnocked;
    m_world.courseLinePath = m.courseLinePath;
    m_world.finishSinceMs = m.finishSinceMs;
}

const QJsonObject &WorldJudgeView::scene() const
{
    return m_scene;
}

double WorldJudgeView::time() const
{
    return m_world.time();
}

QJsonObject WorldJudgeView::snapshot() const
{
    // Taken before the judge writes anything back, so its `taskResult` is
    // the one the judge started from.
    return m_world.snapshot();
}

int WorldJudgeView::robotCount() const
{
    return int(m_world.robots.size());
}

JudgeRobot WorldJudgeView::robot(int index) const
{
    const RobotRuntime &runtime = m_world.robots.at(index);
    JudgeRobot r;
    r.description = runtime.robot;
    r.position = runtime.position;
    r.heading = runtime.angle;
    for (int i = 0; i < kMotorSlots && i < int(r.motorSpeeds.size()); ++i)
        r.motorSpeeds[i] = runtime.motors[i].speed;
    return r;
}

QPainterPath WorldJudgeView::robotPath(int index, const QPointF &position, double heading) const
{
    return m_world.robotPath(m_world.robots.at(index), position, heading);
}

QPainterPath WorldJudgeView::mountedSensorShape(const QJsonObject &sensor) const
{
    return studio::mountedSensorShape(sensor);
}

TaskEngine::RobotOutline WorldJudgeView::robotOutline() const
{
    World *world = &m_world;
    return [world](const QJsonObject &robot, int index, double, double) {
        if (index < 0 || index >= world->robots.size())
            return QPainterPath();
        QPainterPath path = world->robotPath(world->robots.at(index), QPointF(0, 0), 0);
        // The world leaves the sensors of Quelta robots out of their outline;
        // the rules engine counts them for every robot.
        if (usesQueltaGeometry(robot)) {
            const QJsonArray sensors = robot.value(QStringLiteral("sensors")).toArray();
            for (const QJsonValue &sensor : sensors)
                path = path.united(studio::mountedSensorShape(sensor.toObject()));
        }
        return path;
    };
}

int WorldJudgeView::propCount() const
{
    return int(m_world.items.size());
}

JudgeProp WorldJudgeView::prop(int index) const
{
    const CourseItemState &item = m_world.items.at(index);
    JudgeProp p;
    p.itemIndex = item.index;
    p.heldBy = item.heldBy;
    p.position = item.position;
    p.velocity = item.velocity;
    p.radius = item.radius;
    p.inactive = item.inactive;
    return p;
}

void WorldJudgeView::deactivateProp(int index)
{
    CourseItemState &item = m_world.items[index];
    item.inactive = true;
    item.velocity = QPointF(0, 0);
    item.heldBy = -1;
}

JudgeMembers &WorldJudgeView::members()
{
    return m_members;
}

void judgeWorld(World &world, const TaskJudge &judge)
{
    WorldJudgeView view(world);
    judge.evaluate(view);
    view.commit();
}

void installTaskJudge(World &world)
{
    world.setTaskJudge([](World &w) { judgeWorld(w, TaskJudge::shared()); });
}

void installDefaultTaskJudge()
{
    World::setDefaultTaskJudge([](World &w) { judgeWorld(w, TaskJudge::shared()); });
}

} // namespace studio
