// Gradient noise with the quintic fade in one to four dimensions, each in a
// plain form (lattice repeating every 256 units) and a form with integer
// periods per axis. Pure functions, safe on any thread. The shared building
// blocks come first; the texture generator builds its fields from them
// (periodic_axis, the gradients) so that its bytes are periodic_noise_2d's.
#pragma once

// 512 bytes: a fixed permutation of 0..255, then the same 256 values again,
// so an index in 0..255 plus a table value needs no wrap.
extern const unsigned char noise_permutation[512];

// Lattice cell of x: trunc(x) for x > 0, trunc(x) - 1 otherwise (whole
// numbers <= 0 land one below their floor; the noise is continuous there).
inline int lattice_floor(float x)
{
    int i = int(x);
    return x > 0 ? i : i - 1;
}

// Quintic fade t^3 (t (6t - 15) + 10): zero first and second derivative at 0 and 1.
inline float fade_curve(float t)
{
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

inline float noise_lerp(float t, float a, float b)
{
    return a + t * (b - a);
}

// One axis of a lattice cell: the corner indices in 0..255, the offsets from
// the lower (f0) and upper (f1 = f0 - 1) corner, and the fade of f0.
struct NoiseAxis {
    int i0, i1;
    float f0, f1, fade;
};

// The cell of x on an axis that repeats every period units. The remainder
// truncates (takes the dividend's sign); & 255 keeps the low byte of the
// two's-complement result.
inline NoiseAxis periodic_axis(float x, int period)
{
    int i = lattice_floor(x);
    NoiseAxis a;
    a.f0 = x - float(i);
    a.f1 = a.f0 - 1.0f;
    a.i1 = ((i + 1) % period) & 255;
    a.i0 = (i % period) & 255;
    a.fade = fade_curve(a.f0);
    return a;
}

// Gradient functions: the dot product of the gradient picked by hash byte h
// with the offset from the lattice corner.
inline float gradient_dot_1d(int h, float x)
{
    float g = float(1 + (h & 7));
    return (h & 8) ? -g * x : g * x;
}

inline float gradient_dot_2d(int h, float x, float y)
{
    int k = h & 7;
    float u = k < 4 ? x : y;
    float v = k < 4 ? y : x;
    return ((k & 1) ? -u : u) + ((k & 2) ? -2.0f * v : 2.0f * v);
}

inline float gradient_dot_3d(int h, float x, float y, float z)
{
    int k = h & 15;
    float u = k < 8 ? x : y;
    float v = k < 4 ? y : (k == 12 || k == 14) ? x : z;
    return ((k & 1) ? -u : u) + ((k & 2) ? -v : v);
}

inline float gradient_dot_4d(int h, float x, float y, float z, float w)
{
    int k = h & 31;
    float u = k < 24 ? x : y;
    float v = k < 16 ? y : z;
    float s = k < 8 ? z : w;
    return ((k & 1) ? -u : u) + ((k & 2) ? -v : v) + ((k & 4) ? -s : s);
}

// Plain noise; results roughly in -1..1, exactly 0 at lattice points.
float gradient_noise_1d(float x);
float gradient_noise_2d(float x, float y);
float gradient_noise_3d(float x, float y, float z);
float gradient_noise_4d(float x, float y, float z, float w);

// Periodic noise: repeats every px (py, pz, pw) units along its axis for
// coordinates >= 0 (the period is applied with a truncating remainder, so
// negative coordinates do not continue the pattern). Periods must be > 0.
float periodic_noise_1d(float x, int px);
float periodic_noise_2d(float x, float y, int px, int py);
float periodic_noise_3d(float x, float y, float z, int px, int py, int pz);
float periodic_noise_4d(float x, float y, float z, float w, int px, int py, int pz, int pw);
