// Colour conversions on three separate floats: HSV <-> RGB and tweening two
// colours in HSV space. Hue is a fraction of a turn (0 red, ~1/3 green, ~2/3
// blue). Fast approximations: the sextant boundaries are six-digit decimals,
// rgb_to_hsv does not normalise by value or spread, and nothing is clamped.
// No state: every function is reentrant (texwarp's producer thread uses them).
//
// hsv_to_rgb and hsv_tween run per texel in texwarp's texture generator, so
// they are defined here, inline; the RGB-side functions live in colour.cpp.
#pragma once

// (h, s, v) -> (r, g, b). No hue wrap: a negative hue takes the red-to-yellow
// sextant, a hue of 1 or more the magenta-to-red one.
inline void hsv_to_rgb(float h, float s, float v, float& r, float& g, float& b)
{
    // The hue is tested against the boundaries in double precision, while the
    // offsets are the float values of the same decimals: a hue just below a
    // boundary can therefore overshoot its sextant by a few 1e-6.
    const double hd = h;
    float rp, gp, bp;  // the pure colour of the hue
    if (hd < 0.166667) {
        rp = 1.0f; gp = 6.0f * h; bp = 0.0f;
    } else if (hd < 0.333333) {
        rp = 1.0f - 6.0f * (h - 0.166667f); gp = 1.0f; bp = 0.0f;
    } else if (hd < 0.5) {
        rp = 0.0f; gp = 1.0f; bp = 6.0f * (h - 0.333333f);
    } else if (hd < 0.666667) {
        rp = 0.0f; gp = 1.0f - 6.0f * (h - 0.5f); bp = 1.0f;
    } else if (hd < 0.833333) {
        rp = 6.0f * (h - 0.666667f); gp = 0.0f; bp = 1.0f;
    } else {
        rp = 1.0f; gp = 0.0f; bp = 1.0f - 6.0f * (h - 0.833333f);
    }
    r = v * (1.0f - s * (1.0f - rp));
    g = v * (1.0f - s * (1.0f - gp));
    b = v * (1.0f - s * (1.0f - bp));
}

// (r, g, b) -> (h, s, v): v = largest component, s = 1 − smallest, hue from
// the middle component as is. Black gives (0, 1, 0).
void rgb_to_hsv(float r, float g, float b, float& h, float& s, float& v);

// Interpolates from (ha, sa, va) at t = 0 to (hb, sb, vb) at t = 1; t is not
// clamped. The hue runs upwards, or downwards when backwards is non-zero,
// wrapping once through 1/0 if needed; the caller picks the direction.
inline void hsv_tween(float ha, float sa, float va, float hb, float sb, float vb, float t,
                      int backwards, float& h, float& s, float& v)
{
    s = sa + t * (sb - sa);
    v = va + t * (vb - va);
    if (!backwards) {
        if (hb >= ha) {
            h = ha + t * (hb - ha);
        } else {
            h = ha + t * (1.0f - (ha - hb));
            if (h > 1.0f) h -= 1.0f;  // strict: exactly 1 stays 1
        }
    } else {
        if (ha >= hb) {
            h = ha - t * (ha - hb);
        } else {
            h = ha - t * (1.0f - (hb - ha));
            if (h < 0.0f) h += 1.0f;  // strict: exactly 0 stays 0
        }
    }
}

// hsv_tween of two RGB colours, converted with rgb_to_hsv and back.
void rgb_tween(float ra, float ga, float ba, float rb, float gb, float bb, float t, int backwards,
               float& r, float& g, float& b);
