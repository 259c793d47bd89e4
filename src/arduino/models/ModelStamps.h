// Elementary stamps and the parameter check shared by the model families.
#pragma once

#include "arduino/circuit/ModelContext.h"

#include <QJsonObject>
#include <QString>

namespace studio::arduino {

// Validates one numeric parameter: missing (the fallback applies) or a finite
// JSON number, >= 0 with allowZero, > 0 without. On failure writes the
// invalid-parameter message naming the key and the kind's title.
bool checkParameter(const CircuitModelContext &context, const QString &key, bool allowZero, double fallback);
// The same check without a message.
bool parameterValid(const QJsonObject &parameters, const QString &key, bool allowZero, double fallback);

// A resistance between two pins of the part, floored at 0.01 ohm; nothing
// when either pin is not one of the definition's.
void stampResistor(const CircuitModelContext &context, const QString &a, const QString &b, double ohms);

// A source making pin a `volts` above pin b behind `ohms` (Norton form).
void stampSource(const CircuitModelContext &context, const QString &a, const QString &b, double volts, double ohms);

// A junction a (anode) to b (cathode): `forward` volts behind `ohms` while the
// iterate puts more than `forward` across it, 1e10 ohm otherwise.
void stampDiode(const CircuitModelContext &context, const QString &a, const QString &b, double forward, double ohms);

// True when the definition has a pin of that exact name.
bool hasPin(const CircuitModelContext &context, const QString &name);

} // namespace studio::arduino
