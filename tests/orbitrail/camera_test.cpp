// The camera's view: up vector perpendicular to the viewing direction, the
// half-turn roll from upside down to upright, and finite views far along
// the list.
#include <gtest/gtest.h>

#include <cmath>

#include "curve_fixture.h"
#include "effects/orbitrail/camera.h"
#include "effects/orbitrail/flight.h"

namespace {

zqVec at(double t)
{
    const CurveSample s = curve_sample(t);
    return zqVec(static_cast<float>(s.x), static_cast<float>(s.y), static_cast<float>(s.z));
}

float dot(const zqVec& a, const zqVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

zqVec cross(const zqVec& a, const zqVec& b)
{
    return zqVec(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

class Camera : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_orbitrail_settings();
        reset_flight_state();
        make_curve(2000, 0.2f);
        frame_time_avg = 0.01f;
    }
    void TearDown() override { free_curve(); }

    // The plane normal of the three samples, oriented as the curve turns.
    static zqVec turn_normal()
    {
        const zqVec s0 = at(camera_param);
        return cross(at(camera_param + 10.0f) - s0, at(camera_param + 15.0f) - s0);
    }
};

TEST_F(Camera, RollTurnsTheUpVectorHalfWayRoundAboutTheViewingDirection)
{
    camera_param = 321.5f;
    const zqVec normal = turn_normal();
    const zqVec ahead = at(camera_param + 10.0f) - at(camera_param);
    const struct {
        float progress, sign;
        float along_normal;  // up · unit normal after the frame's roll
    } cases[] = {
        {0.0f, 1.0f, -1.0f},    // the start: upside down, turning upright
        {0.5f, 1.0f, 0.0f},     // half way: on its side
        {0.99f, 1.0f, 1.0f},    // nearly upright
        {2.0f, 1.0f, 1.0f},     // steady upright
        {2.0f, -1.0f, -1.0f},   // steady upside down
        {0.0f, -1.0f, 1.0f},    // a turn to upside down starts upright
    };
    for (const auto& c : cases) {
        up_sign = c.sign;
        prev_up_x = normal.x;  // no sign change this frame
        roll_progress = c.progress - frame_time_avg;  // update_roll adds one frame
        const CameraView view = place_camera();
        const float length = std::sqrt(dot(normal, normal));
        EXPECT_NEAR(dot(view.up, normal) / length, c.along_normal, 0.02f) << c.progress;
        EXPECT_NEAR(dot(view.up, view.up), 1.0f, 1e-4f) << c.progress;
        EXPECT_NEAR(dot(view.up, ahead), 0.0f, 1e-3f) << c.progress;

        const zqVec eye = at(camera_param) + view.up * 0.9f;
        const zqVec light = at(camera_param + 10.0f) + view.up;
        EXPECT_TRUE(view.eye.is_near(eye, 1e-5f)) << c.progress;
        EXPECT_TRUE(view.centre.is_near(at(camera_param + 10.0f), 1e-5f)) << c.progress;
        EXPECT_TRUE(view.light.is_near(light, 1e-5f)) << c.progress;
    }
}

TEST_F(Camera, ViewIsFiniteAllAlongTheWrappedFlight)
{
    camera_speed_factor = 1.0f;
    frame_time_avg = 0.1f;
    for (int frame = 0; frame < 5000; ++frame) {
        const CameraView view = place_camera();
        ASSERT_TRUE(std::isfinite(view.eye.x) && std::isfinite(view.eye.y) &&
                    std::isfinite(view.eye.z) && std::isfinite(view.up.x))
            << "frame " << frame << " at " << camera_param;
        advance_camera();
    }
}

}  // namespace
