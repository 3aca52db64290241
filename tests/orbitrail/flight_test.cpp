// The frame maths of the flight: frame-time smoothing, the field-of-view
// bounce, the camera's advance and wrap, and the roll decision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "curve_fixture.h"
#include "effects/orbitrail/flight.h"
#include "effects/orbitrail/satellites.h"

namespace {

class Flight : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_orbitrail_settings();
        reset_flight_state();
    }
    void TearDown() override { free_curve(); }
};

TEST_F(Flight, FrameTimeAverageStartsAt0027AndFollowsTheRealTimes)
{
    EXPECT_FLOAT_EQ(record_frame_time(0.0f), 0.027f);  // nine slots of 0.03, one of 0
    EXPECT_FLOAT_EQ(record_frame_time(0.01f), 0.025f);
    EXPECT_FLOAT_EQ(record_frame_time(0.0f), 0.0245f);  // a zero time stores the average 0.025
    for (int i = 0; i < 10; ++i)
        record_frame_time(0.01f);
    EXPECT_FLOAT_EQ(frame_time_avg, 0.01f);
    EXPECT_EQ(frame_time_index, 3);
}

TEST_F(Flight, FieldOfViewBouncesOneOldStepBackAtTheLimits)
{
    const struct {
        float fov, rate, fov_after, rate_after;
    } cases[] = {
        {178.95f, 0.1f, 178.95f, -0.1f},  // a step to 179.05 turns back
        {5.05f, -0.1f, 5.05f, 0.1f},      // a step to 4.95 turns back
        {178.85f, 0.1f, 178.95f, 0.1f},   // 178.95 is inside
        {45.0f, 0.1f, 45.1f, 0.1f},
    };
    for (const auto& c : cases) {
        field_of_view = c.fov;
        field_of_view_rate = c.rate;
        frame_time_avg = 1.0f / 37.0f;  // one unit of rate per frame
        step_field_of_view();
        EXPECT_NEAR(field_of_view, c.fov_after, 1e-4f) << c.fov;
        EXPECT_FLOAT_EQ(field_of_view_rate, c.rate_after) << c.fov;
    }

    // From the defaults: 3.7 degrees a second, and never outside [5, 179].
    frame_time_avg = 0.01f;
    field_of_view = 45.0f;
    field_of_view_rate = 0.1f;
    for (int i = 0; i < 100; ++i)
        step_field_of_view();
    EXPECT_NEAR(field_of_view, 48.7f, 1e-3f);
    for (int i = 0; i < 100000; ++i) {
        step_field_of_view();
        ASSERT_GE(field_of_view, 5.0f);
        ASSERT_LE(field_of_view, 179.0f);
    }
}

TEST_F(Flight, CameraAngleStaysFixed)
{
    field_of_view = 90.0f;
    field_of_view_rate = 0.0f;  // as --camera-angle 90 leaves it
    for (int i = 0; i < 10000; ++i) {
        record_frame_time(0.001f * (i % 50));
        step_field_of_view();
    }
    EXPECT_EQ(field_of_view, 90.0f);
}

TEST_F(Flight, CameraAdvancesByLineShareAndWrapsInsideTheList)
{
    make_curve(1000, 0.2f);
    frame_time_avg = 0.01f;
    advance_camera();
    EXPECT_FLOAT_EQ(camera_param, 37.0f * 0.01f * 0.3f * line_count / 1000.0f);

    // Hours of flight at -n 100 with a fast camera and long frames, and a
    // position far past the end as a long run would reach without the wrap.
    const struct {
        float cutoff, speed_factor, frame_time, start;
    } cases[] = {{0.2f, 1.0f, 0.1f, 0.0f}, {40.0f, 1.0f, 0.1f, 0.0f}, {0.2f, 1.0f, 30.0f, 0.0f},
                 {0.2f, 0.3f, 0.01f, 1e7f}};
    for (const auto& c : cases) {
        make_curve(100, c.cutoff);
        camera_speed_factor = c.speed_factor;
        frame_time_avg = c.frame_time;
        camera_param = c.start;
        for (int frame = 0; frame < 100000; ++frame) {
            advance_camera();
            // draw_frame reads up to index floor(camera_param + 15) + 1.
            ASSERT_GE(camera_param, 0.0f) << frame;
            ASSERT_LE(std::floor(camera_param + 15.0f) + 1.0f, point_count - 1.0f) << frame;
        }
    }
}

TEST_F(Flight, CameraReachesTheEndOfTheDenseListAndNeverReadsPastIt)
{
    // The camera walks the dense list of N points, whatever share of them the
    // thinning kept (K): its turn back to the start comes at the list's end,
    // not after K of the N points.
    const struct {
        int points;
        float cutoff;
    } cases[] = {{1000, 0.2f}, {1000, 2.0f}, {100000, 0.2f}, {100000, 2.0f}, {100, 0.0f}};
    for (const auto& c : cases) {
        make_curve(c.points, c.cutoff);
        camera_speed_factor = 1.0f;
        frame_time_avg = 0.1f;
        camera_param = 0.0f;
        const float step = 3.7f * line_count / point_count;  // per frame
        float furthest = 0.0f;  // highest entry read by the camera's samples
        bool wrapped = false;
        for (int frame = 0; !wrapped && frame < 1000000; ++frame) {
            const float before = camera_param;
            advance_camera();
            // curve_sample(camera_param + 15) reads this entry and the one before.
            const float last_read = std::floor(camera_param + 15.0f) + 1.0f;
            ASSERT_LE(last_read, point_count - 1.0f) << c.points << " " << c.cutoff << " frame " << frame;
            ASSERT_GE(camera_param, 0.0f);
            furthest = std::max(furthest, last_read);
            wrapped = camera_param < before;
        }
        EXPECT_TRUE(wrapped) << c.points << " " << c.cutoff;
        EXPECT_GE(furthest, point_count - 1.0f - std::ceil(step))
            << c.points << " points, cutoff " << c.cutoff << ", " << line_count << " kept";
        EXPECT_LT(camera_param, step + 1e-3f) << "back at the start after the turn";
    }
}

TEST_F(Flight, RollStartsOnASignChangeWithOneChanceInFour)
{
    EXPECT_EQ(roll_progress, 0.0f);  // starts rolling, upright
    EXPECT_EQ(up_sign, 1.0f);
    frame_time_avg = 0.01f;
    int flips = 0;
    for (unsigned seed = 1; seed <= 400; ++seed) {
        srandom(seed);
        const long r = random();
        srandom(seed);
        up_sign = 1.0f;
        roll_progress = 1.0f;
        prev_up_x = 0.3f;
        update_roll(-0.2f);
        const bool flipped = up_sign < 0.0f;
        ASSERT_EQ(flipped, r < (1L << 29)) << seed;
        EXPECT_FLOAT_EQ(roll_progress, (flipped ? 0.0f : 1.0f) + 0.01f);
        EXPECT_EQ(prev_up_x, -0.2f);
        flips += flipped;
    }
    EXPECT_GT(flips, 60);
    EXPECT_LT(flips, 140);
}

TEST_F(Flight, NoRollStartsDuringARollOrWithoutASignChange)
{
    frame_time_avg = 0.01f;
    const struct {
        float progress, prev_x, x;
    } cases[] = {
        {0.5f, 0.3f, -0.2f},   // sign change while rolling: ignored
        {0.99f, -0.3f, 0.2f},  // the same, the other way
        {1.0f, 0.3f, 0.2f},    // steady, no change
        {1.0f, 0.0f, 0.0f},    // zero counts as positive
        {1.0f, -0.0f, 0.5f},
        {2.0f, -0.3f, -0.1f},
    };
    for (const auto& c : cases) {
        srandom(99);
        const long first = random();
        srandom(99);
        up_sign = -1.0f;
        roll_progress = c.progress;
        prev_up_x = c.prev_x;
        update_roll(c.x);
        EXPECT_EQ(up_sign, -1.0f) << c.progress << " " << c.x;
        EXPECT_FLOAT_EQ(roll_progress, c.progress + 0.01f);
        EXPECT_EQ(random(), first) << "no number drawn";
    }

    // A roll runs its second out: the change it ignored does not flip later.
    roll_progress = 0.0f;
    up_sign = 1.0f;
    prev_up_x = 1.0f;
    update_roll(-1.0f);
    for (int i = 0; i < 200; ++i)
        update_roll(-1.0f);
    EXPECT_EQ(up_sign, 1.0f);
    EXPECT_GE(roll_progress, 1.0f);
}

}  // namespace
