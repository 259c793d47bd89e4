#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

namespace studio {

// ui/theme: 1 light, 2 dark, 0 follow the system.
int themeMode();
void setThemeMode(int mode);

// ui/accent: blue when it reads exactly "blue", green otherwise.
bool isBlueAccentSetting();
void setAccent(int accent);

// Whether the desktop asks for a light scheme.
bool systemPrefersLight();

// Fusion, palette, font and the token style sheet for the theme; accent 1 is
// blue, any other value green. Publishes studioLightTheme/studioBlueAccent.
void applyTheme(bool light, int accent);

// The theme showing (false while no application object exists).
bool isLightTheme();
bool isBlueAccent();

// Accent colours of the theme showing, for widgets that paint themselves.
QColor accentColor();
QColor mutedAccentColor();

// One of four texts by theme and accent.
const char *themeChoice(bool light, bool blue, const char *lightGreen, const char *darkGreen, const char *lightBlue,
                        const char *darkBlue);
QString themeColorName(bool light, bool blue, const char *lightGreen, const char *darkGreen, const char *lightBlue,
                       const char *darkBlue);

// sRGB channel (0..1) to linear light, and a colour's relative luminance.
double srgbToLinear(double x);
double relativeLuminance(const QColor &colour);
// WCAG contrast ratio of two colours (1 to 21).
double contrastRatio(const QColor &a, const QColor &b);

// Sets the role to a solid colour in every colour group.
void setPaletteColor(QPalette &palette, QPalette::ColorRole role, const QColor &color);

// The style sheet with its tokens filled in, as applyTheme installs it.
QString themeStyleSheet(bool light, bool blue);

// Forgets the system lightness read at the first query (tests only).
void resetSystemLightnessForTests();

} // namespace studio
