// The CPU bilinear lookup: two byte lanes of a pixel weighted with one
// multiplication each. On a 256 x 256 image the indices are plain bytes of
// the 8.8 coordinates and the image wraps for free; other sizes scale the
// coordinates to the image and wrap at its edge. Start at lookup_uv_map().
#include "effects/texwarp/bilinear.h"

#include <cstring>

uint32_t bilinear_mix(uint32_t a, uint32_t b, uint32_t w)
{
    // Bytes 0 and 2 in place, bytes 1 and 3 shifted down; each product stays
    // in its 16-bit lane, and the two truncated terms sum to at most 254.
    const uint32_t iw = 255 - w;
    const uint32_t even = ((((a & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu) +
                          ((((b & 0x00FF00FFu) * iw) >> 8) & 0x00FF00FFu);
    const uint32_t odd = ((((a >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u) +
                         ((((b >> 8) & 0x00FF00FFu) * iw) & 0xFF00FF00u);
    return even | odd;
}

// One axis of a lookup: the two neighbouring texels and the weight between
// them. coordinate × size / 65536 is the position in texels (always below
// size), its next 8 bits the fraction; for size 256 these are the high and
// the low byte of the coordinate.
struct LookupAxis {
    uint32_t i0, i1;  // 0..size-1
    uint32_t fraction;  // 0..255
};

static inline LookupAxis lookup_axis(uint32_t coordinate, uint32_t size)
{
    const uint32_t scaled = coordinate * size;  // below 2^32 for size <= 65536
    const uint32_t i0 = scaled >> 16;
    return LookupAxis{i0, i0 + 1 == size ? 0 : i0 + 1, (scaled >> 8) & 255};
}

static uint32_t pixel(LookupImage image, uint32_t x, uint32_t y)
{
    uint32_t p;
    std::memcpy(&p, image.pixels + 4 * (size_t(y) * image.width + x), sizeof p);
    return p;
}

uint32_t bilinear_lookup(LookupImage image, UvTexel texel)
{
    const LookupAxis x = lookup_axis(texel.u, image.width);
    const LookupAxis y = lookup_axis(texel.v, image.height);
    const uint32_t left = bilinear_mix(pixel(image, x.i0, y.i1), pixel(image, x.i0, y.i0), y.fraction);
    const uint32_t right = bilinear_mix(pixel(image, x.i1, y.i1), pixel(image, x.i1, y.i0), y.fraction);
    return bilinear_mix(right, left, x.fraction);
}

// The same mix with the two row mixes done at once: the byte pairs of the
// left and right neighbours side by side in 16-bit lanes (each product fits:
// 255 * 255 < 65536), then the column mix; exactly bilinear_lookup()'s bytes.
typedef uint8_t PixelPair __attribute__((vector_size(8)));
typedef uint16_t PixelPairWide __attribute__((vector_size(16)));

static inline void mix_texel(const unsigned char* row0, const unsigned char* row1, uint32_t x0,
                             uint32_t x1, uint16_t fx, uint16_t fy, UvTexel* out)
{
    PixelPair below, above;  // (x0, x1) in rows y0 and y1
    std::memcpy(&below, row0 + 4 * x0, 4);
    std::memcpy(reinterpret_cast<unsigned char*>(&below) + 4, row0 + 4 * x1, 4);
    std::memcpy(&above, row1 + 4 * x0, 4);
    std::memcpy(reinterpret_cast<unsigned char*>(&above) + 4, row1 + 4 * x1, 4);
    const PixelPairWide a = __builtin_convertvector(above, PixelPairWide);
    const PixelPairWide b = __builtin_convertvector(below, PixelPairWide);
    const uint16_t ify = 255 - fy, ifx = 255 - fx;
    const PixelPairWide left_right = ((a * fy) >> 8) + ((b * ify) >> 8);
    const PixelPairWide right = __builtin_shufflevector(left_right, left_right, 4, 5, 6, 7, 4, 5, 6, 7);
    const PixelPairWide colour = ((right * fx) >> 8) + ((left_right * ifx) >> 8);
    const PixelPair bytes = __builtin_convertvector(colour, PixelPair);
    std::memcpy(out, &bytes, 4);
}

void lookup_uv_map(UvTexel* uv_map, size_t count, LookupImage image)
{
    if (image.width == 0 || image.height == 0)
        return;  // nothing to look up in
    if (image.width == 256 && image.height == 256) {
        // The usual size: the coordinates' bytes are the indices.
        for (size_t i = 0; i < count; ++i) {
            const UvTexel texel = uv_map[i];
            const unsigned int x0 = texel.u >> 8, y0 = texel.v >> 8;
            const unsigned int x1 = (x0 + 1) & 255, y1 = (y0 + 1) & 255;
            mix_texel(image.pixels + 1024 * y0, image.pixels + 1024 * y1, x0, x1, texel.u & 255,
                      texel.v & 255, uv_map + i);
        }
        return;
    }
    const size_t stride = size_t(image.width) * 4;
    for (size_t i = 0; i < count; ++i) {
        const UvTexel texel = uv_map[i];
        const LookupAxis x = lookup_axis(texel.u, image.width);
        const LookupAxis y = lookup_axis(texel.v, image.height);
        mix_texel(image.pixels + stride * y.i0, image.pixels + stride * y.i1, x.i0, x.i1,
                  uint16_t(x.fraction), uint16_t(y.fraction), uv_map + i);
    }
}
