// The cell rasteriser: Hermite edge curves per block, a fixed-point row cubic
// per row, and the texels of each row stepped by forward differences, four
// lanes at a time (exactly the 32-bit wrapping values of the row cubic's
// Horner form, with additions only). Start at rasterise_cell().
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
static int32_t truncate_wrapped(float x)
{
    if (!(std::fabs(x) < 9.0e18f))
        return 0;  // unreachable for finite grids; keeps the conversion defined
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(x)));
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
    coeffs[0] = truncate_wrapped(a[0]);
    coeffs[1] = truncate_wrapped(a[1]);
    if (hermite_divisor(length) != 0.0f) {
        coeffs[2] = truncate_wrapped(a[2]);
        coeffs[3] = truncate_wrapped(a[3]);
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
typedef uint32_t Lanes __attribute__((vector_size(16)));
constexpr int lane_count = 4;
constexpr int row_start = 3 * lane_count;  // texels stepped one by one to start the lanes

// One row: texel k gets the row cubics' values at k (wrapping 32-bit
// arithmetic); the stored bits of each are bits 10..25.
static void fill_row(const uint32_t cu[4], const uint32_t cv[4], int width, UvTexel* row)
{
    // Unit-step forward differences: p(k + 1) = p(k) + d1, d1 += d2, d2 += d3,
    // with p(0) = a0, d1 = a1 + a2 + a3, d2 = 2 a2 + 6 a3, d3 = 6 a3.
    uint32_t pu = cu[0], d1u = cu[1] + cu[2] + cu[3], d2u = 2 * cu[2] + 6 * cu[3];
    uint32_t pv = cv[0], d1v = cv[1] + cv[2] + cv[3], d2v = 2 * cv[2] + 6 * cv[3];
    const uint32_t d3u = 6 * cu[3], d3v = 6 * cv[3];
    if (width < 2 * row_start) {
        for (int k = 0; k < width; ++k) {
            const uint32_t word = texel_word(pu, pv);
            std::memcpy(row + k, &word, sizeof word);
            pu += d1u, d1u += d2u, d2u += d3u;
            pv += d1v, d1v += d2v, d2v += d3v;
        }
        return;
    }

    // The first twelve values one by one, in registers; from them each lane's
    // step-4 differences D1 = p(j + 4) - p(j), D2 = p(j + 8) - 2 p(j + 4) + p(j)
    // and D3 = 384 a3.
    Lanes p0u, p1u, p2u, p0v, p1v, p2v;
    for (int k = 0; k < row_start; ++k) {
        Lanes& lane_u = k < 4 ? p0u : k < 8 ? p1u : p2u;
        Lanes& lane_v = k < 4 ? p0v : k < 8 ? p1v : p2v;
        lane_u[k & 3] = pu, lane_v[k & 3] = pv;
        pu += d1u, d1u += d2u, d2u += d3u;
        pv += d1v, d1v += d2v, d2v += d3v;
    }
    Lanes qu = p0u, e1u = p1u - p0u, e2u = p2u - 2 * p1u + p0u;
    Lanes qv = p0v, e1v = p1v - p0v, e2v = p2v - 2 * p1v + p0v;
    const uint32_t e3u = 64 * d3u, e3v = 64 * d3v;
    int k = 0;
    for (; k + lane_count <= width; k += lane_count) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        const Lanes word = ((qu >> 10) & 0xFFFFu) | ((qv << 6) & 0xFFFF0000u);
#else
        const Lanes word = ((qu << 6) & 0xFFFF0000u) | ((qv >> 10) & 0xFFFFu);
#endif
        std::memcpy(row + k, &word, sizeof word);
        qu += e1u, e1u += e2u, e2u += e3u;
        qv += e1v, e1v += e2v, e2v += e3v;
    }
    for (; k < width; ++k) {
        const uint32_t word = texel_word(horner_wrapped(cu, k), horner_wrapped(cv, k));
        std::memcpy(row + k, &word, sizeof word);
    }
}

// The eight edge cubics of a block side by side, so that one row's eight
// Horner evaluations are one evaluation of eight lanes (each lane rounds as
// the scalar form would).
typedef float EdgeLanes __attribute__((vector_size(32)));
enum Edge { left_u, left_us, left_v, left_vs, right_u, right_us, right_v, right_vs };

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
    hermite_coeffs(c00.u + off_u, c01.u + off_u, c00.du_dy, c01.du_dy, h, edge[left_u]);
    hermite_coeffs(c00.du_dx, c01.du_dx, c00.d2u_dxdy, c01.d2u_dxdy, h, edge[left_us]);
    hermite_coeffs(c00.v + off_v, c01.v + off_v, c00.dv_dy, c01.dv_dy, h, edge[left_v]);
    hermite_coeffs(c00.dv_dx, c01.dv_dx, c00.d2v_dxdy, c01.d2v_dxdy, h, edge[left_vs]);
    hermite_coeffs(c10.u + off_u, c11.u + off_u, c10.du_dy, c11.du_dy, h, edge[right_u]);
    hermite_coeffs(c10.du_dx, c11.du_dx, c10.d2u_dxdy, c11.d2u_dxdy, h, edge[right_us]);
    hermite_coeffs(c10.v + off_v, c11.v + off_v, c10.dv_dy, c11.dv_dy, h, edge[right_v]);
    hermite_coeffs(c10.dv_dx, c11.dv_dx, c10.d2v_dxdy, c11.d2v_dxdy, h, edge[right_vs]);
    EdgeLanes a0, a1, a2, a3;
    for (int e = 0; e < 8; ++e) {
        a0[e] = edge[e][0];
        a1[e] = edge[e][1];
        a2[e] = edge[e][2];
        a3[e] = edge[e][3];
    }

    const float w = static_cast<float>(width);
    for (int r = 0; r < height; ++r) {
        const float t = static_cast<float>(r);
        const EdgeLanes at = ((a3 * t + a2) * t + a1) * t + a0;
        int32_t cu[4] = {0, 0, 0, 0}, cv[4] = {0, 0, 0, 0};
        solve_hermite_fixed(at[left_u], at[right_u], at[left_us], at[right_us], w, cu);
        solve_hermite_fixed(at[left_v], at[right_v], at[left_vs], at[right_vs], w, cv);
        uint32_t ucu[4], ucv[4];
        for (int i = 0; i < 4; ++i) {
            ucu[i] = static_cast<uint32_t>(cu[i]);
            ucv[i] = static_cast<uint32_t>(cv[i]);
        }
        fill_row(ucu, ucv, width, first + static_cast<long>(r) * stride);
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
