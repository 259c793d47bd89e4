// Small lookups shared by the catalogue tests.
#pragma once

#include "arduino/components/ComponentDefinition.h"

inline const studio::arduino::PinDefinition *pinOf(const studio::arduino::ComponentDefinition &d, const QString &name)
{
    for (const studio::arduino::PinDefinition &p : d.pins)
        if (p.name == name)
            return &p;
    return nullptr;
}
