// The size rule of loaded pictures and the decode limit, written once for
// both sides: the decoder scales by the rule and refuses by the limit, the
// saver checks the decoder's result against the rule and refuses a PNG over
// the limit from its header.
#pragma once

#include <cstddef>
#include <cstdio>
#include <initializer_list>

#include "effects/texwarp/decoder/protocol.h"

// The decode limit: at most width_limit x height_limit (max_decode_side, or
// the image library's own limits where they are lower) and area (the pixels
// the decode produces) at most max_decode_pixels.
inline bool within_decode_limit(unsigned long long width, unsigned long long height,
                                unsigned long long area,
                                unsigned long long width_limit = max_decode_side,
                                unsigned long long height_limit = max_decode_side)
{
    return width <= width_limit && height <= height_limit && area <= max_decode_pixels;
}

// The reason given for a picture of width x height over the decode limit.
inline void over_decode_limit_reason(char* reason, size_t size, unsigned long long width,
                                     unsigned long long height)
{
    std::snprintf(reason, size, "%llu x %llu pixels is over the decode limit", width, height);
}

// The size rule for one direction: rule -2 gives the smallest power of two
// not below size (a power of two stays), -1 the size itself, any other value
// that value; the result is capped at max_dimension, the power-of-two rule at
// the largest power of two within it.
inline unsigned int loaded_dimension(int rule, unsigned int size, int max_dimension)
{
    unsigned int cap = unsigned(max_dimension);
    if (rule == -2) {
        unsigned int n = size - 1;  // bit smearing; a size of 1 stays 1
        n |= n >> 1;
        n |= n >> 2;
        n |= n >> 4;
        n |= n >> 8;
        n |= n >> 16;
        n += 1;
        if (n > cap) {
            n = 1;
            while (n * 2 <= cap)
                n *= 2;
        }
        return n;
    }
    unsigned int wanted = rule == -1 ? size : unsigned(rule);
    return wanted > cap ? cap : wanted;
}

// The size the JPEG decoder gives at scale m/8 (it rounds up).
inline unsigned long long jpeg_scaled(unsigned int size, unsigned int m)
{
    return (static_cast<unsigned long long>(size) * m + 7) / 8;
}

// The JPEG scale M/8 (M = 1, 2, 3, 4 or 8) that the decoder is asked for to
// give at least w x h from a picture of w0 x h0: the smallest that does.
inline unsigned int jpeg_scale_eighths(unsigned int w0, unsigned int h0, unsigned int w, unsigned int h)
{
    for (unsigned int m : {1u, 2u, 3u, 4u})
        if (jpeg_scaled(w0, m) >= w && jpeg_scaled(h0, m) >= h)
            return m;
    return 8;
}
