#include "arduino/models/ModelFamilies.h"

namespace studio::arduino {

// The stepper family is not built yet: the catalogue keeps the table's
// records and their parts get no stamp or update. The other families live in
// their own files (Analog*, Digital*, Peripheral*).
void appendStepperDefinitions(QList<ComponentDefinition> &) {}

bool stampStepperModel(const CircuitModelContext &) { return false; }

void updateStepperModel(const CircuitModelContext &) {}

} // namespace studio::arduino
