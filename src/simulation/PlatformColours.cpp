#include "simulation/PlatformColours.h"

#include <algorithm>
#include <cmath>

namespace studio {

namespace {

// The hue fraction of channels whose largest and smallest differ.
double hueOf(double r, double g, double b, double hi, double span)
{
    const double rc = (hi - r) / span, gc = (hi - g) / span, bc = (hi - b) / span;
    double h;
    if (r == hi)
        h = bc - gc;
    else if (g == hi)
        h = 2.0 + rc - bc;
    else
        h = 4.0 + gc - rc;
    // A floored remainder: the result takes the sign of the divisor.
    double m = std::fmod(h / 6.0, 1.0);
    if (m != 0 && m < 0)
        m += 1.0;
    return m == 0 ? 0.0 : m;
}

} // namespace

ColourHsv hsvOf(double r, double g, double b)
{
    const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
    if (hi == lo)
        return {0, 0, hi};
    const double span = hi - lo;
    return {hueOf(r, g, b, hi, span), span / hi, hi};
}

ColourHls hlsOf(double r, double g, double b)
{
    const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
    const double sum = hi + lo, span = hi - lo;
    const double l = sum / 2.0;
    if (hi == lo)
        return {0, l, 0};
    const double s = l <= 0.5 ? span / sum : span / (2.0 - sum);
    return {hueOf(r, g, b, hi, span), l, s};
}

} // namespace studio
