#pragma once

// The ready set of services for tests: the world's own sensor models, no
// judging (a test that judges sets judgeFactory, e.g. from
// makeWorldJudgeFactory), no Quelta line module, Uno pins kept as given,
// every visual document accepted, a manual clock and scripted prompts.

#include "core/Clock.h"
#include "core/Prompts.h"
#include "world/SensorModels.h"
#include "world/Services.h"

#include <memory>

namespace studio {

inline Services testServices()
{
    Services s;
    s.judgeFactory = [] { return Services::Judge([](World &) {}); };
    s.sensorModels = std::make_shared<WorldSensorModels>();
    s.queltaLineReader = noQueltaLineReadings;
    s.unoPinResolver = keepUnoPinsAsGiven;
    s.visualDocumentCheck = [](QJsonObject &, QString *error) {
        if (error)
            error->clear();
        return true;
    };
    s.clock = std::make_shared<ManualClock>();
    s.prompts = std::make_shared<ScriptedPrompts>();
    return s;
}

// The test set's clock and prompts, as the test kinds they are.
inline ManualClock &testClock(const Services &services)
{
    return static_cast<ManualClock &>(*services.clock);
}

inline ScriptedPrompts &testPrompts(const Services &services)
{
    return static_cast<ScriptedPrompts &>(*services.prompts);
}

} // namespace studio
