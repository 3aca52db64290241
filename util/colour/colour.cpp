// The RGB side of the colour conversions (see colour.h): rgb_to_hsv, which
// picks the sextant from the order of the components, and rgb_tween.
#include "util/colour/colour.h"

void rgb_to_hsv(float r, float g, float b, float& h, float& s, float& v)
{
    int sextant;
    float max, min, mid;
    if (r >= g) {
        if (b > r) {
            sextant = 4; max = b; min = g; mid = r;
        } else if (b > g) {
            sextant = 5; max = r; min = g; mid = b;
        } else {  // equal components land here
            sextant = 0; max = r; min = b; mid = g;
        }
    } else {
        if (b > g) {
            sextant = 3; max = b; min = r; mid = g;
        } else if (b > r) {
            sextant = 2; max = g; min = r; mid = b;
        } else {
            sextant = 1; max = g; min = b; mid = r;
        }
    }

    v = max;
    if (v == 0.0f) {
        h = 0.0f;
        s = 1.0f;
        return;
    }
    s = 1.0f - min;  // not divided by v
    switch (sextant) {  // mid is not divided by max − min
    case 0: h = mid / 6.0f; break;
    case 1: h = (1.0f - mid) / 6.0f + 0.166667f; break;
    case 2: h = mid / 6.0f + 0.333333f; break;
    case 3: h = (1.0f - mid) / 6.0f + 0.5f; break;
    case 4: h = mid / 6.0f + 0.666667f; break;
    default: h = (1.0f - mid) / 6.0f + 0.833333f; break;
    }
}

void rgb_tween(float ra, float ga, float ba, float rb, float gb, float bb, float t, int backwards,
               float& r, float& g, float& b)
{
    float ha, sa, va, hb, sb, vb, h, s, v;
    rgb_to_hsv(ra, ga, ba, ha, sa, va);
    rgb_to_hsv(rb, gb, bb, hb, sb, vb);
    hsv_tween(ha, sa, va, hb, sb, vb, t, backwards, h, s, v);
    hsv_to_rgb(h, s, v, r, g, b);
}
