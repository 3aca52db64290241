// generate_texture: draws two periods and two colour ramps, then colours each
// texel from two periodic noise fields (the first sweeps along a ramp through
// a cosine, the sign of the second picks the ramp and darkens its zero
// crossings). The bytes are exactly those of the plain per-texel formulas,
// made cheaper: the noise keeps periodic_noise_2d's float operations but does
// what depends only on the row, the column or the lattice cell once
// (field_row), and the cosine is a short series checked against rounding
// (sweep_row). Start at generate_texture at the bottom.

#include "effects/texwarp/generator.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "effects/texwarp/noise.h"
#include "util/colour/colour.h"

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

static void build_column_field(ColumnField& field, unsigned int W, int period, float offset)
{
    field.f0.resize(W);
    field.f1.resize(W);
    field.fade.resize(W);
    field.runs.clear();
    for (unsigned int i = 0; i < W; i++) {
        NoiseAxis a = periodic_axis(float(i * period) / float(W) + offset, period);
        field.f0[i] = a.f0;
        field.f1[i] = a.f1;
        field.fade[i] = a.fade;
        int h0 = noise_permutation[a.i0], h1 = noise_permutation[a.i1];
        if (field.runs.empty() || field.runs.back().h0 != h0 || field.runs.back().h1 != h1)
            field.runs.push_back(ColumnRun{i, i, h0, h1});
        field.runs.back().end = i + 1;
    }
}

// gradient_dot_2d(h, x, y) is (±u) + (±2v) with (u, v) = (x, y) or (y, x):
// the same sum as gx·x + gy·y with gx, gy in ±1, ±2, where both products
// are exact and the two terms are added just the same (addition commutes).
struct Gradient {
    float gx, gy;
};

static inline Gradient gradient_of(int h)
{
    int k = h & 7;
    float su = (k & 1) ? -1.0f : 1.0f, sv = (k & 2) ? -2.0f : 2.0f;
    return k < 4 ? Gradient{su, sv} : Gradient{sv, su};
}

// Columns begin..end-1 of one row of a field: periodic_noise_2d at every
// column, the corner terms that depend only on the row and the cell (gx·x)
// taken out of the loop.
static void field_row(const NoiseAxis& row, const ColumnField& column, unsigned int begin,
                      unsigned int end, float* out)
{
    const unsigned char* p = noise_permutation;
    const float* f0 = column.f0.data();
    const float* f1 = column.f1.data();
    const float* fade = column.fade.data();
    for (const ColumnRun& run : column.runs) {
        if (run.end <= begin)
            continue;
        if (run.begin >= end)
            break;
        Gradient g00 = gradient_of(p[row.i0 + run.h0]), g01 = gradient_of(p[row.i0 + run.h1]);
        Gradient g10 = gradient_of(p[row.i1 + run.h0]), g11 = gradient_of(p[row.i1 + run.h1]);
        float a00 = g00.gx * row.f0, a01 = g01.gx * row.f0;
        float a10 = g10.gx * row.f1, a11 = g11.gx * row.f1;
        const unsigned int first = run.begin > begin ? run.begin : begin;
        const unsigned int last = run.end < end ? run.end : end;
        for (unsigned int i = first; i < last; i++) {
            float c00 = a00 + g00.gy * f0[i];
            float c01 = a01 + g01.gy * f1[i];
            float c10 = a10 + g10.gy * f0[i];
            float c11 = a11 + g11.gy * f1[i];
            float e0 = c00 + fade[i] * (c01 - c00);
            float e1 = c10 + fade[i] * (c11 - c10);
            out[i] = 0.507f * (e0 + row.fade * (e1 - e0));
        }
    }
}

static inline unsigned char colour_byte(float c)
{
    return (unsigned char)int(255.0f * c);  // truncation toward zero; c is within 0..1
}

// The colour of a texel once its sweep t is known. Both ramps are tweened
// and one result kept, which the compiler turns into selects instead of
// branches that the ramp seams would keep mispredicting.
static inline void colour_from_sweep(float t, float f2, float cap_scale, const ColourRamp& a,
                                     const ColourRamp& b, unsigned char* rgba)
{
    float ha, sa, va, hb, sb, vb;
    hsv_tween(a.h0, a.s0, a.v0, a.h1, a.s1, a.v1, t, a.backwards, ha, sa, va);
    hsv_tween(b.h0, b.s0, b.v0, b.h1, b.s1, b.v1, t, b.backwards, hb, sb, vb);
    const bool ramp_a = f2 < 0.0f;
    float h = ramp_a ? ha : hb, s = ramp_a ? sa : sb, v = ramp_a ? va : vb;
    float cap = std::fabs(f2) * cap_scale + 0.1f;
    v = cap < v ? cap : v;
    float r, g, bl;
    hsv_to_rgb(h, s, v, r, g, bl);
    rgba[0] = colour_byte(r);
    rgba[1] = colour_byte(g);
    rgba[2] = colour_byte(bl);
    rgba[3] = 255;
}

// The sweep as the formulas give it: the library's cosine in double precision.
static inline float plain_sweep(float f1)
{
    return float((std::cos(2.0 * M_PI * f1) + 1.0) * 0.5);
}

void texel_colour(float f1, float f2, int L, const ColourRamp& a, const ColourRamp& b,
                  unsigned char* rgba)
{
    colour_from_sweep(plain_sweep(f1), f2, float(L), a, b, rgba);
}

// The sweeps of one row, bit for bit those of plain_sweep, without calling
// the library's cosine for almost all of them: cos(x) for |x| <= 5 is taken
// from its Taylor series after reducing |x| by 0, pi or 2 pi to |r| <= pi/2
// (each subtraction exact), within 5e-15 of the true value, as the
// library's cosine is within 1e-16. So where every value within 1e-14 of
// the estimate rounds to the same float, so does the library's result; the
// few texels where that fails (about 1 in 2000) are marked unsure and get
// the library's cosine. No branches, so the loop runs on vector registers.
static void sweep_row(const float* f1, float* swept, unsigned char* unsure, unsigned int n)
{
    const double pi_hi = 3.141592653589793116;    // pi rounded to double
    const double pi_lo = 1.2246467991473532e-16;  // pi - pi_hi
    const double margin = 1e-14;
    for (unsigned int i = 0; i < n; i++) {
        const double x = 2.0 * M_PI * f1[i];
        const double y = std::fabs(x);
        const double r_far = (y - 2.0 * pi_hi) - 2.0 * pi_lo, r_mid = (y - pi_hi) - pi_lo;
        const bool far = y > 1.5 * pi_hi, mid = (y > 0.5 * pi_hi) & !far;
        const double r = far ? r_far : mid ? r_mid : y;
        // 1 - r^2/2! + r^4/4! - ... - r^18/18!, within 3.4e-15 (the first
        // term left out) at |r| <= pi/2; in Estrin's order, so that the
        // products do not wait for one another.
        const double z = r * r, z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
        const double p01 = 1.0 + (-1.0 / 2.0) * z, p23 = 1.0 / 24.0 + (-1.0 / 720.0) * z;
        const double p45 = 1.0 / 40320.0 + (-1.0 / 3628800.0) * z;
        const double p67 = 1.0 / 479001600.0 + (-1.0 / 87178291200.0) * z;
        const double p89 = 1.0 / 20922789888000.0 + (-1.0 / 6402373705728000.0) * z;
        const double c = (p01 + p23 * z2) + (p45 + p67 * z2) * z4 + p89 * z8;
        const double t = ((mid ? -c : c) + 1.0) * 0.5;
        const float tf = float(t);
        const bool sure = (float(t - margin) == tf) & (float(t + margin) == tf) & (y <= 5.0);
        swept[i] = tf;
        unsure[i] = !sure;
    }
    unsigned char* const end = unsure + n;
    for (unsigned char* u = unsure; (u = static_cast<unsigned char*>(std::memchr(u, 1, end - u))); u++)
        swept[u - unsure] = plain_sweep(f1[u - unsure]);
}

// False when a stop was asked for before the last row: the texture is then
// unfinished and the producer thread ends without waiting for the rest.
static bool fill_rows(TextureProducer* producer, int K, int L, float ax, float ay, float bx,
                      float by, const ColourRamp& a, const ColourRamp& b)
{
    const unsigned int W = producer->gen_width, H = producer->gen_height;
    GeneratorRows& rows = producer->generator_rows;
    build_column_field(rows.column_fields[0], W, K, ay);
    build_column_field(rows.column_fields[1], W, L, by);
    for (std::vector<float>& row : rows.row_fields)
        if (row.size() < W)
            row.resize(W);
    if (rows.row_unsure.size() < W)
        rows.row_unsure.resize(W);
    float* first = rows.row_fields[0].data();
    float* second = rows.row_fields[1].data();
    float* swept = rows.row_fields[2].data();
    unsigned char* unsure = rows.row_unsure.data();
    const float cap_scale = float(L);

    // Row by row, and along the row in pieces that keep their working data
    // in the first-level cache, in passes over the piece, so that each pass
    // is a tight loop.
    const unsigned int piece = 512;  // columns
    unsigned char* out = producer->next.pixels;
    for (unsigned int j = 0; j < H; j++) {
        if (producer->stop_requested.load(std::memory_order_relaxed))
            return false;
        const NoiseAxis first_row = periodic_axis(float(j * K) / float(H) + ax, K);
        const NoiseAxis second_row = periodic_axis(float(j * L) / float(H) + bx, L);
        for (unsigned int begin = 0; begin < W; begin += piece) {
            const unsigned int end = W - begin < piece ? W : begin + piece;
            field_row(first_row, rows.column_fields[0], begin, end, first);
            field_row(second_row, rows.column_fields[1], begin, end, second);
            sweep_row(first + begin, swept + begin, unsure + begin, end - begin);
            for (unsigned int i = begin; i < end; i++, out += 4)
                colour_from_sweep(swept[i], second[i], cap_scale, a, b, out);
        }
    }
    return true;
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

    if (fill_rows(producer, K, L, ax, ay, bx, by, a, b))
        producer->next_ready = true;
}
