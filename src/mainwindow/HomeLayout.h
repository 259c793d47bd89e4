#pragma once

// The home page's resize arithmetic, apart from the widgets.

#include <functional>

namespace studio {

struct HomeMetrics
{
    int hMargin = 0;
    int vMargin = 0;
    int spacing = 0;
    bool compact = false;
    int logoSide = 0;
    int brandFontPx = 0; // 0: the page's own 36 px rule
    int commandHeight = 0;
    int commandIcon = 0;
    int modeMinHeight = 0;
    int recentHeight = 0;
    int recentIconBox = 0;
    bool recentDetailShown = false;
};

// For the scroll area's maximum viewport size W x H.
HomeMetrics homeMetrics(int width, int height);

// How many of count recent cards fit a height budget; heightFor(n) is the
// grid's height for its first n cards.
int fittingRecentCount(int count, int budget, const std::function<int(int)> &heightFor);

} // namespace studio
