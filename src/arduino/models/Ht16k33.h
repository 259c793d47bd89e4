// The HT16K33 LED driver's bus side: 16 bytes of display RAM behind an
// auto-incrementing pointer, and the setup, display and dimming commands.
#pragma once

#include "arduino/circuit/ModelContext.h"

namespace studio::arduino {

bool ht16k33Write(const CircuitModelContext &context, int byte);
int ht16k33Read(const CircuitModelContext &context);
void ht16k33Addressed(const CircuitModelContext &context, bool reading);

} // namespace studio::arduino
