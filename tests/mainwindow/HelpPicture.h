#pragma once

// The help dock as drawn in a window's picture: the page's background follows
// the theme and the page shows text on it.

#include <QDockWidget>
#include <QImage>
#include <QMainWindow>
#include <QString>
#include <QTextBrowser>

namespace studio {

// Empty when the picture holds; else what is wrong.
inline QString helpPictureFault(const QImage &shot, QMainWindow &window, QDockWidget *dock, bool light)
{
    auto *browser = dock ? dock->findChild<QTextBrowser *>(QStringLiteral("commandHelpBrowser")) : nullptr;
    if (!browser)
        return QStringLiteral("no help browser");
    const QRect area(browser->viewport()->mapTo(&window, QPoint(0, 0)), browser->viewport()->size());
    if (!shot.rect().contains(area))
        return QStringLiteral("the help lies outside the picture");
    const QColor ground = shot.pixelColor(area.bottomRight() - QPoint(8, 8));
    if (light ? ground.lightness() < 180 : ground.lightness() > 80)
        return QStringLiteral("background %1 in the %2 theme")
            .arg(ground.name(), light ? QStringLiteral("light") : QStringLiteral("dark"));
    int ink = 0;
    for (int y = area.top(); y < area.top() + std::min(160, area.height()); y += 2)
        for (int x = area.left(); x < area.right(); x += 2)
            ink += qAbs(shot.pixelColor(x, y).lightness() - ground.lightness()) > 90 ? 1 : 0;
    return ink > 100 ? QString() : QStringLiteral("no text on the page (%1 dots)").arg(ink);
}

} // namespace studio
