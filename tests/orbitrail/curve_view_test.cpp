// runs_in_view: which segments of a strip are left out (both ends beyond the
// same side of the view volume) and how the rest join into runs.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "effects/orbitrail/curve_view.h"

namespace {

using Runs = std::vector<std::pair<int, int>>;  // (first vertex, vertex count)

// Clip coordinates are the object coordinates, w = 1: the view volume is the
// cube [−1, 1]³.
const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// orbitrail's projection (90° field of view, square window, near 0, far
// 1000) looking down −z from the origin: w = −z, so a point with z > 0 lies
// behind the eye.
float perspective[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -1, 0, 0, 0, 0};

Runs runs_of(const std::vector<CurvePoint>& points, const float* mvp, float grow_x, float grow_y)
{
    std::vector<int> firsts(points.size() / 2 + 1), counts(points.size() / 2 + 1);
    const int n = runs_in_view(points.data(), static_cast<int>(points.size()), mvp, grow_x, grow_y,
                               firsts.data(), counts.data());
    Runs runs;
    for (int k = 0; k < n; ++k)
        runs.emplace_back(firsts[k], counts[k]);
    return runs;
}

struct Case {
    const char* what;
    std::vector<CurvePoint> points;
    const float* mvp;
    float grow_x, grow_y;
    Runs expected;
};

TEST(RunsInView, LeavesOutSegmentsBeyondOneSideAndJoinsTheRest)
{
    const Case cases[] = {
        {"no vertices", {}, identity, 0, 0, {}},
        {"one vertex", {{0, 0, 0}}, identity, 0, 0, {}},
        {"all inside: one run", {{0, 0, 0}, {0.5f, 0, 0}, {0.5f, 0.5f, 0}}, identity, 0, 0, {{0, 3}}},
        {"a segment beyond the right side splits the strip",
         {{0, 0, 0}, {2, 0, 0}, {3, 0, 0}, {0.5f, 0, 0}},
         identity, 0, 0, {{0, 2}, {2, 2}}},
        {"each side alike",
         {{0, 0, 0}, {-2, 0, 0}, {-3, 0, 0}, {0, 0, 0}, {0, 2, 0}, {0, 3, 0}, {0, 0, 0}, {0, -2, 0},
          {0, -3, 0}, {0, 0, 0}, {0, 0, 2}, {0, 0, 3}, {0, 0, 0}, {0, 0, -2}, {0, 0, -3}, {0, 0, 0}},
         identity, 0, 0, {{0, 2}, {2, 3}, {5, 3}, {8, 3}, {11, 3}, {14, 2}}},
        {"ends beyond two different sides: kept for the clipper", {{-2, 0, 0}, {2, 0, 0}, {2, 2, 0}},
         identity, 0, 0, {{0, 2}}},
        {"all beyond one side: nothing", {{2, 0, 0}, {2, 0.5f, 0}, {3, 0, 0}}, identity, 0, 0, {}},
        {"beyond the right side by less than the growth: kept", {{1.05f, 0, 0}, {1.05f, 0.5f, 0}},
         identity, 0.1f, 0, {{0, 2}}},
        {"growth in x does not reach y", {{0, 1.05f, 0}, {0.5f, 1.05f, 0}}, identity, 0.1f, 0, {}},
        {"growth in y", {{0, 1.05f, 0}, {0.5f, 1.05f, 0}}, identity, 0, 0.1f, {{0, 2}}},
        {"a rounding step beyond a side: kept",
         {{std::nextafter(1.0f, 2.0f), 0, 0}, {std::nextafter(1.0f, 2.0f), 0.5f, 0}}, identity, 0, 0,
         {{0, 2}}},
        {"behind the eye: left out, in front: kept",
         {{0, 0, 1}, {0.1f, 0, 2}, {0, 0, -1}, {0.5f, 0, -2}}, perspective, 0, 0, {{1, 3}}},
        {"far to the side in front of the eye", {{5, 0, -1}, {6, 0, -1}, {0, 0, -1}}, perspective, 0, 0,
         {{1, 2}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runs_of(c.points, c.mvp, c.grow_x, c.grow_y), c.expected) << c.what;
}

}  // namespace
