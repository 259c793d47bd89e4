#pragma once

// Connects the automatic judge to studio::World: an adapter that shows a
// world through TaskJudgeView, and the judge factory of the studio's
// services (Services::judgeFactory), which gives each world its own judge.

#include "tasks/TaskJudge.h"
#include "tasks/TaskJudgeView.h"
#include "world/Services.h"

#include <functional>
#include <memory>

namespace studio {

class World;
struct WorldJudgeCaches;

// Robot outlines kept between the judging calls of one world.
std::shared_ptr<WorldJudgeCaches> makeWorldJudgeCaches();

// A world seen by the judge. The judge members are copied in on
// construction and written back by commit(). Outlines computed through the
// view are remembered in `caches`, which belong to that world.
class WorldJudgeView : public TaskJudgeView
{
public:
    WorldJudgeView(World &world, WorldJudgeCaches &caches);

    const QJsonObject &scene() const override;
    double time() const override;
    QJsonObject snapshot() const override;
    // The whole snapshot when the task reads object records; otherwise
    // `time`, the movable items as in the snapshot and robot records of the
    // description, pose, motor powers, mechanism angle and car steering,
    // leaving out the costly sensor readings.
    QJsonObject engineSnapshot(const QJsonObject &task) const override;
    // `time`, the movable items as in the snapshot and the robots typed from
    // their run-time state, with the values World::telemetry writes.
    RefereeSnapshot refereeSnapshot() const override;
    CourseCaches *courseCaches() const override;
    SceneZones *sceneZones() const override;
    int robotCount() const override;
    JudgeRobot robot(int index) const override;
    QPainterPath robotPath(int index, const QPointF &position, double heading) const override;
    QPainterPath mountedSensorShape(const QJsonObject &sensor) const override;
    TaskEngine::RobotOutline robotOutline() const override;
    TaskEngine::Memo *engineMemo() const override;
    int propCount() const override;
    JudgeProp prop(int index) const override;
    void deactivateProp(int index) override;
    JudgeMembers &members() override;

    void commit();

private:
    World &m_world;
    WorldJudgeCaches &m_caches;
    QJsonObject m_scene;
    JudgeMembers m_members;
};

// One judging call of a world with the given judge.
void judgeWorld(World &world, const TaskJudge &judge, WorldJudgeCaches &caches);
// The judge factory of the services: every world it serves judges with
// `judge` (its referee and disciplines) and keeps its own outline caches.
std::function<Services::Judge()> makeWorldJudgeFactory(std::shared_ptr<const TaskJudge> judge);

} // namespace studio
