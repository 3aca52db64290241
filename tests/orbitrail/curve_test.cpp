// The integrated curve (start point, centring), the kept-point counts of the
// thinning at the default length, when the thinned line is too short to
// draw, and interpolation along the dense list.
#include <gtest/gtest.h>

#include <cmath>

#include "curve_fixture.h"

namespace {

class Curve : public ::testing::Test {
protected:
    void SetUp() override { reset_orbitrail_settings(); }
    void TearDown() override { free_curve(); }
};

TEST_F(Curve, StartsAtTheFixedPointAndIsCentredOnItsMeanThenHalved)
{
    make_curve(100000, 0.2f);
    // Undo the centring and halving: the raw points are 2·P + mean.
    const auto raw = [](int i, int axis) {
        const CurvePoint& p = curve_points[i];
        const float v[3] = {p.x, p.y, p.z};
        return 2.0 * v[axis] + curve_mean[axis];
    };
    const double first[2][3] = {{20.0, 5.0, -5.0}, {16.7, 12.9, -2.7}};
    for (int i = 0; i < 2; ++i)
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(raw(i, axis), first[i][axis], 1e-4) << "point " << i << " axis " << axis;

    // z of the mean is stable; x and y are rounding noise around 0.
    EXPECT_NEAR(curve_mean[2], 11.47, 0.05);
    EXPECT_LT(std::fabs(curve_mean[0]), 0.5);
    EXPECT_LT(std::fabs(curve_mean[1]), 0.5);

    double sum[3] = {0, 0, 0};
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (int i = 0; i < point_count; ++i) {
        const float v[3] = {curve_points[i].x, curve_points[i].y, curve_points[i].z};
        for (int axis = 0; axis < 3; ++axis) {
            ASSERT_TRUE(std::isfinite(v[axis])) << i;
            sum[axis] += v[axis];
            lo[axis] = std::fmin(lo[axis], v[axis]);
            hi[axis] = std::fmax(hi[axis], v[axis]);
        }
    }
    // Spans of roughly 17 by 22 by 23 units after halving.
    const float span[3] = {17.0f, 22.0f, 23.0f};
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(sum[axis] / point_count, 0.0, 1e-4) << axis;
        EXPECT_NEAR(hi[axis] - lo[axis], span[axis], 2.0f) << axis;
    }
}

TEST_F(Curve, KeptPointCountsFollowTheCutoff)
{
    const struct {
        float cutoff;
        int about;
    } cases[] = {{0.2f, 84000}, {0.5f, 55000}, {1.0f, 30000}, {2.0f, 16500}};
    for (const auto& c : cases) {
        make_curve(100000, c.cutoff);
        EXPECT_NEAR(line_count, c.about, c.about * 0.02) << c.cutoff;
    }
}

TEST_F(Curve, CutoffBeyondTheDiameterKeepsOnlyTheLastPoint)
{
    make_curve(100000, 40.0f);
    ASSERT_EQ(line_count, 1);
    EXPECT_EQ(line_points[1].x, curve_points[point_count - 1].x);
    EXPECT_EQ(line_points[1].y, curve_points[point_count - 1].y);
    EXPECT_EQ(line_points[1].z, curve_points[point_count - 1].z);
}

TEST_F(Curve, CutoffZeroKeepsEveryPointFromIndexOne)
{
    make_curve(500, 0.0f);
    ASSERT_EQ(line_count, 499);
    for (int k = 1; k <= line_count; ++k)
        ASSERT_EQ(line_points[k].x, curve_points[k].x) << k;
    // The same as the smallest positive cutoff the option allows.
    make_curve(500, 0.01f);
    EXPECT_EQ(line_count, 499);
}

TEST_F(Curve, IsDrawnOnlyWithTwoStripVertices)
{
    // The strip runs over line points 100 .. K − 21: K = 122 gives two
    // vertices, one segment. Thinning values are given in hundredths, as the
    // option takes them; at the default length 1038 is the last of the
    // unbroken run from 0 that draws.
    const struct {
        int points, cutoff_hundredths, kept;
        bool drawn;
    } cases[] = {
        {123, 0, 122, true},   {122, 0, 121, false},       {100, 20, 86, false},
        {100000, 1038, 600, true}, {100000, 1039, 108, false}, {100000, 1500, 4, false},
    };
    for (const auto& c : cases) {
        make_curve(c.points, static_cast<float>(c.cutoff_hundredths * 0.01));
        EXPECT_EQ(line_count, c.kept) << c.points << " " << c.cutoff_hundredths;
        EXPECT_EQ(curve_is_drawn(), c.drawn) << c.points << " " << c.cutoff_hundredths;
    }
}

TEST_F(Curve, SampleInterpolatesAndStaysInsideTheList)
{
    load_curve({{0, 0, 0}, {1, 2, 4}, {3, 2, 0}, {5, -2, 8}});
    const struct {
        double t;
        double x, y, z;
    } cases[] = {
        {0.0, 0, 0, 0},       {0.5, 0.5, 1, 2},    {1.0, 1, 2, 4},     {1.25, 1.5, 2, 3},
        {2.75, 4.5, -1, 6},   {3.0, 5, -2, 8},     {3.5, 5, -2, 8},    {1e12, 5, -2, 8},
        {-0.5, 0, 0, 0},      {-1e12, 0, 0, 0},    {NAN, 0, 0, 0},     {INFINITY, 5, -2, 8},
    };
    for (const auto& c : cases) {
        const CurveSample s = curve_sample(c.t);
        EXPECT_DOUBLE_EQ(s.x, c.x) << c.t;
        EXPECT_DOUBLE_EQ(s.y, c.y) << c.t;
        EXPECT_DOUBLE_EQ(s.z, c.z) << c.t;
    }
}

}  // namespace
