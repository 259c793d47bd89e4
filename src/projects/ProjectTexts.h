#pragma once
// User-facing texts of the project files, routed through the translation
// function of the application core.

#include <QString>

namespace studio::projecttexts {

inline QString tr(const char *utf8Text)
{
    return QString::fromUtf8(utf8Text);
}

} // namespace studio::projecttexts
