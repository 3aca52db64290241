// The CPU image lookup of the drawing path without fragment programs: each
// UV-map texel is replaced by the bilinearly filtered colour of an RGBA image
// at its 8.8 coordinates, in integer arithmetic on packed bytes. The image is
// 256 x 256 unless the GL cannot hold that; any size is looked up within it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "effects/texwarp/cell_raster.h"

// Per byte: floor(a * w / 256) + floor(b * (255 - w) / 256), w in 0..255.
// Never above 254.
uint32_t bilinear_mix(uint32_t a, uint32_t b, uint32_t w);

// The image looked up: width x height RGBA pixels, pixel (x, y) at byte
// 4 * (width * y + x). The UV map's coordinates span one repeat of it in
// 65536 units whatever its size, so a 256 x 256 image is indexed by the high
// bytes of the coordinates.
struct LookupImage {
    const unsigned char* pixels;
    unsigned int width, height;  // 1..65536
};

// The colour of the image at texel coordinates u, v; the image repeats.
uint32_t bilinear_lookup(LookupImage image, UvTexel texel);

// Replaces each of count UV-map texels in place by its looked-up colour
// (4 bytes R, G, B, A). An image without pixels leaves the map as it is.
void lookup_uv_map(UvTexel* uv_map, size_t count, LookupImage image);
