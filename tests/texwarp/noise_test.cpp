// The noise module: the table, the shared rules, zeros at lattice points,
// periods, the agreement of the plain and periodic members, bounds, and
// coordinates below zero and far from it.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "effects/texwarp/noise.h"

TEST(NoiseTable, IsAPermutationWrittenTwice)
{
    std::set<int> seen;
    for (int i = 0; i < 256; i++) {
        seen.insert(noise_permutation[i]);
        EXPECT_EQ(noise_permutation[i + 256], noise_permutation[i]) << i;
    }
    EXPECT_EQ(seen.size(), 256u);
    const int head[] = {151, 160, 137, 91, 90, 15, 131, 13};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(noise_permutation[i], head[i]);
    EXPECT_EQ(noise_permutation[255], 180);
}

TEST(NoiseRules, LatticeFloorAndFade)
{
    struct Case {
        float x;
        int cell;
    };
    // Whole numbers <= 0 land one below their floor; everything else floors.
    const Case cases[] = {{2.5f, 2}, {2.0f, 2}, {0.5f, 0}, {0.0f, -1}, {-0.5f, -1},
                          {-1.0f, -2}, {-2.75f, -3}, {1e6f + 0.5f, 1000000}};
    for (const Case& c : cases)
        EXPECT_EQ(lattice_floor(c.x), c.cell) << c.x;

    EXPECT_EQ(fade_curve(0.0f), 0.0f);
    EXPECT_EQ(fade_curve(1.0f), 1.0f);
    EXPECT_EQ(fade_curve(0.5f), 0.5f);
    EXPECT_NEAR(fade_curve(0.25f), 0.103515625f, 1e-7);  // (1/64) * 6.625
}

TEST(NoiseRules, GradientFunctions)
{
    // 1D: gradient 1 + (h & 7), negated by bit 3.
    EXPECT_FLOAT_EQ(gradient_dot_1d(0, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(gradient_dot_1d(7, 0.5f), 4.0f);
    EXPECT_FLOAT_EQ(gradient_dot_1d(8 + 2, 0.5f), -1.5f);
    // 2D: (u, v) swapped from k = 4, sign of u by bit 0, of 2v by bit 1.
    struct Case2 {
        int h;
        float expected;
    };
    const Case2 cases2[] = {{0, 0.25f + 1.5f}, {1, -0.25f + 1.5f}, {2, 0.25f - 1.5f},
                            {3, -0.25f - 1.5f}, {4, 0.75f + 0.5f}, {7, -0.75f - 0.5f},
                            {8 + 5, -0.75f + 0.5f}};
    for (const Case2& c : cases2)
        EXPECT_FLOAT_EQ(gradient_dot_2d(c.h, 0.25f, 0.75f), c.expected) << c.h;
    // 3D and 4D: a few selections of u, v (and s).
    EXPECT_FLOAT_EQ(gradient_dot_3d(0, 1, 2, 4), 3);      // x + y
    EXPECT_FLOAT_EQ(gradient_dot_3d(5, 1, 2, 4), 3);      // -x + z
    EXPECT_FLOAT_EQ(gradient_dot_3d(12, 1, 2, 4), 3);     // y + x
    EXPECT_FLOAT_EQ(gradient_dot_3d(13, 1, 2, 4), 2);     // -y + z
    EXPECT_FLOAT_EQ(gradient_dot_3d(14 + 16, 1, 2, 4), 1);  // y - x
    EXPECT_FLOAT_EQ(gradient_dot_4d(0, 1, 2, 4, 8), 7);     // x + y + z
    EXPECT_FLOAT_EQ(gradient_dot_4d(7, 1, 2, 4, 8), -7);
    EXPECT_FLOAT_EQ(gradient_dot_4d(8, 1, 2, 4, 8), 11);    // x + y + w
    EXPECT_FLOAT_EQ(gradient_dot_4d(16, 1, 2, 4, 8), 13);   // x + z + w
    EXPECT_FLOAT_EQ(gradient_dot_4d(24 + 2, 1, 2, 4, 8), 2 - 4 + 8);  // y - z + w
}

TEST(Noise, ZeroAtEveryLatticePoint)
{
    const float points[] = {-3, -1, 0, 1, 2, 5, 255, 256, 1000};
    for (float x : points) {
        for (float y : points) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            EXPECT_EQ(gradient_noise_1d(x), 0.0f);
            EXPECT_EQ(periodic_noise_1d(x, 3), 0.0f);
            EXPECT_EQ(gradient_noise_2d(x, y), 0.0f);
            EXPECT_EQ(periodic_noise_2d(x, y, 4, 4), 0.0f);
            EXPECT_EQ(gradient_noise_3d(x, y, 2), 0.0f);
            EXPECT_EQ(periodic_noise_3d(x, y, 2, 3, 4, 5), 0.0f);
            EXPECT_EQ(gradient_noise_4d(x, y, 1, -1), 0.0f);
            EXPECT_EQ(periodic_noise_4d(x, y, 1, 7, 2, 3, 4, 5), 0.0f);
        }
    }
}

TEST(Noise, PeriodFourRepeatsInBothDirections)
{
    float v = periodic_noise_2d(0.25f, 0.75f, 4, 4);
    EXPECT_NEAR(v, -0.0896f, 5e-5);
    EXPECT_FLOAT_EQ(periodic_noise_2d(4.25f, 0.75f, 4, 4), v);
    EXPECT_FLOAT_EQ(periodic_noise_2d(0.25f, 4.75f, 4, 4), v);
    EXPECT_FLOAT_EQ(periodic_noise_2d(8.25f, 12.75f, 4, 4), v);
}

// Over a grid of positive points each member repeats by its periods, and a
// period of 256 gives back the plain member exactly.
TEST(Noise, EveryMemberRepeatsByItsPeriods)
{
    for (float x = 0.05f; x < 6; x += 0.37f) {
        for (float y = 0.1f; y < 6; y += 0.41f) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            const float z = 0.3f, w = 1.6f;
            EXPECT_NEAR(periodic_noise_1d(x + 3, 3), periodic_noise_1d(x, 3), 1e-5);
            EXPECT_NEAR(periodic_noise_2d(x + 2, y + 5, 2, 5), periodic_noise_2d(x, y, 2, 5), 1e-5);
            EXPECT_NEAR(periodic_noise_3d(x + 3, y, z + 2, 3, 7, 2),
                        periodic_noise_3d(x, y + 7, z, 3, 7, 2), 1e-5);
            EXPECT_NEAR(periodic_noise_4d(x, y + 2, z, w + 3, 5, 2, 6, 3),
                        periodic_noise_4d(x + 5, y, z + 6, w, 5, 2, 6, 3), 1e-5);

            EXPECT_EQ(periodic_noise_1d(x, 256), gradient_noise_1d(x));
            EXPECT_EQ(periodic_noise_2d(x, y, 256, 256), gradient_noise_2d(x, y));
            EXPECT_EQ(periodic_noise_3d(x, y, z, 256, 256, 256), gradient_noise_3d(x, y, z));
            EXPECT_EQ(periodic_noise_4d(x, y, z, w, 256, 256, 256, 256),
                      gradient_noise_4d(x, y, z, w));
        }
    }
}

TEST(Noise, PeriodOneSharesOneGradientButIsNotConstant)
{
    EXPECT_NEAR(periodic_noise_2d(0.5f, 0.5f, 1, 1), 0.0f, 1e-7);
    std::set<float> values;
    for (float x = 0.1f; x < 1; x += 0.2f)
        for (float y = 0.1f; y < 1; y += 0.2f)
            values.insert(periodic_noise_2d(x, y, 1, 1));
    EXPECT_GT(values.size(), 10u);
    EXPECT_NEAR(periodic_noise_2d(0.3f, 0.8f, 1, 1), periodic_noise_2d(3.3f, 1.8f, 1, 1), 1e-5);
}

TEST(Noise, MagnitudeStaysBounded)
{
    float largest2 = 0, largest_other = 0;
    for (float x = 0.01f; x < 8; x += 0.043f) {
        for (float y = 0.02f; y < 8; y += 0.047f) {
            largest2 = std::fmax(largest2, std::fabs(periodic_noise_2d(x, y, 8, 8)));
            largest_other = std::fmax(largest_other, std::fabs(gradient_noise_1d(x + y)));
            largest_other = std::fmax(largest_other, std::fabs(gradient_noise_3d(x, y, x - y)));
            largest_other = std::fmax(largest_other, std::fabs(gradient_noise_4d(x, y, y - x, x * 0.5f)));
        }
    }
    EXPECT_LE(largest2, 0.77f);
    EXPECT_GT(largest2, 0.4f);  // and it does reach well away from zero
    EXPECT_LE(largest_other, 1.1f);
}

// The plain lattice repeats every 256 units in both directions, so negative
// and far coordinates give the values of their counterparts in 0..256.
TEST(Noise, NegativeAndFarCoordinatesWrapTheLattice)
{
    struct Case {
        float x, y, x_equivalent, y_equivalent;
    };
    const Case cases[] = {
        {-0.75f, 0.5f, 255.25f, 0.5f},
        {-3.25f, -7.5f, 252.75f, 248.5f},
        {100000.25f, 3.5f, 160.25f, 3.5f},  // 100000 = 390 * 256 + 160
        {5.5f, -1000.75f, 5.5f, 23.25f},    // -1001 = -4 * 256 + 23
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_NEAR(gradient_noise_2d(c.x, c.y), gradient_noise_2d(c.x_equivalent, c.y_equivalent), 1e-4);
        EXPECT_NEAR(gradient_noise_3d(c.x, c.y, 0.5f),
                    gradient_noise_3d(c.x_equivalent, c.y_equivalent, 0.5f), 1e-4);
        EXPECT_LE(std::fabs(periodic_noise_2d(c.x, c.y, 4, 4)), 0.77f);
    }
    // Continuous across zero, where lattice_floor steps differently.
    EXPECT_NEAR(gradient_noise_2d(-1e-4f, 0.5f), gradient_noise_2d(1e-4f, 0.5f), 1e-3);
    EXPECT_NEAR(gradient_noise_1d(-1e-4f), gradient_noise_1d(1e-4f), 1e-3);
}
