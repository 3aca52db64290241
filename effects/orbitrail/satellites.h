// The satellites: comet-like strips that run along the dense list. Each has a
// fractional position and a speed factor; every frame it is sampled into a
// strip (satellite_strip) and moved on (move_satellite), wrapping at
// wrap_span(). Start with init_satellites() in satellites.cpp.
#pragma once

extern float* satellite_pos;    // satellite_count positions, fractional dense-list index; null when none
extern float* satellite_speed;  // satellite_count speed factors in [−5, 5)·camera_speed_factor

// Most samples one strip takes. A slow satellite needs about 9/|advance|
// samples and a stopped one infinitely many; past this the step widens, so a
// stopped satellite draws a still comet of the slow ones' length.
constexpr int satellite_max_samples = 300;

// One sample of a strip: the position on the curve and the colour that the
// sample sets (red 0.4 and green 0.3 are fixed).
struct SatelliteVertex {
    double x, y, z;
    float blue, alpha;
};

// Allocates the two arrays and gives each satellite a random start in
// [0, line_count) and speed, two random() draws each, in satellite order.
// Nothing when satellite_count is 0.
void init_satellites();

// Frees the two arrays (null again afterwards).
void free_satellites();

// Span B that satellite positions wrap at: line_count − 20, or line_count
// itself when that leaves nothing (line_count ≤ 20).
float wrap_span();

// pos wrapped into [0, span]: one step of span down when above it, then one
// step up when below 0; a position still outside (a huge step) is reduced
// modulo span, and NaN becomes 0.
float wrap_position(float pos, float span);

// Advance of satellite i this frame, in dense-list index units, for the
// smoothed frame time frame_time_avg (seconds).
float satellite_advance(int i, float frame_time_avg);

// Samples the comet strip of a satellite at pos with advance v into out
// (room for satellite_max_samples); returns the number of samples, at least 1.
int satellite_strip(float pos, float v, SatelliteVertex* out);

// Moves satellite i on by v and wraps it.
void move_satellite(int i, float v);
