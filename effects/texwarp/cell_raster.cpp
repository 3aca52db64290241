// The cell rasteriser: Hermite edge curves per block, a fixed-point row cubic
// per row, and the texels of each row stepped by forward differences (exactly
// the 32-bit wrapping values of the row cubic's Horner form, with additions
// only), four rows at a time in vector lanes. Start at rasterise_cell().
#include "effects/texwarp/cell_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

static const float fixed_one = 67108864.0f;  // 2^26: one repeat in warp-grid fixed point

// -L^4, formed as L^3 * 2L - L^2 * 3L^2; zero means no cubic terms.
static float hermite_divisor(float l)
{
    const float l2 = l * l, l3 = l2 * l;
    return l3 * 2.0f * l - l2 * 3.0f * l2;
}

static inline void solve_hermite(float p0, float p1, float s0, float s1, float length, float coeffs[4])
{
    const float l = length, l2 = l * l, l3 = l2 * l;
    const float m = p1 - p0 - l * s0;
    const float divisor = hermite_divisor(l);
    coeffs[0] = p0;
    coeffs[1] = s0;
    if (divisor != 0.0f) {
        coeffs[2] = ((s1 - s0) * l3 - 3.0f * l2 * m) / divisor;
        coeffs[3] = (m - l2 * coeffs[2]) / l3;
    }
}

// Truncation toward zero kept to its low 32 bits: the texels depend only on
// the coefficients modulo 2^32, and a plain conversion of a float beyond the
// int32 range is undefined.
static inline uint32_t truncate_wrapped(float x)
{
    if (!(std::fabs(x) < 9.0e18f))
        return 0;  // unreachable for finite grids; keeps the conversion defined
    return static_cast<uint32_t>(static_cast<int64_t>(x));
}

void hermite_coeffs(float p0, float p1, float s0, float s1, float length, float coeffs[4])
{
    solve_hermite(p0, p1, s0, s1, length, coeffs);
}

static inline void solve_hermite_fixed(float p0, float p1, float s0, float s1, float length,
                                       int32_t coeffs[4])
{
    float a[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    solve_hermite(p0, p1, s0, s1, length, a);
    coeffs[0] = static_cast<int32_t>(truncate_wrapped(a[0]));
    coeffs[1] = static_cast<int32_t>(truncate_wrapped(a[1]));
    if (hermite_divisor(length) != 0.0f) {
        coeffs[2] = static_cast<int32_t>(truncate_wrapped(a[2]));
        coeffs[3] = static_cast<int32_t>(truncate_wrapped(a[3]));
    }
}

void hermite_coeffs_fixed(float p0, float p1, float s0, float s1, float length, int32_t coeffs[4])
{
    solve_hermite_fixed(p0, p1, s0, s1, length, coeffs);
}

// Whole repeats that lift the block's values above zero when a corner is negative.
static float repeat_offset(float a, float b, float c, float d)
{
    const float lowest = std::min(std::min(a, b), std::min(c, d));
    if (lowest >= 0.0f)
        return 0.0f;
    return (2.0f - std::trunc(lowest / fixed_one)) * fixed_one;
}

static uint32_t horner_wrapped(const uint32_t a[4], uint32_t k)
{
    return ((a[3] * k + a[2]) * k + a[1]) * k + a[0];
}

// Texel bits from the two 32-bit row values: bits 10..25 of each, u in the
// UvTexel's first two bytes.
static uint32_t texel_word(uint32_t u, uint32_t v)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return ((u >> 10) & 0xFFFFu) | ((v << 6) & 0xFFFF0000u);
#else
    return ((u << 6) & 0xFFFF0000u) | ((v >> 10) & 0xFFFFu);
#endif
}

// Four texels at a time: lane j steps through texels j, j + 4, j + 8, ...
// (or, for four rows at once, lane i holds row i).
typedef uint32_t Lanes __attribute__((vector_size(16)));
typedef int32_t SignedLanes __attribute__((vector_size(16)));
constexpr int lane_count = 4;

// texel_word() for four lanes.
static inline Lanes texel_lanes(Lanes u, Lanes v)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return ((u >> 10) & 0xFFFFu) | ((v << 6) & 0xFFFF0000u);
#else
    return ((u << 6) & 0xFFFF0000u) | ((v >> 10) & 0xFFFFu);
#endif
}

// The same from values scaled by 64 (bits 10..25 moved up to 16..31), which
// saves two operations: the forward differences scale along exactly.
static inline Lanes texel_lanes_scaled(Lanes u64, Lanes v64)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return (u64 >> 16) | (v64 & 0xFFFF0000u);
#else
    return (u64 & 0xFFFF0000u) | (v64 >> 16);
#endif
}

// The step-4 forward differences of a cubic a0 + a1 k + a2 k^2 + a3 k^3 in
// lane j = 0..3 (exact identities over the integers, so exact modulo 2^32):
// value p(j), D1 = p(j + 4) - p(j), D2 = p(j + 8) - 2 p(j + 4) + p(j); the
// third difference is 384 a3 in every lane.
struct LaneSteps {
    Lanes value, d1, d2;
};

static inline void start_lanes(const uint32_t a[4], LaneSteps* s)
{
    const uint32_t a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    s->value = Lanes{a0, a0 + a1 + a2 + a3, a0 + 2 * a1 + 4 * a2 + 8 * a3, a0 + 3 * a1 + 9 * a2 + 27 * a3};
    const uint32_t b = 4 * a1;
    s->d1 = Lanes{b + 16 * a2 + 64 * a3, b + 24 * a2 + 124 * a3, b + 32 * a2 + 208 * a3, b + 40 * a2 + 316 * a3};
    const uint32_t c = 32 * a2;
    s->d2 = Lanes{c + 384 * a3, c + 480 * a3, c + 576 * a3, c + 672 * a3};
}

// One row: texel k gets the row cubics' values at k (wrapping 32-bit
// arithmetic); the stored bits of each are bits 10..25.
static void fill_row(const uint32_t cu[4], const uint32_t cv[4], int width, UvTexel* row)
{
    LaneSteps u, v;
    start_lanes(cu, &u);
    start_lanes(cv, &v);
    const uint32_t d3u = 384 * cu[3], d3v = 384 * cv[3];
    int k = 0;
    for (; k + lane_count <= width; k += lane_count) {
        const Lanes word = texel_lanes(u.value, v.value);
        std::memcpy(row + k, &word, sizeof word);
        u.value += u.d1, u.d1 += u.d2, u.d2 += d3u;
        v.value += v.d1, v.d1 += v.d2, v.d2 += d3v;
    }
    for (; k < width; ++k) {
        const uint32_t word = texel_word(horner_wrapped(cu, k), horner_wrapped(cv, k));
        std::memcpy(row + k, &word, sizeof word);
    }
}

// Four values side by side: u and v and the x slopes of u and v of one row,
// or one value of four rows. A lane-wise operation on these rounds each lane
// as the scalar form would.
typedef float Quad __attribute__((vector_size(16)));

// True when every lane converts to 32 bits without leaving the int32 range.
static inline SignedLanes within_int32(Quad x)
{
    return (x < 2147483648.0f) & (x > -2147483648.0f);
}

// The row cubics of four rows (lane i = row i), solved and truncated as
// hermite_coeffs_fixed() does it; the divisor is not zero.
static inline void solve_four_rows(Quad p0, Quad p1, Quad s0, Quad s1, float l, float divisor,
                                   Quad coeffs[4])
{
    const float l2 = l * l, l3 = l2 * l;
    const Quad m = p1 - p0 - l * s0;
    coeffs[0] = p0;
    coeffs[1] = s0;
    coeffs[2] = ((s1 - s0) * l3 - 3.0f * l2 * m) / divisor;
    coeffs[3] = (m - l2 * coeffs[2]) / l3;
}

// Truncation toward zero of the two row cubics' coefficients, as
// truncate_wrapped() does it (one range test for all of them).
static inline void truncate_four_rows(const Quad fu[4], const Quad fv[4], Lanes cu[4], Lanes cv[4])
{
    SignedLanes ok = within_int32(fu[0]);
    for (int i = 0; i < 4; ++i)
        ok &= within_int32(fu[i]) & within_int32(fv[i]);
    if (ok[0] & ok[1] & ok[2] & ok[3]) {
        for (int i = 0; i < 4; ++i) {
            cu[i] = reinterpret_cast<Lanes>(__builtin_convertvector(fu[i], SignedLanes));
            cv[i] = reinterpret_cast<Lanes>(__builtin_convertvector(fv[i], SignedLanes));
        }
        return;
    }
    for (int i = 0; i < 4; ++i)
        for (int lane = 0; lane < 4; ++lane) {
            cu[i][lane] = truncate_wrapped(fu[i][lane]);
            cv[i][lane] = truncate_wrapped(fv[i][lane]);
        }
}

// Rows r..r + 3 of a block at once: edge cubics and solves lane-wise over
// the rows, then unit-step forward differences per row lane, four texels a
// step, transposed into the rows' memory order.
static void fill_four_rows(const Quad edge[8][4], int r, int width, float divisor, UvTexel* first,
                           int stride)
{
    const Quad t = {float(r), float(r + 1), float(r + 2), float(r + 3)};
    Quad at[8];
    for (int e = 0; e < 8; ++e)
        at[e] = ((edge[e][3] * t + edge[e][2]) * t + edge[e][1]) * t + edge[e][0];
    Quad fu[4], fv[4];
    const float l = static_cast<float>(width);
    solve_four_rows(at[0], at[4], at[2], at[6], l, divisor, fu);
    solve_four_rows(at[1], at[5], at[3], at[7], l, divisor, fv);
    Lanes cu[4], cv[4];
    truncate_four_rows(fu, fv, cu, cv);

    // Unit-step forward differences of 64 times each row cubic.
    Lanes pu = cu[0] << 6, d1u = (cu[1] + cu[2] + cu[3]) << 6, d2u = (2 * cu[2] + 6 * cu[3]) << 6;
    Lanes pv = cv[0] << 6, d1v = (cv[1] + cv[2] + cv[3]) << 6, d2v = (2 * cv[2] + 6 * cv[3]) << 6;
    const Lanes d3u = (6 * cu[3]) << 6, d3v = (6 * cv[3]) << 6;
    UvTexel* rows[4] = {first, first + stride, first + 2 * stride, first + 3 * stride};
    int k = 0;
    for (; k + lane_count <= width; k += lane_count) {
        Lanes w[4];  // w[s]: texel k + s of the four rows
        for (int s = 0; s < 4; ++s) {
            w[s] = texel_lanes_scaled(pu, pv);
            pu += d1u, d1u += d2u, d2u += d3u;
            pv += d1v, d1v += d2v, d2v += d3v;
        }
        const Lanes t0 = __builtin_shufflevector(w[0], w[1], 0, 4, 1, 5);
        const Lanes t1 = __builtin_shufflevector(w[2], w[3], 0, 4, 1, 5);
        const Lanes t2 = __builtin_shufflevector(w[0], w[1], 2, 6, 3, 7);
        const Lanes t3 = __builtin_shufflevector(w[2], w[3], 2, 6, 3, 7);
        const Lanes row[4] = {__builtin_shufflevector(t0, t1, 0, 1, 4, 5),
                              __builtin_shufflevector(t0, t1, 2, 3, 6, 7),
                              __builtin_shufflevector(t2, t3, 0, 1, 4, 5),
                              __builtin_shufflevector(t2, t3, 2, 3, 6, 7)};
        for (int i = 0; i < 4; ++i)
            std::memcpy(rows[i] + k, &row[i], sizeof row[i]);
    }
    for (int i = 0; i < 4 && k < width; ++i) {
        const uint32_t au[4] = {cu[0][i], cu[1][i], cu[2][i], cu[3][i]};
        const uint32_t av[4] = {cv[0][i], cv[1][i], cv[2][i], cv[3][i]};
        for (int j = k; j < width; ++j) {
            const uint32_t word = texel_word(horner_wrapped(au, j), horner_wrapped(av, j));
            std::memcpy(rows[i] + j, &word, sizeof word);
        }
    }
}

void rasterise_cell(const WarpCorner& c00, const WarpCorner& c10, const WarpCorner& c01,
                    const WarpCorner& c11, int width, int height, UvTexel* first, int stride)
{
    if (width <= 0 || height <= 0)
        return;
    const float off_u = repeat_offset(c00.u, c10.u, c01.u, c11.u);
    const float off_v = repeat_offset(c00.v, c10.v, c01.v, c11.v);

    // Down the left (x0) and right (x0 + 2) edges: value and x slope of u and v.
    float edge[8][4] = {};
    const float h = static_cast<float>(height);
    hermite_coeffs(c00.u + off_u, c01.u + off_u, c00.du_dy, c01.du_dy, h, edge[0]);
    hermite_coeffs(c00.v + off_v, c01.v + off_v, c00.dv_dy, c01.dv_dy, h, edge[1]);
    hermite_coeffs(c00.du_dx, c01.du_dx, c00.d2u_dxdy, c01.d2u_dxdy, h, edge[2]);
    hermite_coeffs(c00.dv_dx, c01.dv_dx, c00.d2v_dxdy, c01.d2v_dxdy, h, edge[3]);
    hermite_coeffs(c10.u + off_u, c11.u + off_u, c10.du_dy, c11.du_dy, h, edge[4]);
    hermite_coeffs(c10.v + off_v, c11.v + off_v, c10.dv_dy, c11.dv_dy, h, edge[5]);
    hermite_coeffs(c10.du_dx, c11.du_dx, c10.d2u_dxdy, c11.d2u_dxdy, h, edge[6]);
    hermite_coeffs(c10.dv_dx, c11.dv_dx, c10.d2v_dxdy, c11.d2v_dxdy, h, edge[7]);

    const float l = static_cast<float>(width), l2 = l * l, l3 = l2 * l;
    const float divisor = hermite_divisor(l);
    int r = 0;
    if (divisor != 0.0f && height >= 4) {
        Quad spread[8][4];  // each edge coefficient in all four lanes
        for (int e = 0; e < 8; ++e)
            for (int k = 0; k < 4; ++k)
                spread[e][k] = Quad{edge[e][k], edge[e][k], edge[e][k], edge[e][k]};
        for (; r + 4 <= height; r += 4)
            fill_four_rows(spread, r, width, divisor, first + static_cast<long>(r) * stride, stride);
    }

    // The rows left over, one at a time: u and v side by side in the lanes.
    Quad left[4], right[4];  // coefficient k of the left and right edge cubics
    for (int k = 0; k < 4; ++k) {
        left[k] = Quad{edge[0][k], edge[1][k], edge[2][k], edge[3][k]};
        right[k] = Quad{edge[4][k], edge[5][k], edge[6][k], edge[7][k]};
    }
    for (; r < height; ++r) {
        const float t = static_cast<float>(r);
        const Quad at_left = ((left[3] * t + left[2]) * t + left[1]) * t + left[0];
        const Quad at_right = ((right[3] * t + right[2]) * t + right[1]) * t + right[0];
        const Quad p0 = at_left, p1 = at_right;
        const Quad s0 = __builtin_shufflevector(at_left, at_left, 2, 3, 2, 3);
        const Quad s1 = __builtin_shufflevector(at_right, at_right, 2, 3, 2, 3);
        const Quad m = p1 - p0 - l * s0;
        uint32_t cu[4] = {truncate_wrapped(p0[0]), truncate_wrapped(s0[0]), 0, 0};
        uint32_t cv[4] = {truncate_wrapped(p0[1]), truncate_wrapped(s0[1]), 0, 0};
        if (divisor != 0.0f) {
            const Quad a2 = ((s1 - s0) * l3 - 3.0f * l2 * m) / divisor;
            const Quad a3 = (m - l2 * a2) / l3;
            cu[2] = truncate_wrapped(a2[0]), cu[3] = truncate_wrapped(a3[0]);
            cv[2] = truncate_wrapped(a2[1]), cv[3] = truncate_wrapped(a3[1]);
        }
        fill_row(cu, cv, width, first + static_cast<long>(r) * stride);
    }
}

void rasterise_warp_grid(UvTexel* uv_map)
{
    const unsigned int n = eff_cells + 2;
    const unsigned int block = 2 * eff_cellres;
    for (unsigned int y0 = 0; y0 < eff_cells; y0 += 2) {
        for (unsigned int x0 = 0; x0 < eff_cells; x0 += 2) {
            const unsigned int column = x0 * eff_cellres, row = y0 * eff_cellres;
            const int w = static_cast<int>(std::min(block, uv_size - column));
            const int h = static_cast<int>(std::min(block, uv_size - row));
            rasterise_cell(warp_grid[x0 * n + y0], warp_grid[(x0 + 2) * n + y0],
                           warp_grid[x0 * n + y0 + 2], warp_grid[(x0 + 2) * n + y0 + 2], w, h,
                           uv_map + static_cast<long>(row) * uv_size + column,
                           static_cast<int>(uv_size));
        }
    }
}
