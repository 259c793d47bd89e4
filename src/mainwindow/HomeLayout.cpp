/*
 * Derives the home page's sizes from the viewport by integer division and clamping, and finds by
 * trial how many recent cards fit.
 */
#include "mainwindow/HomeLayout.h"

#include <algorithm>

namespace studio {

HomeMetrics homeMetrics(int w, int h)
{
    HomeMetrics m;
    m.hMargin = std::clamp(w / 55, 10, 32);
    m.vMargin = std::clamp(h / 52, 6, 24);
    m.spacing = std::clamp(h / 67, 6, 18);
    m.compact = h < 630;
    m.logoSide = m.compact ? 38 : 50;
    m.brandFontPx = m.compact ? 26 : 0;
    m.commandHeight = std::clamp(h / 16, 34, 52);
    m.commandIcon = std::clamp(m.commandHeight / 2, 16, 22);
    m.modeMinHeight = m.compact ? 48 : 86;
    // At h = 600 this is 40, the icon box 26 and the detail line hidden; the line appears from h =
    // 705, where 705 / 15 = 47.
    m.recentHeight = std::clamp(h / 15, 34, 58);
    m.recentIconBox = std::clamp(m.recentHeight - 14, 22, 40);
    m.recentDetailShown = m.recentHeight > 46;
    return m;
}

int fittingRecentCount(int count, int budget, const std::function<int(int)> &heightFor)
{
    int n = count;
    // Counts down from the full number, ending at 0 when not even one card fits.
    while (n > 0 && heightFor(n) > budget)
        --n;
    return n;
}

} // namespace studio
