// orbitrail's frame, as effect_draw (orbitrail.cpp) runs it: the projection,
// the curve's display list and one frame drawn from a camera view, on either
// way of drawing the curve. Declared for the tests, which draw the same view
// both ways.
#pragma once

#include "effects/orbitrail/camera.h"

// Which way the frame draws the curve: its runs in view from the buffer
// object (curve_view.h), or display list 1, the whole strip. Chosen by
// effect_init: the runs wherever the GL has buffer objects.
extern bool curve_in_runs;

// Perspective with the current field of view; leaves the projection matrix selected.
void set_projection();

// Display list 1: the thinned line as one lit strip.
void compile_curve_list();

// Renders one frame seen from view; changes none of the flight or satellite state.
void draw_frame(const CameraView& view);
