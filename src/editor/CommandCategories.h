#pragma once

#include "core/Theme.h" // relativeLuminance

#include <QColor>
#include <QString>

namespace studio {

// Folds a category text (Russian names, catalogue keys, paths) into one
// canonical category; a text no rule knows comes back unchanged.
QString normalizedCommandCategory(const QString &category);

// The base colour of the folded category; "#adbdcf" for any other.
QColor categoryColor(const QString &category);

// The light-theme colour when light is true, else the dark-theme one.
QColor themeColor(const char *dark, const char *light, bool lightTheme);

// Darkened in HSL lightness until it reaches contrast 5.2 on the light background.
QColor themedCategoryColor(QColor colour, bool light);

// The application's studioLightTheme property, else a light Base colour.
bool catalogLightTheme();

} // namespace studio
