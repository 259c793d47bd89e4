#pragma once

#include "arduino/components/CircuitDocument.h"

#include <QString>

namespace studio::arduino {

// "component:pin", unescaped: object identifiers may not hold ":".
QString pinKey(const PinRef &ref);

} // namespace studio::arduino
