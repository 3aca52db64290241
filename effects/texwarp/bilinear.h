// The CPU image lookup of the drawing path without fragment programs: each
// UV-map texel is replaced by the bilinearly filtered colour of a 256 x 256
// RGBA image at its 8.8 coordinates, in integer arithmetic on packed bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "effects/texwarp/cell_raster.h"

// Per byte: floor(a * w / 256) + floor(b * (255 - w) / 256), w in 0..255.
// Never above 254.
uint32_t bilinear_mix(uint32_t a, uint32_t b, uint32_t w);

// The colour of a 256 x 256 RGBA image (pixel (x, y) at byte 4 * (256 y + x))
// at texel coordinates u, v; the image repeats.
uint32_t bilinear_lookup(const unsigned char* image, UvTexel texel);

// Replaces each of count UV-map texels in place by its looked-up colour
// (4 bytes R, G, B, A).
void lookup_uv_map(UvTexel* uv_map, size_t count, const unsigned char* image);
