#pragma once

// The competition rules of the studio: the built-in disciplines (maze, can
// ring, line route, slalom, twins) and the course and tennis referees, put on
// a judge before it is shared.

#include "tasks/TaskJudge.h"

namespace studio {

struct Services;

// Sets every discipline and the referee entry on `judge`.
void addCompetitionRules(TaskJudge &judge);
// Gives the services a judge factory whose judge carries every rule above.
void installCompetitionRules(Services &services);

namespace disciplines {
void judgeMaze(JudgeContext &context, TaskJudgeView &view);
void judgeRing(JudgeContext &context, TaskJudgeView &view);
void ringMacroLimit(JudgeContext &context, TaskJudgeView &view);
void judgeLineRoute(JudgeContext &context, TaskJudgeView &view);
void judgeSlalom(JudgeContext &context, TaskJudgeView &view);
void judgeTwins(JudgeContext &context, TaskJudgeView &view);
} // namespace disciplines

} // namespace studio
