// Pixel colours as the feedback tests read them, and the textbook hue that
// checks the colour bands independently of the program's own conversion.
#pragma once

#include <algorithm>

struct Rgb { int r, g, b; };

// Hue as a fraction of a turn from bytes, by the textbook formula.
inline double hue_of(Rgb c)
{
    int mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
    if (mx == mn)
        return 0;
    double d = mx - mn, h;
    if (mx == c.r)
        h = (c.g - c.b) / d;
    else if (mx == c.g)
        h = 2 + (c.b - c.r) / d;
    else
        h = 4 + (c.r - c.g) / d;
    return (h < 0 ? h + 6 : h) / 6;
}
