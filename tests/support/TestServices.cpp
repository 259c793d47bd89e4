/*
 * Builds a new set of services on each call, with a clock and prompts of its own for the test to
 * drive and checks that let everything pass.
 */
#include "TestServices.h"

#include "core/Prompts.h"

#include <memory>

namespace studio {

Services testServices()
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

} // namespace studio
