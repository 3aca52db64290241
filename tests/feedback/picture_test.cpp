// The colour side of feedback: texture fitting, the two seed images and the
// border colour cycle, through the public functions of picture.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "effects/feedback/picture.h"
#include "effects/feedback/settings.h"
#include "tests/feedback/rgb.h"

namespace {

TEST(TextureFit, LargestPowerOfTwoThatFitsTheWindow)
{
    struct Case { int log2_size, width, height, expected; };
    const Case cases[] = {
        {8, 640, 360, 8},    // the default in the own window of a 1920 x 1080 screen
        {10, 640, 360, 8},   // 1024 -> 512 -> 256
        {8, 200, 150, 7},    // the height decides
        {8, 150, 200, 7},    // and the width
        {12, 1920, 1080, 10},
        {6, 64, 64, 6},      // exactly fitting stays
        {8, 255, 1000, 7},
        {8, 3, 2, 1},        // a tiny preview window
        {8, 1, 1, 0},        // one pixel: one texel
        {8, 0, 0, 0},        // no window size at all still leaves one texel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.log2_size << " in " << c.width << "x" << c.height);
        EXPECT_EQ(fit_texture_log2(c.log2_size, c.width, c.height), c.expected);
    }
}

class SeedImage : public testing::Test {
protected:
    void SetUp() override { reset_feedback_settings(); }
    void TearDown() override { reset_feedback_settings(); }
    void fill(int size)
    {
        this->size = size;
        image.assign(static_cast<size_t>(size) * size * 3, 0xAB);
        fill_seed_image(image.data(), size);
    }
    Rgb at(int row, int col) const
    {
        const unsigned char* p = &image[(static_cast<size_t>(row) * size + col) * 3];
        return {p[0], p[1], p[2]};
    }
    int size = 0;
    std::vector<unsigned char> image;
};

TEST_F(SeedImage, ColourBandsRiseFromRedAtTheBottom)
{
    fill(256);
    struct Case { int row; Rgb expected; };
    const Case cases[] = {
        {0, {255, 0, 0}},      // red
        {128, {0, 255, 255}},  // hue 0.5: cyan
        {64, {127, 255, 0}},   // hue 0.25: between yellow and green
        {192, {127, 0, 255}},  // hue 0.75: between blue and magenta
    };
    for (const Case& c : cases)
        for (int col : {0, 100, 255}) {
            SCOPED_TRACE(testing::Message() << "row " << c.row << " col " << col);
            Rgb got = at(c.row, col);
            EXPECT_EQ(got.r, c.expected.r);
            EXPECT_EQ(got.g, c.expected.g);
            EXPECT_EQ(got.b, c.expected.b);
        }
    // The hue never falls going up and ends just below a full turn.
    double previous = -1;
    for (int row = 0; row < size; ++row) {
        double h = hue_of(at(row, row));
        EXPECT_GE(h, previous) << "row " << row;
        previous = h;
    }
    EXPECT_GT(previous, 0.98);
}

TEST_F(SeedImage, SaturationAndLightnessShapeTheBands)
{
    saturation = 128.0f / 255.0f;
    lightness = 200.0f / 255.0f;
    fill(64);
    // Hue 0 mixed half toward white, then scaled by the lightness.
    Rgb bottom = at(0, 7);
    EXPECT_EQ(bottom.r, static_cast<int>(lightness * 255.0f));
    EXPECT_EQ(bottom.g, static_cast<int>(lightness * (1 - saturation) * 255.0f));
    EXPECT_EQ(bottom.b, bottom.g);
}

TEST_F(SeedImage, GreyRampIsBlackOnRowAndColumnZero)
{
    grey_mode = true;
    fill(256);
    for (int k = 0; k < size; ++k) {
        Rgb row0 = at(0, k), col0 = at(k, 0);
        EXPECT_EQ(row0.r + row0.g + row0.b, 0) << "row 0, col " << k;
        EXPECT_EQ(col0.r + col0.g + col0.b, 0) << "row " << k << ", col 0";
    }
    struct Case { int row, col, level; };
    const Case cases[] = {
        {255, 255, 253},  // (H-1)(W-1)/(W H) = 0.9922 of full scale
        {128, 128, 63},   // a quarter
        {255, 1, 0},      // 255/65536 of full scale is below one step
        {64, 255, 63},
    };
    for (const Case& c : cases) {
        Rgb got = at(c.row, c.col);
        SCOPED_TRACE(testing::Message() << "row " << c.row << " col " << c.col);
        EXPECT_EQ(got.r, c.level);
        EXPECT_EQ(got.g, c.level);
        EXPECT_EQ(got.b, c.level);
    }
}

TEST_F(SeedImage, TinyTexturesAreFilledExactly)
{
    // A 1- and 2-texel texture for a preview window: every byte written, none past the end.
    for (int side : {1, 2}) {
        std::vector<unsigned char> buffer(side * side * 3 + 3, 0xAB);
        fill_seed_image(buffer.data(), side);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(buffer[side * side * 3 + k], 0xAB);
        EXPECT_EQ(buffer[0], 255);  // red
        EXPECT_EQ(buffer[1], 0);
    }
}

class BorderColour : public testing::Test {
protected:
    void SetUp() override { reset_feedback_settings(); }
    void TearDown() override { reset_feedback_settings(); }
};

TEST_F(BorderColour, GreyIsATriangleWaveOverThePeriod)
{
    grey_mode = true;
    period = 5;
    struct Case { double now; float level; };
    const Case cases[] = {
        {0.0, 0.0f}, {5.0, 0.0f}, {1.7e9, 0.0f},  // multiples of the period: black
        {2.5, 1.0f}, {1.7e9 + 2.5, 1.0f},         // half the period: white
        {1.25, 0.5f}, {3.75, 0.5f},               // up and back down
        {0.5, 0.2f}, {4.5, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "now " << c.now);
        float r, g, b;
        border_colour(c.now, r, g, b);
        EXPECT_NEAR(r, c.level, 1e-5);
        EXPECT_EQ(g, r);
        EXPECT_EQ(b, r);
    }
}

TEST_F(BorderColour, HueRunsOnceRoundPerPeriod)
{
    period = 12;
    struct Case { double now; float r, g, b; };
    const Case cases[] = {
        {0.0, 1, 0, 0},     // red
        {6.0, 0, 1, 1},     // half a turn: cyan
        {2.0, 1, 1, 0},     // a sixth: yellow
        {8.0, 0, 0, 1},     // two thirds: blue
        {1.2e9 + 6.0, 0, 1, 1},  // a multiple of the period plus half of it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "now " << c.now);
        float r, g, b;
        border_colour(c.now, r, g, b);
        EXPECT_NEAR(r, c.r, 1e-4);
        EXPECT_NEAR(g, c.g, 1e-4);
        EXPECT_NEAR(b, c.b, 1e-4);
    }
    // The same colour one period later.
    for (double now : {1.0, 3.3, 7.9, 1.7e9 + 4.2}) {
        float r1, g1, b1, r2, g2, b2;
        border_colour(now, r1, g1, b1);
        border_colour(now + period, r2, g2, b2);
        EXPECT_NEAR(r1, r2, 1e-4);
        EXPECT_NEAR(g1, g2, 1e-4);
        EXPECT_NEAR(b1, b2, 1e-4);
    }
    saturation = 0.5f;
    lightness = 0.5f;
    float r, g, b;
    border_colour(0.0, r, g, b);
    EXPECT_NEAR(r, 0.5f, 1e-6);
    EXPECT_NEAR(g, 0.25f, 1e-6);
    EXPECT_NEAR(b, 0.25f, 1e-6);
}

}  // namespace
