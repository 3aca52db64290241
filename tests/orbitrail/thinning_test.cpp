// The thinning's fast segment search against the plain quadratic search it
// replaces, on curves and cutoffs that make long segments and that put the
// farthest point's d right at the cutoff.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "curve_fixture.h"
#include "literal_thinning.h"

namespace {

// Runs simplify_curve on the loaded points and checks it kept exactly the
// points of the literal search.
void expect_same_kept_points(float cutoff, const char* what)
{
    simplify_cutoff = cutoff;
    simplify_curve();
    const std::vector<int> kept = literal_kept_indices(curve_points, point_count, cutoff);
    ASSERT_EQ(line_count, static_cast<int>(kept.size())) << what << " cutoff " << cutoff;
    for (int k = 1; k <= line_count; ++k) {
        const CurvePoint& want = curve_points[kept[k - 1]];
        ASSERT_TRUE(line_points[k].x == want.x && line_points[k].y == want.y &&
                    line_points[k].z == want.z)
            << what << " cutoff " << cutoff << " kept point " << k;
    }
}

class Thinning : public ::testing::Test {
protected:
    void SetUp() override { reset_orbitrail_settings(); }
    void TearDown() override { free_curve(); }
};

TEST_F(Thinning, KeepsTheExpectedIndicesOnShortCurves)
{
    const struct {
        std::vector<float> xs;  // points on the x axis
        float cutoff;
        std::vector<int> kept;
    } cases[] = {
        // Evenly spaced: d = (j − a)/√2 at the end, reached at j − a = 3.
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1.5f, {3, 6, 9, 10}},
        // Out and back: at j = 2 the end is close (t = 0.5) but the point
        // passed on the way (s = 2.5) gives d = 6.25/√6.5 ≈ 2.45.
        {{0, 2.5f, 0.5f, 1.0f, 4.0f}, 2.0f, {2, 4}},
        // Nothing qualifies: the last point alone.
        {{0, 1, 2, 3}, 50.0f, {3}},
    };
    for (const auto& c : cases) {
        std::vector<CurvePoint> points;
        for (float x : c.xs)
            points.push_back({x, 0.0f, 0.0f});
        load_curve(points);
        simplify_cutoff = c.cutoff;
        simplify_curve();
        ASSERT_EQ(line_count, static_cast<int>(c.kept.size())) << c.cutoff;
        for (int k = 1; k <= line_count; ++k)
            EXPECT_EQ(line_points[k].x, c.xs[c.kept[k - 1]]) << c.cutoff << " point " << k;
        EXPECT_EQ(literal_kept_indices(curve_points, point_count, c.cutoff), c.kept) << c.cutoff;
    }
}

TEST_F(Thinning, AgreesWithTheLiteralSearchOnTheAttractor)
{
    make_curve(3000, 0.2f);
    for (float cutoff : {0.01f, 0.2f, 0.35f, 0.5f, 1.0f, 2.0f, 3.7f, 5.0f, 10.0f, 20.0f, 40.0f})
        expect_same_kept_points(cutoff, "attractor");
}

TEST_F(Thinning, AgreesWithTheLiteralSearchOnRandomWalks)
{
    // Steps of varying size in all directions: segments wander out and back,
    // so the farthest point is often an intermediate one.
    std::mt19937 generator(12345);
    std::normal_distribution<float> step(0.0f, 1.0f);
    std::uniform_real_distribution<float> scale(0.01f, 2.0f);
    for (int walk = 0; walk < 3; ++walk) {
        std::vector<CurvePoint> points{{0, 0, 0}};
        for (int i = 1; i < 1500; ++i) {
            const CurvePoint& p = points.back();
            const float s = scale(generator);
            points.push_back({p.x + s * step(generator), p.y + s * step(generator),
                              p.z + s * step(generator)});
        }
        load_curve(points);
        for (float cutoff : {0.05f, 0.5f, 2.0f, 8.0f, 30.0f})
            expect_same_kept_points(cutoff, "random walk");
    }
}

TEST_F(Thinning, AgreesWhenTheCutoffEqualsOrJustExceedsAComputedDistance)
{
    // A cutoff equal to the d of the farthest point qualifies there; one ulp
    // above it falls into the band where every intermediate point is tested.
    make_curve(400, 0.2f);
    for (int j : {5, 17, 60, 150, 399}) {
        float s_max = 0.0f;
        for (int m = 0; m <= j; ++m)
            s_max = std::fmax(s_max, point_distance(curve_points[0], curve_points[m]));
        const float d = segment_distance(s_max, point_distance(curve_points[0], curve_points[j]));
        expect_same_kept_points(d, "exact cutoff");
        expect_same_kept_points(std::nextafter(d, 1e9f), "cutoff one ulp above");
        expect_same_kept_points(d * (1.0f - 5e-6f), "cutoff just inside the band");
    }
}

}  // namespace
