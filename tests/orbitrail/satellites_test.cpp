// Satellite starts and speeds, the comet strip's samples and colours, and the
// wrap rule that keeps positions (and so every read) inside the dense list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "curve_fixture.h"
#include "effects/orbitrail/satellites.h"

namespace {

// Checks how satellites are started, moved, wrapped and turned into comet strips. The functions
// work on shared globals: line_count sets the range of the starts and the wrap span, while the
// strips sample the dense list, so tests that build strips call make_curve first. The counts, the
// speed factor and the seed must be set before init_satellites, and its arrays are freed before it
// runs again.
class Satellites : public ::testing::Test {
protected:
    void SetUp() override { reset_orbitrail_settings(); }
    void TearDown() override
    {
        // Also runs after tests that have already freed the arrays or never had them, so it must
        // accept null.
        free_satellites();
        free_curve();
    }
    // Reused by every call within a test, so only the first n entries belong to the latest strip.
    SatelliteVertex strip[satellite_max_samples];
};

TEST_F(Satellites, SameSeedGivesTheSameStartsAndSpeedsFromTwoDrawsEach)
{
    line_count = 1000;
    satellite_count = 25;
    srandom(42);
    init_satellites();
    // Copies, because the arrays are freed before the second run is compared with them.
    const std::vector<float> pos(satellite_pos, satellite_pos + 25);
    const std::vector<float> speed(satellite_speed, satellite_speed + 25);
    const long after = random();
    free_satellites();

    srandom(42);
    init_satellites();
    EXPECT_EQ(std::vector<float>(satellite_pos, satellite_pos + 25), pos);
    EXPECT_EQ(std::vector<float>(satellite_speed, satellite_speed + 25), speed);
    EXPECT_EQ(random(), after);  // 50 draws, no more

    // Replays the seed with 25 × 2 plain draws; reaching the same next number proves how many
    // init_satellites took.
    srandom(42);
    for (int i = 0; i < 50; ++i)
        random();
    EXPECT_EQ(random(), after);
}

TEST_F(Satellites, StartsSpreadOverTheLineAndSpeedsScaleWithTheCameraSpeed)
{
    const struct {
        int line_count;
        float speed_factor;
    } cases[] = {{84000, 0.3f}, {1000, 1.0f}, {1, 0.3f}, {500, 0.0f}};
    for (const auto& c : cases) {
        line_count = c.line_count;
        camera_speed_factor = c.speed_factor;
        satellite_count = 50;
        float lo_pos = 1e30f, hi_pos = -1e30f, lo_speed = 1e30f, hi_speed = -1e30f;
        for (unsigned seed = 1; seed <= 20; ++seed) {
            srandom(seed);
            init_satellites();
            for (int i = 0; i < satellite_count; ++i) {
                lo_pos = std::fmin(lo_pos, satellite_pos[i]);
                hi_pos = std::fmax(hi_pos, satellite_pos[i]);
                lo_speed = std::fmin(lo_speed, satellite_speed[i]);
                hi_speed = std::fmax(hi_speed, satellite_speed[i]);
            }
            free_satellites();
        }
        // A speed factor of 0.3 gives speeds within ±1.5. A factor of 0 makes the limit 0, so the
        // checks below then require every speed to be 0 and cannot use strict comparisons.
        const float k = static_cast<float>(c.line_count), limit = 5.0f * c.speed_factor;
        EXPECT_GE(lo_pos, 0.0f) << k;
        EXPECT_LE(hi_pos, k) << k;
        // 20 seeds of 50 satellites make 1000 starts, so an even spread practically always reaches
        // the outer 2 percent at both ends; the fixed seeds keep the result repeatable.
        EXPECT_LT(lo_pos, 0.02f * k) << k;
        EXPECT_GT(hi_pos, 0.98f * k) << k;
        EXPECT_GE(lo_speed, -limit) << k;
        EXPECT_LE(hi_speed, limit) << k;
        EXPECT_LE(lo_speed, -0.95f * limit) << k;
        EXPECT_GE(hi_speed, 0.95f * limit) << k;
    }
}

TEST_F(Satellites, NoSatellitesAllocateNothing)
{
    line_count = 1000;
    satellite_count = 0;
    srandom(7);
    const long first = random();
    srandom(7);
    init_satellites();
    EXPECT_EQ(satellite_pos, nullptr);
    EXPECT_EQ(satellite_speed, nullptr);
    EXPECT_EQ(random(), first);
}

TEST_F(Satellites, WrapSpanAndPositions)
{
    // The span is K − 20 while that is positive, otherwise K itself: 21 gives 1, but 20 gives 20
    // rather than an empty span.
    const struct {
        int line_count;
        float span;
    } spans[] = {{84000, 83980.0f}, {121, 101.0f}, {21, 1.0f}, {20, 20.0f}, {1, 1.0f}};
    for (const auto& s : spans) {
        line_count = s.line_count;
        EXPECT_EQ(wrap_span(), s.span) << s.line_count;
    }

    // A position equal to the span stays there instead of becoming 0. Others move by whole spans,
    // so −1003 + 11 · 100 = 97, and values that are not finite restart at 0.
    const struct {
        float pos, span, wrapped;
    } cases[] = {
        {50.0f, 100.0f, 50.0f},    {100.0f, 100.0f, 100.0f}, {0.0f, 100.0f, 0.0f},
        {100.5f, 100.0f, 0.5f},    {-0.5f, 100.0f, 99.5f},   {1003.0f, 100.0f, 3.0f},
        {-1003.0f, 100.0f, 97.0f}, {1.5f, 1.0f, 0.5f},       {NAN, 100.0f, 0.0f},
        {INFINITY, 100.0f, 0.0f},  {-INFINITY, 100.0f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(wrap_position(c.pos, c.span), c.wrapped) << c.pos << " in " << c.span;
}

TEST_F(Satellites, ForwardCometHasItsHeadLastAndBackwardCometFirst)
{
    make_curve(2000, 0.2f);
    // The lengths are 10 · |v| but at least 3, and the steps |v| / 3 but at most 0.1. At 0.02 that
    // step would need 450 samples for length 3; the strip takes 300.
    const struct {
        float v;
        int samples;  // L / step
        float length;
    } cases[] = {{0.5f, 50, 5.0f}, {-0.5f, 50, 5.0f}, {2.0f, 200, 20.0f}, {0.1f, 90, 3.0f},
                 {-0.05f, 180, 3.0f}, {0.02f, 300, 3.0f}};
    for (const auto& c : cases) {
        const float pos = 700.25f;
        const int n = satellite_strip(pos, c.v, strip);
        ASSERT_NEAR(n, c.samples, 1) << c.v;
        const SatelliteVertex& head = c.v < 0 ? strip[0] : strip[n - 1];
        const SatelliteVertex& tail = c.v < 0 ? strip[n - 1] : strip[0];
        const float step = c.length / c.samples;
        // Blue is 1 / (1 + d), with d the distance to the head. For v = 0.5 the last sample lies
        // one step of 0.1 short of the full length, giving 1 / 1.1; a backward comet has its head
        // exactly at pos, giving 1.
        EXPECT_NEAR(head.blue, 1.0f / (1.0f + (c.v < 0 ? 0.0f : step)), 1e-3f) << c.v;
        EXPECT_NEAR(head.alpha, 0.9f * head.blue, 1e-6f) << c.v;
        EXPECT_NEAR(tail.blue, 1.0f / (1.0f + c.length - (c.v < 0 ? step : 0.0f)), 1e-3f) << c.v;
        // The samples run from pos along the curve.
        const CurveSample first = curve_sample(pos), last = curve_sample(pos + (n - 1) * step);
        EXPECT_DOUBLE_EQ(strip[0].x, first.x) << c.v;
        EXPECT_NEAR(strip[n - 1].x, last.x, 1e-3) << c.v;
        EXPECT_NEAR(strip[n - 1].z, last.z, 1e-3) << c.v;
    }
}

TEST_F(Satellites, StoppedAndRunawayCometsTakeBoundedSamples)
{
    make_curve(2000, 0.2f);
    // Tiny speeds would ask for tiny steps and huge ones for huge lengths; either way the count
    // must fit the buffer, and at least one sample keeps strip[n - 1] valid.
    for (float v : {0.0f, -0.0f, 1e-30f, 1e-4f, 1e6f, -1e9f, INFINITY, NAN}) {
        const int n = satellite_strip(100.0f, v, strip);
        EXPECT_GE(n, 1) << v;
        EXPECT_LE(n, satellite_max_samples) << v;
    }
    // A stopped satellite is a still comet of the slow ones' length 3.
    const int n = satellite_strip(100.0f, 0.0f, strip);
    EXPECT_EQ(n, satellite_max_samples);
    const CurveSample end = curve_sample(103.0);
    // The last sample is one step short of 103, hence the wide tolerance.
    EXPECT_NEAR(strip[n - 1].x, end.x, 0.05);
    EXPECT_FLOAT_EQ(strip[n - 1].blue, 1.0f / (1.0f + 3.0f / satellite_max_samples));
}

TEST_F(Satellites, LongRunsKeepEveryPositionAndSampleInsideTheList)
{
    // -n 100 makes the line short; K ≤ 20 (cutoff 40) breaks the plain wrap
    // rule; a huge frame time makes steps larger than the span.
    const struct {
        float cutoff, speed_factor, frame_time;
    } cases[] = {{0.2f, 1.0f, 0.1f}, {0.2f, 1.0f, 50.0f}, {40.0f, 1.0f, 0.1f}, {0.05f, 0.3f, 0.01f}};
    for (const auto& c : cases) {
        make_curve(100, c.cutoff);
        camera_speed_factor = c.speed_factor;
        satellite_count = 10;
        srandom(3);
        init_satellites();
        const float span = wrap_span();
        // Interpolating at a position equal to the span reads one entry further. With 100 points
        // and cutoff 0.2, K is 86 and the span 66, so entry 67 is still in the list.
        ASSERT_LT(span + 1.0f, point_count);
        for (int frame = 0; frame < 2000; ++frame) {
            for (int i = 0; i < satellite_count; ++i) {
                // The strip is built at the old position, and the same v then moves the satellite,
                // so the comet's length matches the step it is about to take.
                const float v = satellite_advance(i, c.frame_time);
                const int n = satellite_strip(satellite_pos[i], v, strip);
                ASSERT_GE(n, 1);
                ASSERT_TRUE(std::isfinite(strip[n - 1].x));
                move_satellite(i, v);
                ASSERT_GE(satellite_pos[i], 0.0f) << frame;
                ASSERT_LE(satellite_pos[i], span) << frame;
            }
        }
        free_satellites();
    }
}

}  // namespace
