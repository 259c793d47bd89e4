#pragma once

#include <QColor>

namespace studio {

// The light-theme colour when light is true, else the dark-theme one.
QColor themeColor(const char *dark, const char *light, bool lightTheme);

// Darkened in HSL lightness until it reaches contrast 5.2 on the light background.
QColor themedCategoryColor(QColor colour, bool light);

// The application's studioLightTheme property, else a light Base colour.
bool catalogLightTheme();

} // namespace studio
