#pragma once

// Icons the window paints in code, so they follow the theme and accent of
// the moment. Every call paints afresh; nothing is cached.

#include <QColor>
#include <QIcon>
#include <QString>

namespace studio {

// The code page's run tools and the 2D editor's drawing tools (28 x 28).
QIcon toolIcon(const QString &name);

// The 2D page's run controls for a button object name, in one colour
// (24 x 24 logical at ratio 2, with a 40 % disabled form).
QIcon simulationIcon(const QString &objectName, const QColor &color);

// "rgba(r,g,b,a)" with the alpha scaled by factor, rounded half away from zero.
QString cssRgba(const QColor &color, double factor);

// The run-controls style sheet for the theme and accent given.
QString simulationControlsStyleSheet(bool light, bool blue, const QColor &accent);
// The icon colour of a run-control button.
QColor simulationIconColor(const QString &objectName, bool light, bool blue);

// The home page's line icons (32 x 32 logical at ratio 2).
QIcon homeModeIcon(const QColor &color, const QString &kind, const QColor &overrideColor = QColor());

} // namespace studio
