// feedback's settings: statically initialised to their defaults and written
// once by effect_handle_opts() (options.cpp), except texsize, which the
// effect (feedback.cpp) fits to the window at start-up and fits again on every
// change of the window's size, never above the start-up fit. Pure: no X, no GL.
#pragma once

extern bool grey_mode;    // colours are greys instead of hues
extern float saturation;  // saturation of the injected colour, 1/255..1
extern float lightness;   // brightness (HSV value) of the injected colour, 1/255..1
extern int period;        // length of one colour cycle, seconds, 1..100
extern float speed;       // factor on the spring grid's displacement step, 0.1..10
extern int grid_cols;     // grid cells across, a power of two 1..64, always == grid_rows
extern int grid_rows;     // grid cells up, a power of two 1..64
extern int texsize;       // log2 of the square feedback texture's side, as fitted once running
extern bool show_grid;    // draw the spring grid over the picture

// Restores every setting to its default (for tests).
void reset_feedback_settings();
