// The per-frame state of the flight: the smoothed frame time, the camera's
// place on the dense list, the field-of-view sweep and the roll state machine.
// effect_draw (orbitrail.cpp) calls these in frame order; start there.
#pragma once

// Seconds to the effect's units: the camera, the field of view and the
// satellites each move by speed_constant · frame_time_avg · rate per frame.
constexpr float speed_constant = 37.0f;

extern float frame_time_ring[10];  // last ten frame times, seconds
extern int frame_time_index;       // slot written next, 0..9
extern float frame_time_avg;       // mean of the ring, seconds
extern float camera_param;         // camera position, fractional dense-list index
extern float up_sign;              // +1 upright, −1 upside down relative to the curve
extern float prev_up_x;            // x of last frame's unrolled up vector
extern float roll_progress;        // progress of the half-turn roll; ≥ 1: none running

// Puts every item above back to its start value (for tests, and effect_init).
void reset_flight_state();

// Stores frame_time in the ring (the current average when it is not above 0)
// and returns the new average.
float record_frame_time(float frame_time);

// Span the camera wraps at: it walks the whole dense list, and its samples
// read up to index camera_param + 16, so it turns back to 0 past N − 17.
// (The satellites wrap at their own, shorter span: wrap_span().)
float camera_span();

// Moves the camera on by one frame and wraps it at camera_span().
void advance_camera();

// One step of the field-of-view sweep, bouncing between 5 and 179 degrees.
void step_field_of_view();

// The roll decision for this frame's unrolled up vector x component: a sign
// change while steady starts a half-turn with one chance in four (one
// random() draw); a sign change while rolling draws nothing.
void update_roll(float up_x);
