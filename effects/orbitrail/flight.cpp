// Frame-time smoothing, camera advance, field-of-view sweep and the roll
// decision: the state that effect_draw() changes every frame.
#include "effects/orbitrail/flight.h"

#include <cstdlib>

#include "effects/orbitrail/curve.h"
#include "effects/orbitrail/satellites.h"
#include "effects/orbitrail/settings.h"

// ---- flight state ----
float frame_time_ring[10] = {0.03f, 0.03f, 0.03f, 0.03f, 0.03f,
                             0.03f, 0.03f, 0.03f, 0.03f, 0.03f};  // seconds
int frame_time_index = 0;       // next slot
float frame_time_avg = 0.0f;    // seconds; 0 before the first frame
float camera_param = 0.0f;      // fractional dense-list index
float up_sign = 1.0f;           // ±1
float prev_up_x = 0.0f;         // unrolled, last frame
float roll_progress = 0.0f;     // starts rolling: the first second turns upright

void reset_flight_state()
{
    for (float& slot : frame_time_ring)
        slot = 0.03f;
    frame_time_index = 0;
    frame_time_avg = 0.0f;
    camera_param = 0.0f;
    up_sign = 1.0f;
    prev_up_x = 0.0f;
    roll_progress = 0.0f;
}

float record_frame_time(float frame_time)
{
    frame_time_ring[frame_time_index] = frame_time > 0.0f ? frame_time : frame_time_avg;
    frame_time_index = frame_time_index + 1 == 10 ? 0 : frame_time_index + 1;
    float sum = 0.0f;
    for (float slot : frame_time_ring)
        sum += slot;
    frame_time_avg = sum * 0.1f;
    return frame_time_avg;
}

float camera_span()
{
    // curve_sample(camera_param + 15) reads entries floor(camera_param + 15)
    // and the next one.
    return static_cast<float>(point_count > 17 ? point_count - 17 : 0);
}

void advance_camera()
{
    camera_param += speed_constant * frame_time_avg * camera_speed_factor *
                    static_cast<float>(line_count) / static_cast<float>(point_count);
    camera_param = wrap_position(camera_param, camera_span());
}

void step_field_of_view()
{
    const float v = field_of_view + speed_constant * frame_time_avg * field_of_view_rate;
    if (v < 5.0f || v > 179.0f) {
        field_of_view = v - field_of_view_rate;  // one step of the old rate back
        field_of_view_rate = -field_of_view_rate;
    } else {
        field_of_view = v;
    }
}

void update_roll(float up_x)
{
    const bool sign_changed = (up_x >= 0.0f) != (prev_up_x >= 0.0f);
    if (sign_changed && roll_progress >= 1.0f) {
        const long r = random();
        if (static_cast<long>(r * (1.0 / 536870912.0)) == 0) {  // r < 2^29: one in four
            up_sign = -up_sign;
            roll_progress = 0.0f;
        }
    }
    prev_up_x = up_x;
    roll_progress += frame_time_avg;
}
