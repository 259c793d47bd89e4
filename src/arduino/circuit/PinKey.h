#pragma once

#include "arduino/components/CircuitDocument.h"

#include <QString>

#include <string>

namespace studio::arduino {

// "component:pin", unescaped: object identifiers may not hold ":".
QString pinKey(const PinRef &ref);

// As a == b, inline: pin names are a few characters long.
inline bool samePinName(const QString &a, const QString &b)
{
    return a.size() == b.size()
           && std::char_traits<char16_t>::compare(reinterpret_cast<const char16_t *>(a.constData()),
                                                  reinterpret_cast<const char16_t *>(b.constData()), size_t(a.size()))
                  == 0;
}

} // namespace studio::arduino
