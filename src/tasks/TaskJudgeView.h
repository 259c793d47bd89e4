#pragma once

// The narrow view of a running world through which the automatic judge reads
// the scene, the robots and the props and keeps its own members. The world
// supplies an adapter (WorldJudge.h); tests drive the judge with a small fake,
// so judging is tested without physics.

#include "tasks/RefereeSnapshot.h"
#include "tasks/TaskEngine.h"
#include "world/JudgeMembers.h"
#include "world/TaskEngineState.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPainterPath>
#include <QPointF>
#include <QSet>
#include <QString>

#include <array>
#include <optional>

namespace studio {

class CourseCaches;
struct SceneZones;

// One robot as the judge sees it: its description, pose and the actual speed
// of its twelve motor slots (degrees per second, 0 for a slot without motor),
// the power of each of its motor ports, its mechanism angle and, for a car
// drive, its steering angle.
struct JudgeRobot
{
    QJsonObject description;
    QPointF position;
    double heading = 0;
    std::array<double, 12> motorSpeeds{};
    QList<double> motorPowers;
    double mechanismAngle = 0;
    std::optional<double> steering;
};

// One movable can or ball.
struct JudgeProp
{
    int itemIndex = -1; // index of its item in the scene's items
    int heldBy = -1;
    QPointF position;
    QPointF velocity;
    double radius = 33;
    bool inactive = false;
    // Whether the world sets its radius over the scene item's.
    bool radiusSet = false;
};

class TaskJudgeView
{
public:
    virtual ~TaskJudgeView() = default;

    virtual const QJsonObject &scene() const = 0;
    // Model time since the last reset, seconds.
    virtual double time() const = 0;
    // The world's snapshot (its `time` in milliseconds).
    virtual QJsonObject snapshot() const = 0;
    // What the rules engine reads of the snapshot for `task`: its `time`,
    // `robots` and `items`, each record carrying at least what the engine
    // reads of it. A view may answer with less than the whole snapshot.
    virtual QJsonObject engineSnapshot(const QJsonObject &task) const
    {
        Q_UNUSED(task);
        return snapshot();
    }

    // The robots and props as the rules engine reads them when the tree
    // reads no object records (TaskEngine::readsObjectRecords): by default
    // from robot() and prop() at time().
    virtual TaskEngine::Objects engineObjects() const;

    // What the course and tennis referees read of the world: the snapshot's
    // `time` and `items` and the robots as typed records (description, pose,
    // blocked flag, mechanism angle, car telemetry). By default read from
    // snapshot().
    virtual RefereeSnapshot refereeSnapshot() const;
    // What the referees keep between this judge's calls; none by default.
    virtual CourseCaches *courseCaches() const { return nullptr; }

    virtual int robotCount() const = 0;
    virtual JudgeRobot robot(int index) const = 0;
    // The robot's outline placed at a pose, field millimetres.
    virtual QPainterPath robotPath(int index, const QPointF &position, double heading) const = 0;
    // A sensor entry's outline in robot coordinates.
    virtual QPainterPath mountedSensorShape(const QJsonObject &sensor) const = 0;
    // Robot outlines for the rules engine (robot frame).
    virtual TaskEngine::RobotOutline robotOutline() const = 0;
    // What the rules engine keeps between this judge's calls; none by default.
    virtual TaskEngine::Memo *engineMemo() const { return nullptr; }
    // The scene's zones as the built-in judging last read them; none by default.
    virtual SceneZones *sceneZones() const { return nullptr; }

    virtual int propCount() const = 0;
    virtual JudgeProp prop(int index) const = 0;
    // Takes a prop out of play: inactive, at rest, held by nobody.
    virtual void deactivateProp(int index) = 0;

    virtual JudgeMembers &members() = 0;
};

} // namespace studio
