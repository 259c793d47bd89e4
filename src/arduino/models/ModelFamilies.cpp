#include "arduino/models/ModelFamilies.h"

namespace studio::arduino {

// The families have no models yet: the catalogue keeps the table's records.
void appendAnalogDefinitions(QList<ComponentDefinition> &) {}
void appendDigitalDefinitions(QList<ComponentDefinition> &) {}
void appendPeripheralDefinitions(QList<ComponentDefinition> &) {}
void appendStepperDefinitions(QList<ComponentDefinition> &) {}

} // namespace studio::arduino
