/*
 * Builds a pin's text key: component "r1", pin "a" gives "r1:a".
 */
#include "arduino/circuit/PinKey.h"

namespace studio::arduino {

QString pinKey(const PinRef &ref)
{
    return ref.component + QLatin1Char(':') + ref.pin;
}

} // namespace studio::arduino
