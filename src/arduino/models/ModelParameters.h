// Numeric and boolean parameter reads shared by the solver, the stress rules
// and every model family. They check nothing beyond the JSON type.
#pragma once

#include "arduino/circuit/ModelContext.h"

#include <QJsonObject>
#include <QString>

namespace studio::arduino {

// The value as a double; the fallback when the key is missing or the value
// is not a JSON number.
double parameterNumber(const QJsonObject &parameters, const QString &key, double fallback);
// The value when it is a JSON boolean; otherwise the fallback.
bool parameterBool(const QJsonObject &parameters, const QString &key, bool fallback);

// parameterNumber of the part's parameters, kept in its slot when it has
// one. key has static storage (its address is the tag).
double keptParameterNumber(const CircuitModelContext &context, const QString &key, double fallback);

// A request field as an integer when it is a whole JSON number within
// [low, high]; otherwise the fallback.
int requestInteger(const QJsonObject &request, const char *key, int low, int high, int fallback);

} // namespace studio::arduino
