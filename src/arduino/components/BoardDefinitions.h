#pragma once

#include "arduino/components/ComponentDefinition.h"

namespace studio::arduino {

// An Arduino board: digital pins D0.., analog pins A0.., then 5V, 3V3, GND.
ComponentDefinition boardDefinition(const QString &type, const QString &title, int digitalPins, int analogPins,
                                    const QString &mcu, const QString &fqbn);
// A breadboard of `rows` rows of holes A..J, with the four rails per row
// (L+, L-, R+, R-) when `rails` is set.
ComponentDefinition breadboardDefinition(const QString &type, const QString &title, int rows, bool rails);

} // namespace studio::arduino
