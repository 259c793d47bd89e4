#pragma once

// The scripted prompts of testServices(), as the test kind they are.

#include "TestServices.h"
#include "core/Prompts.h"

namespace studio {

inline ScriptedPrompts &testPrompts(const Services &services)
{
    return static_cast<ScriptedPrompts &>(*services.prompts);
}

} // namespace studio
