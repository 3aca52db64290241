// Colour conversions: tables of the cases that pin the sextant scheme, the
// mixed double/float boundary arithmetic, the missing wrap and clamp, and
// the hue directions of the tween.
#include "util/colour/colour.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Rgb {
    float r, g, b;
};
struct Hsv {
    float h, s, v;
};

struct HsvToRgbCase {
    Hsv in;
    Rgb out;
    float tol;  // 0: exact
};

void expect_rgb(const Rgb& got, const Rgb& want, float tol)
{
    if (tol == 0.0f) {
        EXPECT_EQ(got.r, want.r);
        EXPECT_EQ(got.g, want.g);
        EXPECT_EQ(got.b, want.b);
    } else {
        EXPECT_NEAR(got.r, want.r, tol);
        EXPECT_NEAR(got.g, want.g, tol);
        EXPECT_NEAR(got.b, want.b, tol);
    }
}

Rgb to_rgb(const Hsv& c)
{
    Rgb o;
    hsv_to_rgb(c.h, c.s, c.v, o.r, o.g, o.b);
    return o;
}

Hsv to_hsv(const Rgb& c)
{
    Hsv o;
    rgb_to_hsv(c.r, c.g, c.b, o.h, o.s, o.v);
    return o;
}

TEST(HsvToRgb, Table)
{
    const HsvToRgbCase cases[] = {
        {{0.0f, 1, 1}, {1, 0, 0}, 0},
        {{0.5f, 1, 1}, {0, 1, 1}, 0},
        // One point inside each sextant (the offsets are not exact sixths).
        {{1.0f / 12, 1, 1}, {1, 0.5f, 0}, 1e-6f},
        {{3.0f / 12, 1, 1}, {0.5f, 1, 0}, 1e-5f},
        {{5.0f / 12, 1, 1}, {0, 1, 0.5f}, 1e-5f},
        {{7.0f / 12, 1, 1}, {0, 0.5f, 1}, 1e-6f},
        {{9.0f / 12, 1, 1}, {0.5f, 0, 1}, 1e-5f},
        {{11.0f / 12, 1, 1}, {1, 0, 0.5f}, 1e-5f},
        // Saturation mixes toward white, value scales.
        {{0.0f, 0.5f, 1}, {1, 0.5f, 0.5f}, 0},
        {{0.5f, 1, 0.5f}, {0, 0.5f, 0.5f}, 0},
        {{0.5f, 0.25f, 0.5f}, {0.375f, 0.5f, 0.5f}, 0},
        // Grey for any hue when s = 0, black when v = 0, even off range.
        {{0.3f, 0, 0.7f}, {0.7f, 0.7f, 0.7f}, 0},
        {{0.9f, 0, 0.25f}, {0.25f, 0.25f, 0.25f}, 0},
        {{-0.1f, 0, 0.5f}, {0.5f, 0.5f, 0.5f}, 0},
        {{1.7f, 0, 1}, {1, 1, 1}, 0},
        {{0.2f, 1, 0}, {0, 0, 0}, 0},
        {{0.7f, 0.3f, 0}, {0, 0, 0}, 0},
        // No wrap, no clamp.
        {{-0.1f, 1, 1}, {1, -0.6f, 0}, 1e-6f},
        {{0.0f, 2, 1}, {1, -1, -1}, 0},
        {{0.5f, 1, 2}, {0, 2, 2}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "h=" << c.in.h << " s=" << c.in.s << " v=" << c.in.v);
        expect_rgb(to_rgb(c.in), c.out, c.tol);
    }
}

// A hue of 1 or more takes the last sextant; 0.833333 is not 5/6, so blue
// dips just below 0 at h = 1. With the float offset 0.833333f this is
// 1 − 6·(1 − 0.833333f) = −1.907e-6 (a double offset would give −2.0e-6).
TEST(HsvToRgb, HueOfOneOrMoreStaysInLastSextant)
{
    Rgb c = to_rgb({1.0f, 1, 1});
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_FLOAT_EQ(c.b, -1.9073486e-6f);

    c = to_rgb({1.25f, 1, 1});
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_NEAR(c.b, -1.5f, 1e-5f);  // 1 − 6·(1.25 − 0.833333)
}

// Three boundaries round to a float just below the decimal. Compared as
// doubles, that float still belongs to the lower sextant and overshoots it
// slightly; a float comparison would put it in the upper one exactly.
TEST(HsvToRgb, BoundariesComparedInDoublePrecision)
{
    Rgb c = to_rgb({0.166667f, 1, 1});  // first row: g = 6h
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_GT(c.g, 1.0f);
    EXPECT_NEAR(c.g, 1.000002f, 1e-6f);
    EXPECT_EQ(c.b, 0.0f);

    c = to_rgb({0.333333f, 1, 1});  // second row: r = 1 − 6(h − 0.166667)
    EXPECT_GT(c.r, 0.0f);
    EXPECT_NEAR(c.r, 4.05e-6f, 1e-7f);
    EXPECT_EQ(c.g, 1.0f);
    EXPECT_EQ(c.b, 0.0f);

    c = to_rgb({0.666667f, 1, 1});  // fourth row: g = 1 − 6(h − 0.5)
    EXPECT_EQ(c.r, 0.0f);
    EXPECT_LT(c.g, 0.0f);
    EXPECT_NEAR(c.g, -1.9e-6f, 1e-7f);
    EXPECT_EQ(c.b, 1.0f);

    // 0.5 is exact and 0.833333f lies above its decimal: both hues start
    // the upper sextant at its beginning.
    expect_rgb(to_rgb({0.5f, 1, 1}), {0, 1, 1}, 0);
    c = to_rgb({0.833333f, 1, 1});
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_EQ(c.b, 1.0f);
}

struct RgbToHsvCase {
    Rgb in;
    Hsv out;
    float tol;  // 0: exact
};

TEST(RgbToHsv, Table)
{
    const RgbToHsvCase cases[] = {
        {{0, 0, 0}, {0, 1, 0}, 0},  // black reports saturation 1
        // Equal components fall into sextant 0.
        {{1, 1, 1}, {1.0f / 6, 0, 1}, 0},
        {{0.5f, 0.5f, 0.5f}, {1.0f / 12, 0.5f, 0.5f}, 0},
        // One pure colour per sextant, in the order of the tests.
        {{0.5f, 0, 1}, {0.75f, 1, 1}, 1e-6f},        // 4: r ≥ g, b > r
        {{1, 0, 0.5f}, {11.0f / 12, 1, 1}, 1e-6f},   // 5: r ≥ g, g < b ≤ r
        {{1, 0.5f, 0}, {1.0f / 12, 1, 1}, 0},        // 0: r ≥ g, b ≤ g
        {{0, 0.5f, 1}, {7.0f / 12, 1, 1}, 1e-6f},    // 3: r < g, b > g
        {{0, 1, 0.5f}, {5.0f / 12, 1, 1}, 1e-6f},    // 2: r < g, r < b ≤ g
        {{0.5f, 1, 0}, {0.25f, 1, 1}, 1e-6f},        // 1: r < g, b ≤ r
        // Ties between components go to the later test.
        {{1, 1, 0}, {1.0f / 6, 1, 1}, 0},           // b ≤ g: sextant 0
        {{1, 0, 1}, {0.833333f, 1, 1}, 0},          // b = r: sextant 5
        {{0, 1, 1}, {0.5f, 1, 1}, 1e-6f},           // b = g: sextant 2
        {{0.5f, 1, 0.5f}, {0.25f, 0.5f, 1}, 1e-6f}, // b = r: sextant 1
        // Not normalised: s = 1 − min, the hue from the raw middle component.
        {{0.5f, 0.25f, 0}, {0.25f / 6, 1, 0.5f}, 0},
        {{1, 0.75f, 0.5f}, {0.125f, 0.5f, 1}, 0},
        {{0.2f, 0.4f, 0.1f}, {(1 - 0.2f) / 6 + 0.166667f, 0.9f, 0.4f}, 1e-6f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "r=" << c.in.r << " g=" << c.in.g << " b=" << c.in.b);
        const Hsv got = to_hsv(c.in);
        if (c.tol == 0.0f) {
            EXPECT_EQ(got.h, c.out.h);
            EXPECT_EQ(got.s, c.out.s);
            EXPECT_EQ(got.v, c.out.v);
        } else {
            EXPECT_NEAR(got.h, c.out.h, c.tol);
            EXPECT_NEAR(got.s, c.out.s, c.tol);
            EXPECT_NEAR(got.v, c.out.v, c.tol);
        }
    }
}

// Pure colours (largest component 1, smallest 0) come back through
// hsv_to_rgb. Inside the sextants this holds to float rounding; at a sextant
// start the hue offsets (1/6 + 0.166667 is not 0.333333) leave up to ~4e-6.
TEST(RgbToHsv, PureColoursRoundTrip)
{
    const Rgb examples[] = {{0, 0.5f, 1}, {0, 1, 0.5f}};
    for (const auto& c : examples) {
        SCOPED_TRACE(testing::Message() << "r=" << c.r << " g=" << c.g << " b=" << c.b);
        const Hsv hsv = to_hsv(c);
        EXPECT_EQ(hsv.s, 1.0f);
        EXPECT_EQ(hsv.v, 1.0f);
        expect_rgb(to_rgb(hsv), c, 1e-6f);
    }

    for (int sextant = 0; sextant < 6; sextant++) {
        for (int i = 0; i <= 64; i++) {
            const float m = i / 64.0f;
            const Rgb arrangements[6] = {{1, m, 0}, {m, 1, 0}, {0, 1, m},
                                         {0, m, 1}, {m, 0, 1}, {1, 0, m}};
            const Rgb& c = arrangements[sextant];
            SCOPED_TRACE(testing::Message() << "r=" << c.r << " g=" << c.g << " b=" << c.b);
            const Hsv hsv = to_hsv(c);
            EXPECT_EQ(hsv.s, 1.0f);
            expect_rgb(to_rgb(hsv), c, (i == 0 || i == 64) ? 5e-6f : 1e-6f);
        }
    }
}

struct TweenCase {
    float ha, hb, t;
    int backwards;
    float h;  // exact
};

TEST(HsvTween, HueDirectionsAndWrap)
{
    const TweenCase cases[] = {
        // Upwards through the wrap: exactly 1 is not wrapped.
        {0.75f, 0.25f, 0.5f, 0, 1.0f},
        {0.75f, 0.25f, 0.75f, 0, 0.125f},
        {0.75f, 0.25f, 1.0f, 0, 0.25f},
        {0.75f, 0.25f, 0.0f, 0, 0.75f},
        // Downwards through the wrap: exactly 0 is not wrapped.
        {0.25f, 0.75f, 0.5f, 1, 0.0f},
        {0.25f, 0.75f, 0.75f, 1, 0.875f},
        {0.25f, 0.75f, 1.0f, 1, 0.75f},
        // No wrap needed; the longer way is taken when asked for.
        {0.25f, 0.75f, 0.5f, 0, 0.5f},
        {0.75f, 0.25f, 0.5f, 1, 0.5f},
        {0.125f, 0.25f, 0.5f, 1, 0.6875f},  // 0.125 − 0.5·0.875 + 1
        // Equal hues stay put in both directions (no full turn).
        {0.4f, 0.4f, 0.5f, 0, 0.4f},
        {0.4f, 0.4f, 0.5f, 1, 0.4f},
        // Any non-zero backwards means downwards.
        {0.75f, 0.25f, 0.5f, -3, 0.5f},
        // t is not clamped: extrapolation, wrapping at most once.
        {0.25f, 0.5f, 2.0f, 0, 0.75f},
        {0.75f, 0.25f, 2.0f, 0, 0.75f},  // 0.75 + 2·0.5 = 1.75, one wrap
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ha=" << c.ha << " hb=" << c.hb << " t=" << c.t
                                        << " backwards=" << c.backwards);
        float h, s, v;
        hsv_tween(c.ha, 0.5f, 0.5f, c.hb, 0.5f, 0.5f, c.t, c.backwards, h, s, v);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(s, 0.5f);
        EXPECT_EQ(v, 0.5f);
    }
}

TEST(HsvTween, SaturationAndValueInterpolateLinearly)
{
    const struct {
        float t, s, v;
    } cases[] = {{0, 0, 1}, {0.25f, 0.25f, 0.875f}, {1, 1, 0.5f}, {2, 2, 0}, {-1, -1, 1.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "t=" << c.t);
        float h, s, v;
        hsv_tween(0.1f, 0, 1, 0.1f, 1, 0.5f, c.t, 0, h, s, v);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(v, c.v);
    }
}

TEST(RgbTween, InterpolatesInHsvSpace)
{
    // Red to blue: upwards passes green, downwards magenta.
    const struct {
        Rgb a, b;
        float t;
        int backwards;
        Rgb out;
    } cases[] = {
        {{1, 0, 0}, {0, 0, 1}, 0.5f, 0, {0, 1, 0}},
        {{1, 0, 0}, {0, 0, 1}, 0.5f, 1, {1, 0, 1}},
        {{1, 0, 0}, {0, 0, 1}, 0.0f, 0, {1, 0, 0}},
        {{1, 0, 0}, {0, 0, 1}, 1.0f, 1, {0, 0, 1}},
        // Value and saturation are tweened too: red to dark red.
        {{1, 0, 0}, {0.5f, 0, 0}, 0.5f, 0, {0.75f, 0, 0}},
        // White has hue 1/6: halfway, hue 1/12 at saturation 0.5.
        {{1, 0, 0}, {1, 1, 1}, 0.5f, 0, {1, 0.75f, 0.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "t=" << c.t << " backwards=" << c.backwards);
        Rgb got;
        rgb_tween(c.a.r, c.a.g, c.a.b, c.b.r, c.b.g, c.b.b, c.t, c.backwards, got.r, got.g,
                  got.b);
        expect_rgb(got, c.out, 1e-5f);
    }
}

}  // namespace
