// The cell UV-map rasteriser: fills one grid block of the UV map from its four
// warp-grid corners by cubic Hermite interpolation, down the block's edges in
// floating point and across each row in 32-bit fixed point. Start at
// rasterise_cell(); rasterise_warp_grid() does a whole frame.
#pragma once

#include <cstdint>

#include "effects/texwarp/warp_field.h"

// One texel of the UV map: the texture coordinate to sample there, 8.8 fixed
// point (high byte the texel of a 256-texel repeat, low byte the fraction).
// Uploaded as RGBA bytes: R, G = u low, high; B, A = v low, high.
struct UvTexel {
    uint16_t u;
    uint16_t v;
};

// Cubic a0 + a1 t + a2 t^2 + a3 t^3 from value p0 with slope s0 at t = 0 to
// p1 with slope s1 at t = length. With length 0 coeffs[2] and coeffs[3] are
// left as the caller had them.
void hermite_coeffs(float p0, float p1, float s0, float s1, float length, float coeffs[4]);

// The same, each coefficient truncated toward zero to 32 bits (a coefficient
// beyond the 32-bit range keeps its low 32 bits, as the wrapping texel
// arithmetic would).
void hermite_coeffs_fixed(float p0, float p1, float s0, float s1, float length, int32_t coeffs[4]);

// Fills width x height texels from first (row r at first + r * stride):
// c00 at the first texel, c10 width texels along x, c01 height rows along y,
// c11 diagonally opposite. The far edges themselves belong to the
// neighbouring blocks. Writes nothing when width or height is 0.
void rasterise_cell(const WarpCorner& c00, const WarpCorner& c10, const WarpCorner& c01,
                    const WarpCorner& c11, int width, int height, UvTexel* first, int stride);

// Rasterises every block of warp_grid into uv_map (uv_size^2 texels). Blocks
// are 2 * eff_cellres texels square; in a window too small for one whole
// block it is squeezed into the map, which is never written outside.
void rasterise_warp_grid(UvTexel* uv_map);
