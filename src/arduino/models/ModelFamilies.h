// The behaviour-model families' entry points into the catalogue build. Each
// family rewrites, in place, the records of the kinds it simulates and
// appends the kinds the table lacks; the build calls them in the order
// analog, digital, peripheral, stepper.
#pragma once

#include "arduino/components/ComponentDefinition.h"

#include <QList>

namespace studio::arduino {

// The families run inside the one-time catalogue build: they work on the
// list they are handed and never look the catalogue up (that would re-enter
// the build; it asserts).
void appendAnalogDefinitions(QList<ComponentDefinition> &catalog);
void appendDigitalDefinitions(QList<ComponentDefinition> &catalog);
void appendPeripheralDefinitions(QList<ComponentDefinition> &catalog);
void appendStepperDefinitions(QList<ComponentDefinition> &catalog);

} // namespace studio::arduino
