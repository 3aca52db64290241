// The warp field: a weighted sum of seven analytic modes mapping screen
// positions to texture coordinates, evaluated each frame on a coarse grid of
// corners and probes, converted to fixed point and given finite-difference
// derivatives for the cell rasteriser. Start at compute_warp_grid().
#pragma once

// One grid entry. u and v in fixed point (2^26 units = one repeat of the
// texture); derivatives per UV-map texel (x along rows, y across them).
struct WarpCorner {
    float u;
    float du_dy;
    float du_dx;
    float d2u_dxdy;
    float v;
    float dv_dy;
    float dv_dx;
    float d2v_dxdy;
};

// ---- effective grid (set by fit_grid_to_window) ----
extern unsigned int eff_cells;    // grid cells per side, cells reduced to the window
extern unsigned int eff_cellres;  // texels per grid step, cellresolution reduced to the window
extern unsigned int uv_size;      // side of the UV map, eff_cells * eff_cellres texels

// ---- animation state ----
extern float anim_time;          // animation clock T
extern float spin_rate;          // rotation rate of mode 0; sign drawn at start-up
extern float phase[4];           // random phases
extern float wave_time_rate[4];  // time rates of mode 0's four waves
extern float wave_x_rate[4];     // their spatial rates along x
extern float wave_y_rate[4];     // their spatial rates along y
extern float wave_phase[4];      // their phases
extern WarpCorner* warp_grid;    // (eff_cells + 2)^2 entries, x index slower; null until used

// Reduces cells and cellresolution until the UV map fits the window in both
// directions (halving the larger, the grid on a tie) and drops the grid, which
// the next compute_warp_grid() allocates at the new size.
void fit_grid_to_window(int width, int height);

// Draws the random phases and rates from random(). Once, at start-up.
void randomise_warp();

// Advances the animation clock by frame_time seconds at the --speed rate.
void advance_anim_time(float frame_time);

// The seven mode weights at the current clock: non-negative, norm 1.
void compute_warp_weights(float weights[7]);

// Base coordinates of grid entry i (x) or j (y): corners at even indices,
// probes a small step further at odd ones.
float warp_base_x(unsigned int i);
float warp_base_y(unsigned int j);

// Multiplier applied to the field before the fixed-point conversion
// (4^(1 - 0.1 * scale) * 0.5555556).
float warp_scale_factor();

// Fills every entry of warp_grid (allocating it when null) for the current clock.
void compute_warp_grid();

// Releases warp_grid and sets it to null.
void free_warp_grid();

// Puts the clock and the random parameters back to their initial values (for tests).
void reset_warp_state();
