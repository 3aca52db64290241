// generate_texture: draws two periods and two colour ramps, then colours each
// texel from two periodic noise fields (the first sweeps along a ramp through
// a cosine, the sign of the second picks the ramp and darkens its zero
// crossings). The noise is the same float arithmetic as periodic_noise_2d, but
// everything that depends only on the row or only on the column is worked out
// once per row and once per column; see fill_rows.

#include "effects/texwarp/generator.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/texwarp/noise.h"
#include "util/colour/colour.h"

// One field's lattice cell along one texture axis: the two corner hash bytes
// (looked up once) for the column axis, the corner indices for the row axis,
// the offsets from both corners and the fade. The same values, in the same
// float operations, that periodic_noise_2d computes per call.
struct FieldAxis {
    int i0, i1;        // corner indices 0..255 (row axis) or their table bytes (column axis)
    float f0, f1;      // offset from the lower and the upper corner
    float fade;        // fade_curve(f0)
};

struct ColumnNoise {
    FieldAxis first;   // colour field, second coordinate
    FieldAxis second;  // ramp-choice field, second coordinate
};

// ---- module state (producer thread only) ----
static std::vector<ColumnNoise> column_noise;  // per-column part of both fields; grows, never shrinks

static std::int32_t draw(TextureProducer* producer)
{
    std::int32_t r;
    random_r(&producer->rng_state, &r);
    return r;
}

static float draw_unit(TextureProducer* producer)
{
    return float(draw(producer)) * (1.0f / 2147483648.0f);
}

static float draw_offset(TextureProducer* producer)
{
    return float(draw(producer)) / 8388607.0f;
}

// The end colour: drawn again until it lies within 1 of the start (the sum
// of the component distances, no hue wrap).
static void draw_ramp_end(TextureProducer* producer, ColourRamp& ramp)
{
    do {
        ramp.h1 = draw_unit(producer);
        ramp.s1 = draw_unit(producer);
        ramp.v1 = draw_unit(producer);
    } while (std::fabs(ramp.h1 - ramp.h0) + std::fabs(ramp.s1 - ramp.s0) +
                 std::fabs(ramp.v1 - ramp.v0) > 1.0f);
    ramp.backwards = ramp_backwards(ramp.h0, ramp.h1);
}

// Lattice cell of coordinate x in a field of the given period (the first two
// steps of periodic_noise_2d, and its fade).
static FieldAxis field_axis(float x, int period)
{
    int i = lattice_floor(x);
    FieldAxis a;
    a.f0 = x - float(i);
    a.f1 = a.f0 - 1.0f;
    a.i1 = ((i + 1) % period) & 255;
    a.i0 = (i % period) & 255;
    a.fade = fade_curve(a.f0);
    return a;
}

// periodic_noise_2d from its row part (corner indices) and its column part
// (corner table bytes): the four corners, blended along the column first.
static inline float field_value(const unsigned char* p, const FieldAxis& row,
                                const FieldAxis& column)
{
    float c00 = gradient_dot_2d(p[row.i0 + column.i0], row.f0, column.f0);
    float c01 = gradient_dot_2d(p[row.i0 + column.i1], row.f0, column.f1);
    float c10 = gradient_dot_2d(p[row.i1 + column.i0], row.f1, column.f0);
    float c11 = gradient_dot_2d(p[row.i1 + column.i1], row.f1, column.f1);
    float e0 = noise_lerp(column.fade, c00, c01);
    float e1 = noise_lerp(column.fade, c10, c11);
    return 0.507f * noise_lerp(row.fade, e0, e1);
}

static inline unsigned char colour_byte(float c)
{
    return (unsigned char)int(255.0f * c);  // truncation toward zero; c is within 0..1
}

void texel_colour(float f1, float f2, int L, const ColourRamp& a, const ColourRamp& b,
                  unsigned char* rgba)
{
    float t = float((std::cos(2.0 * M_PI * f1) + 1.0) * 0.5);
    const ColourRamp& ramp = f2 < 0.0f ? a : b;
    float h, s, v;
    hsv_tween(ramp.h0, ramp.s0, ramp.v0, ramp.h1, ramp.s1, ramp.v1, t, ramp.backwards, h, s, v);
    v = std::fmin(v, std::fabs(f2) * float(L) + 0.1f);
    float r, g, bl;
    hsv_to_rgb(h, s, v, r, g, bl);
    rgba[0] = colour_byte(r);
    rgba[1] = colour_byte(g);
    rgba[2] = colour_byte(bl);
    rgba[3] = 255;
}

static void fill_rows(TextureProducer* producer, int K, int L, float ax, float ay, float bx,
                      float by, const ColourRamp& a, const ColourRamp& b)
{
    const unsigned int W = producer->gen_width, H = producer->gen_height;
    const unsigned char* p = noise_permutation;

    if (column_noise.size() < W)
        column_noise.resize(W);
    for (unsigned int i = 0; i < W; i++) {
        ColumnNoise& c = column_noise[i];
        c.first = field_axis(float(i * K) / float(W) + ay, K);
        c.second = field_axis(float(i * L) / float(W) + by, L);
        c.first.i0 = p[c.first.i0];
        c.first.i1 = p[c.first.i1];
        c.second.i0 = p[c.second.i0];
        c.second.i1 = p[c.second.i1];
    }

    unsigned char* out = producer->next.pixels;
    for (unsigned int j = 0; j < H; j++) {
        const FieldAxis first_row = field_axis(float(j * K) / float(H) + ax, K);
        const FieldAxis second_row = field_axis(float(j * L) / float(H) + bx, L);
        for (unsigned int i = 0; i < W; i++, out += 4) {
            const ColumnNoise& c = column_noise[i];
            float f1 = field_value(p, first_row, c.first);
            float f2 = field_value(p, second_row, c.second);
            texel_colour(f1, f2, L, a, b, out);
        }
    }
}

void generate_texture(TextureProducer* producer)
{
    const int K = (draw(producer) & 7) + 1;  // period of the colour field, lattice units
    const int L = (draw(producer) & 7) + 1;  // period of the ramp-choice field
    producer->prepare_next_slot(producer->gen_width, producer->gen_height);

    const float ax = draw_offset(producer);
    const float ay = draw_offset(producer);
    const float bx = draw_offset(producer);
    const float by = draw_offset(producer);

    ColourRamp a, b;
    a.h0 = draw_unit(producer);
    a.s0 = draw_unit(producer);
    a.v0 = draw_unit(producer);
    b.h0 = draw_unit(producer);
    b.s0 = draw_unit(producer);
    b.v0 = draw_unit(producer);
    draw_ramp_end(producer, a);
    draw_ramp_end(producer, b);

    fill_rows(producer, K, L, ax, ay, bx, by, a, b);
    producer->next_ready = true;
}
