// Fixed frames of orbitrail for the tests and benchmarks that draw one state
// more than one way: camera places all along the curve, narrow and wide
// fields of view, the roll running or not, half the satellites just ahead of
// the camera (where they show). Needs effect_init to have run.
#pragma once

#include "effects/orbitrail/camera.h"
#include "effects/orbitrail/curve.h"
#include "effects/orbitrail/flight.h"
#include "effects/orbitrail/frame.h"
#include "effects/orbitrail/satellites.h"
#include "effects/orbitrail/settings.h"

// A camera place on the dense list, the field of view and the roll's progress.
struct FrameView {
    float camera_param;
    float field_of_view;
    float roll_progress;
};

inline constexpr FrameView frame_views[] = {
    {0.0f, 45.0f, 0.3f},     {9000.0f, 100.0f, 1.0f},  {21000.0f, 5.0f, 1.0f},  {31000.0f, 45.0f, 0.7f},
    {52000.0f, 179.0f, 1.0f}, {64000.0f, 130.0f, 1.0f}, {77000.0f, 20.0f, 1.0f}, {98000.0f, 70.0f, 0.1f}};

// Puts the flight and the satellites at v, sets the projection and returns
// the camera's view, ready for draw_frame.
inline CameraView enter_view(const FrameView& v)
{
    reset_flight_state();
    record_frame_time(0.02f);
    camera_param = v.camera_param;
    field_of_view = v.field_of_view;
    roll_progress = v.roll_progress;
    const float k_per_n = static_cast<float>(line_count) / point_count;
    for (int i = 0; i < satellite_count; i += 2)
        satellite_pos[i] = wrap_position(camera_param * k_per_n + 11.0f + 2.5f * i, wrap_span());
    set_projection();
    return place_camera();
}
