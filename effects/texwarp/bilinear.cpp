// The CPU bilinear lookup: two byte lanes of a pixel weighted with one
// multiplication each, indices as plain bytes of the 8.8 coordinates so the
// 256 x 256 image wraps for free. Start at lookup_uv_map().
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

static uint32_t pixel(const unsigned char* image, uint32_t x, uint32_t y)
{
    uint32_t p;
    std::memcpy(&p, image + 4 * (y * 256 + x), sizeof p);
    return p;
}

uint32_t bilinear_lookup(const unsigned char* image, UvTexel texel)
{
    const uint32_t x0 = texel.u >> 8, fx = texel.u & 255;
    const uint32_t y0 = texel.v >> 8, fy = texel.v & 255;
    const uint32_t x1 = (x0 + 1) & 255, y1 = (y0 + 1) & 255;
    const uint32_t left = bilinear_mix(pixel(image, x0, y1), pixel(image, x0, y0), fy);
    const uint32_t right = bilinear_mix(pixel(image, x1, y1), pixel(image, x1, y0), fy);
    return bilinear_mix(right, left, fx);
}

// The same lookup with the two row mixes done at once: the byte pairs of the
// left and right neighbours side by side in 16-bit lanes (each product fits:
// 255 * 255 < 65536), then the column mix; exactly bilinear_lookup()'s bytes.
typedef uint8_t PixelPair __attribute__((vector_size(8)));
typedef uint16_t PixelPairWide __attribute__((vector_size(16)));

void lookup_uv_map(UvTexel* uv_map, size_t count, const unsigned char* image)
{
    for (size_t i = 0; i < count; ++i) {
        const UvTexel texel = uv_map[i];
        const unsigned int x0 = texel.u >> 8, y0 = texel.v >> 8;
        const unsigned int x1 = (x0 + 1) & 255, y1 = (y0 + 1) & 255;
        const uint16_t fx = texel.u & 255, fy = texel.v & 255;
        const unsigned char* row0 = image + 1024 * y0;
        const unsigned char* row1 = image + 1024 * y1;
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
        std::memcpy(uv_map + i, &bytes, 4);
    }
}
