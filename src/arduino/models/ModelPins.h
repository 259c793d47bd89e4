// Pin handles for a fixed table of pin names, looked up once per definition
// and thread instead of by name on every stamp and update.
#pragma once

#include "arduino/circuit/ModelContext.h"

namespace studio::arduino {

// The handles of names[0..count) in the context's definition (invalid for a
// name it lacks). names must have static storage. The array stays valid for
// as long as the definition does.
const PinHandle *pinHandles(const CircuitModelContext &context, const char *const *names, int count);

template <int N> const PinHandle *pinHandles(const CircuitModelContext &context, const char *const (&names)[N])
{
    return pinHandles(context, names, N);
}

// The handle of a pin by its number in a packaged IC ("1".."64"), looked up
// once per definition as above.
PinHandle icPin(const CircuitModelContext &context, int number);

// The name text as a QString, made once per thread. text is always a
// literal: its address is the key, with no string to build or hash.
const QString &literalName(const char *text);
// The same as a state key, interned once per thread and literal.
StateKey literalKey(const char *text);

// As stampResistor, stampSource and supplyInRange, by handle.
void stampResistorAt(const CircuitModelContext &context, PinHandle a, PinHandle b, double ohms);
void stampSourceAt(const CircuitModelContext &context, PinHandle a, PinHandle b, double volts, double ohms);
// As stampDiode, by handle.
void stampDiodeAt(const CircuitModelContext &context, PinHandle a, PinHandle b, double forward, double ohms);

} // namespace studio::arduino
