// orbitrail's settings and its option handler. Every setting has a static
// default; effect_handle_opts() (settings.cpp) is the only writer, except the
// field-of-view sweep in flight.cpp, which moves field_of_view and flips
// field_of_view_rate every frame.
#pragma once

extern int point_count;            // N, points of the integrated curve, 100..1000000
extern int satellite_count;        // satellites, 0..50
extern float camera_speed_factor;  // camera speed (and scale of satellite speeds), 0..1
extern float field_of_view;        // vertical field of view, degrees, 5..179
extern float field_of_view_rate;   // sweep rate, degrees per 37 s⁻¹ step; 0 = fixed
extern int curve_line_width;       // curve strip width, pixels, 1..100
extern int satellite_line_width;   // satellite strip width, pixels, 1..100
extern float simplify_cutoff;      // thinning distance, curve units, 0..100

// Restores every setting above to its default (for tests).
void reset_orbitrail_settings();
