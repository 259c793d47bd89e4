#pragma once

// Hue, saturation, value and lightness of a colour as the platforms' colour
// rules read them: channels 0..1, hue as a fraction 0..1 of the circle
// (0 for a colour without hue), the standard HSV and HLS conversions.

namespace studio {

struct ColourHsv
{
    double hue = 0, saturation = 0, value = 0;
};

struct ColourHls
{
    double hue = 0, lightness = 0, saturation = 0;
};

ColourHsv hsvOf(double red, double green, double blue);
ColourHls hlsOf(double red, double green, double blue);

} // namespace studio
