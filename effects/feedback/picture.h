// The colour side of feedback's picture: how big the feedback texture may be,
// the image it starts from, and the border colour injected every frame.
// Pure: reads the settings, no GL. The GL side is feedback.cpp.
#pragma once

// The base-2 logarithm of the largest square texture of side at most
// 2 ** log2_size that fits a width x height window: halved while either
// side is too small, never below 0 (a 1 x 1 texture).
int fit_texture_log2(int log2_size, int width, int height);

// Fills size x size RGB texels (3 bytes each, row 0 first = bottom row) with
// the seed picture: in grey_mode a grey ramp (i * j) / (size * size), black on
// row and column 0; otherwise horizontal bands whose hue rises from red at
// row 0 to just below a full turn at the top, with saturation and lightness.
void fill_seed_image(unsigned char* rgb, int size);

// The colour entering the picture at time now (seconds): in grey_mode a grey
// that rises from black to white and back once per period; otherwise a hue
// that runs once round the colour circle per period.
void border_colour(double now, float& r, float& g, float& b);
