#pragma once

// The ready set of services for tests: the world's own sensor models, no
// judging (a test that judges sets judgeFactory, e.g. from
// makeWorldJudgeFactory), no Quelta line module, Uno pins kept as given,
// every visual document accepted, a manual clock and scripted prompts.
// testServices() is built once (TestServices.cpp), so a test that does not
// reach the prompts does not read core/Prompts.h; testPrompts() is in
// TestPrompts.h.

#include "core/Clock.h"
#include "world/SensorModels.h"
#include "world/Services.h"

namespace studio {

Services testServices();

// The test set's clock, as the test kind it is.
inline ManualClock &testClock(const Services &services)
{
    return static_cast<ManualClock &>(*services.clock);
}

} // namespace studio
