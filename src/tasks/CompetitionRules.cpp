/*
 * Fills a judge with one judging function for each discipline name, plus an optional second
 * function. Courses take another path, through a single referee entry that calls evaluateCourse.
 * The judge must be complete before makeWorldJudgeFactory gets it, since from then on it is shared
 * through the pointer.
 */
#include "tasks/CompetitionRules.h"

#include "tasks/CourseReferee.h"
#include "tasks/WorldJudge.h"
#include "world/Services.h"

#include <memory>

namespace studio {

void addCompetitionRules(TaskJudge &judge)
{
    using namespace disciplines;
    for (const char *kind : {"mazeBeginner", "mazeReturn"})
        judge.setDiscipline(QString::fromLatin1(kind), {judgeMaze, {}});
    judge.setDiscipline(QStringLiteral("ringBeginner"), {judgeRing, {}});
    // Uses the same judge as ringBeginner; only this entry adds ringMacroLimit.
    judge.setDiscipline(QStringLiteral("ringMacro"), {judgeRing, ringMacroLimit});
    for (const char *kind : {"wide", "narrow", "inverse", "profi"})
        judge.setDiscipline(QString::fromLatin1(kind), {judgeLineRoute, {}});
    judge.setDiscipline(QStringLiteral("slalom"), {judgeSlalom, {}});
    judge.setDiscipline(QStringLiteral("twins"), {judgeTwins, {}});
    judge.setCourseReferee(
        TaskJudge::CourseReferee([](const QJsonObject &scene, const RefereeSnapshot &snapshot, QJsonObject &state,
                                    CourseCaches *caches) { return evaluateCourse(scene, snapshot, state, caches); }));
}

void installCompetitionRules(Services &services)
{
    auto judge = std::make_shared<TaskJudge>();
    addCompetitionRules(*judge);
    services.judgeFactory = makeWorldJudgeFactory(judge);
}

} // namespace studio
