#pragma once

// Connects the automatic judge to studio::World: an adapter that shows a
// world through TaskJudgeView, and the installation of the judge as the
// world's evaluateTask hook.

#include "tasks/TaskJudge.h"
#include "tasks/TaskJudgeView.h"

namespace studio {

class World;

// A world seen by the judge. The judge members are copied in on
// construction and written back by commit().
class WorldJudgeView : public TaskJudgeView
{
public:
    explicit WorldJudgeView(World &world);

    const QJsonObject &scene() const override;
    double time() const override;
    QJsonObject snapshot() const override;
    // The whole snapshot when the task reads object records; otherwise
    // `time`, the movable items as in the snapshot and robot records of the
    // description, pose, motor powers, mechanism angle and car steering,
    // leaving out the costly sensor readings.
    QJsonObject engineSnapshot(const QJsonObject &task) const override;
    int robotCount() const override;
    JudgeRobot robot(int index) const override;
    QPainterPath robotPath(int index, const QPointF &position, double heading) const override;
    QPainterPath mountedSensorShape(const QJsonObject &sensor) const override;
    TaskEngine::RobotOutline robotOutline() const override;
    int propCount() const override;
    JudgeProp prop(int index) const override;
    void deactivateProp(int index) override;
    JudgeMembers &members() override;

    void commit();

private:
    World &m_world;
    QJsonObject m_scene;
    JudgeMembers m_members;
};

// One judging call of a world with the given judge.
void judgeWorld(World &world, const TaskJudge &judge);
// Makes `world` judge with the shared judge.
void installTaskJudge(World &world);
// Makes every world constructed from now on judge with the shared judge.
void installDefaultTaskJudge();
// Empties the judge's outline caches and the compiled rule trees (tests).
void resetTaskJudgeCaches();

} // namespace studio
