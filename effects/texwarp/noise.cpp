// The noise module: the permutation table and the eight noise functions. Each
// function finds the lattice cell, hashes its corners through the table, dots
// the corner gradients with the offsets and blends them with the fade curve,
// last axis first. Start with periodic_noise_2d, the one the textures use.

#include "effects/texwarp/noise.h"

// The permutation, written out twice.
#define NOISE_PERMUTATION_256 \
    151, 160, 137,  91,  90,  15, 131,  13, 201,  95,  96,  53, 194, 233,   7, 225, \
    140,  36, 103,  30,  69, 142,   8,  99,  37, 240,  21,  10,  23, 190,   6, 148, \
    247, 120, 234,  75,   0,  26, 197,  62,  94, 252, 219, 203, 117,  35,  11,  32, \
     57, 177,  33,  88, 237, 149,  56,  87, 174,  20, 125, 136, 171, 168,  68, 175, \
     74, 165,  71, 134, 139,  48,  27, 166,  77, 146, 158, 231,  83, 111, 229, 122, \
     60, 211, 133, 230, 220, 105,  92,  41,  55,  46, 245,  40, 244, 102, 143,  54, \
     65,  25,  63, 161,   1, 216,  80,  73, 209,  76, 132, 187, 208,  89,  18, 169, \
    200, 196, 135, 130, 116, 188, 159,  86, 164, 100, 109, 198, 173, 186,   3,  64, \
     52, 217, 226, 250, 124, 123,   5, 202,  38, 147, 118, 126, 255,  82,  85, 212, \
    207, 206,  59, 227,  47,  16,  58,  17, 182, 189,  28,  42, 223, 183, 170, 213, \
    119, 248, 152,   2,  44, 154, 163,  70, 221, 153, 101, 155, 167,  43, 172,   9, \
    129,  22,  39, 253,  19,  98, 108, 110,  79, 113, 224, 232, 178, 185, 112, 104, \
    218, 246,  97, 228, 251,  34, 242, 193, 238, 210, 144,  12, 191, 179, 162, 241, \
     81,  51, 145, 235, 249,  14, 239, 107,  49, 192, 214,  31, 181, 199, 106, 157, \
    184,  84, 204, 176, 115, 121,  50,  45, 127,   4, 150, 254, 138, 236, 205,  93, \
    222, 114,  67,  29,  24,  72, 243, 141, 128, 195,  78,  66, 215,  61, 156, 180

// The second copy lets a lookup such as p[i + p[j]] run without a mask: with i at most 255 and a
// table byte at most 255, the sum reaches 510, still inside the 512 entries. Both halves must stay
// identical, or the hash of a corner would depend on which half the sum lands in.
const unsigned char noise_permutation[512] = {
    NOISE_PERMUTATION_256,
    NOISE_PERMUTATION_256,
};

// Splits a coordinate into what the noise functions need on one axis: both corner indices, the
// offsets from both corners and the blend weight. The indices wrap at 256, so the noise built on
// it repeats every 256 units.
static NoiseAxis plain_axis(float x)
{
    int i = lattice_floor(x);
    NoiseAxis a;
    a.f0 = x - float(i);
    a.f1 = a.f0 - 1.0f;
    // The mask comes after the addition, so cell 255 gets upper corner 0, the same corner that
    // cell 256 has as its lower one, and the field has no seam there. It also handles negative
    // cells: i = -1 gives i0 = 255 and i1 = 0.
    a.i1 = (i + 1) & 255;
    a.i0 = i & 255;
    a.fade = fade_curve(a.f0);
    return a;
}

// Expects both indices in 0..255, as do the versions with more axes; the plain and periodic entry
// points differ only in how they build the axis.
static float noise_1d(const NoiseAxis& x)
{
    const unsigned char* p = noise_permutation;
    float c0 = gradient_dot_1d(p[x.i0], x.f0);
    float c1 = gradient_dot_1d(p[x.i1], x.f1);
    return 0.188f * noise_lerp(x.fade, c0, c1);
}

static float noise_2d(const NoiseAxis& x, const NoiseAxis& y)
{
    const unsigned char* p = noise_permutation;
    // The last axis is hashed first and its byte offsets the next index. The nesting order is part
    // of the pattern: swapping x and y here would give a different field.
    float c00 = gradient_dot_2d(p[x.i0 + p[y.i0]], x.f0, y.f0);
    float c01 = gradient_dot_2d(p[x.i0 + p[y.i1]], x.f0, y.f1);
    float c10 = gradient_dot_2d(p[x.i1 + p[y.i0]], x.f1, y.f0);
    float c11 = gradient_dot_2d(p[x.i1 + p[y.i1]], x.f1, y.f1);
    float e0 = noise_lerp(y.fade, c00, c01);
    float e1 = noise_lerp(y.fade, c10, c11);
    return 0.507f * noise_lerp(x.fade, e0, e1);
}

// Corner c has bit 2 for x's upper corner, bit 1 for y's, bit 0 for z's, so
// neighbours along the last axis sit next to each other and the blend runs
// z, then y, then x.
static float noise_3d(const NoiseAxis& x, const NoiseAxis& y, const NoiseAxis& z)
{
    const unsigned char* p = noise_permutation;
    float c[8];
    // For example n = 5 (binary 101) takes x's upper, y's lower and z's upper corner, and each
    // offset must be picked by the same bit as its index.
    for (int n = 0; n < 8; n++) {
        int i = (n & 4) ? x.i1 : x.i0, j = (n & 2) ? y.i1 : y.i0, k = (n & 1) ? z.i1 : z.i0;
        c[n] = gradient_dot_3d(p[i + p[j + p[k]]], (n & 4) ? x.f1 : x.f0, (n & 2) ? y.f1 : y.f0,
                               (n & 1) ? z.f1 : z.f0);
    }
    // Blending in place works because step n writes c[n] and reads c[2n] and c[2n + 1], which no
    // earlier step has overwritten. The count must rise for this to hold.
    for (int n = 0; n < 4; n++)
        c[n] = noise_lerp(z.fade, c[2 * n], c[2 * n + 1]);
    for (int n = 0; n < 2; n++)
        c[n] = noise_lerp(y.fade, c[2 * n], c[2 * n + 1]);
    return 0.936f * noise_lerp(x.fade, c[0], c[1]);
}

// As noise_3d with bit 3 for x and w as the last axis.
static float noise_4d(const NoiseAxis& x, const NoiseAxis& y, const NoiseAxis& z,
                      const NoiseAxis& w)
{
    const unsigned char* p = noise_permutation;
    float c[16];
    // Here n = 10 (binary 1010) means upper x, lower y, upper z and lower w.
    for (int n = 0; n < 16; n++) {
        int i = (n & 8) ? x.i1 : x.i0, j = (n & 4) ? y.i1 : y.i0;
        int k = (n & 2) ? z.i1 : z.i0, l = (n & 1) ? w.i1 : w.i0;
        c[n] = gradient_dot_4d(p[i + p[j + p[k + p[l]]]], (n & 8) ? x.f1 : x.f0,
                               (n & 4) ? y.f1 : y.f0, (n & 2) ? z.f1 : z.f0,
                               (n & 1) ? w.f1 : w.f0);
    }
    // Each pass halves the values, 16 to 8 to 4 to 2, and removes the axis held in the lowest
    // remaining bit, hence the order w, z, y, x.
    for (int n = 0; n < 8; n++)
        c[n] = noise_lerp(w.fade, c[2 * n], c[2 * n + 1]);
    for (int n = 0; n < 4; n++)
        c[n] = noise_lerp(z.fade, c[2 * n], c[2 * n + 1]);
    for (int n = 0; n < 2; n++)
        c[n] = noise_lerp(y.fade, c[2 * n], c[2 * n + 1]);
    return 0.87f * noise_lerp(x.fade, c[0], c[1]);
}

float gradient_noise_1d(float x)
{
    return noise_1d(plain_axis(x));
}

float gradient_noise_2d(float x, float y)
{
    return noise_2d(plain_axis(x), plain_axis(y));
}

float gradient_noise_3d(float x, float y, float z)
{
    return noise_3d(plain_axis(x), plain_axis(y), plain_axis(z));
}

float gradient_noise_4d(float x, float y, float z, float w)
{
    return noise_4d(plain_axis(x), plain_axis(y), plain_axis(z), plain_axis(w));
}

float periodic_noise_1d(float x, int px)
{
    return noise_1d(periodic_axis(x, px));
}

// Each axis gets its own period, so the tile need not be square.
float periodic_noise_2d(float x, float y, int px, int py)
{
    return noise_2d(periodic_axis(x, px), periodic_axis(y, py));
}

float periodic_noise_3d(float x, float y, float z, int px, int py, int pz)
{
    return noise_3d(periodic_axis(x, px), periodic_axis(y, py), periodic_axis(z, pz));
}

float periodic_noise_4d(float x, float y, float z, float w, int px, int py, int pz, int pw)
{
    return noise_4d(periodic_axis(x, px), periodic_axis(y, py), periodic_axis(z, pz),
                    periodic_axis(w, pw));
}
