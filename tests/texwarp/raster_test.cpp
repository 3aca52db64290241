// The cell rasteriser: Hermite coefficients, constant, linear and bilinear
// blocks, the offset for negative corners, seamless neighbouring blocks, the
// stepped row values against the row cubic's Horner form, and the coverage of
// a whole frame's map (including windows too small for one block).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "effects/texwarp/cell_raster.h"
#include "effects/texwarp/options.h"
#include "effects/texwarp/warp_field.h"

namespace {

const float one = 67108864.0f;  // 2^26, one repeat in corner units
const UvTexel sentinel = {0xBEEF, 0xDEAD};

bool operator==(UvTexel a, UvTexel b)
{
    return a.u == b.u && a.v == b.v;
}

WarpCorner constant_corner(float u, float v)
{
    WarpCorner c = {};
    c.u = u;
    c.v = v;
    return c;
}

// 16-bit texel value of a 32-bit row value.
uint16_t texel_bits(int64_t value)
{
    return static_cast<uint16_t>(static_cast<uint32_t>(value) >> 10);
}

// Circular distance between two 16-bit coordinates.
int wrap_distance(uint16_t a, uint16_t b)
{
    int d = std::abs(int(a) - int(b));
    return std::min(d, 65536 - d);
}

TEST(HermiteCoeffs, MeetValuesAndSlopesAtBothEnds)
{
    struct Case {
        float p0, p1, s0, s1, length;
    };
    const Case cases[] = {
        {0, 1, 0, 0, 1},
        {33554432, 40000000, 1000, -2500, 32},
        {-5e6f, 7e7f, 123456, 654321, 512},
        {1e8f, 1e8f, -3e4f, 3e4f, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        float a[4] = {};
        hermite_coeffs(c.p0, c.p1, c.s0, c.s1, c.length, a);
        const double l = c.length;
        const double end = a[0] + a[1] * l + a[2] * l * l + a[3] * l * l * l;
        const double end_slope = a[1] + 2 * a[2] * l + 3 * a[3] * l * l;
        EXPECT_EQ(a[0], c.p0);
        EXPECT_EQ(a[1], c.s0);
        EXPECT_NEAR(end, c.p1, 1e-5 * (std::fabs(c.p1) + std::fabs(c.p0)) + 1e-5);
        EXPECT_NEAR(end_slope, c.s1, 1e-4 * (std::fabs(c.s1) + std::fabs(c.s0) + std::fabs(c.p1 - c.p0) / l) + 1e-5);
    }
}

TEST(HermiteCoeffs, ZeroLengthLeavesTheCubicTermsAlone)
{
    float a[4] = {0, 0, 7, 9};
    hermite_coeffs(5, 6, 2, 3, 0, a);
    EXPECT_EQ(a[0], 5.0f);
    EXPECT_EQ(a[1], 2.0f);
    EXPECT_EQ(a[2], 7.0f);
    EXPECT_EQ(a[3], 9.0f);
    int32_t f[4] = {0, 0, 7, 9};
    hermite_coeffs_fixed(5.9f, 6, -2.9f, 3, 0, f);
    EXPECT_EQ(f[0], 5);
    EXPECT_EQ(f[1], -2);  // toward zero
    EXPECT_EQ(f[2], 7);
    EXPECT_EQ(f[3], 9);
}

TEST(HermiteCoeffs, FixedTruncatesTowardZeroAndWrapsLargeValues)
{
    int32_t f[4] = {};
    hermite_coeffs_fixed(-2.75f, 3.25f, 1.5f, 1.5f, 4, f);  // a straight line
    EXPECT_EQ(f[0], -2);
    EXPECT_EQ(f[1], 1);
    EXPECT_EQ(f[2], 0);
    EXPECT_EQ(f[3], 0);
    // Beyond the 32-bit range the low 32 bits remain (3 * 2^31 wraps to -2^31).
    hermite_coeffs_fixed(6442450944.0f, 6442450944.0f, 0, 0, 8, f);
    EXPECT_EQ(f[0], INT32_MIN);
}

TEST(RasteriseCell, ConstantCornersGiveConstantTexels)
{
    struct Case {
        float value;      // u and v of all four corners
        uint16_t texel;   // expected u and v of every texel
    };
    const Case cases[] = {
        {33554432.0f, 32768},            // half a repeat: texel 128, fraction 0
        {0.0f, 0},
        {3.25f * one, 16384},            // whole repeats drop out
        {-0.25f * one, 49152},           // negative: lifted by whole repeats
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const WarpCorner k = constant_corner(c.value, c.value);
        std::vector<UvTexel> map(32 * 32, sentinel);
        rasterise_cell(k, k, k, k, 32, 32, map.data(), 32);
        for (const UvTexel& t : map) {
            ASSERT_EQ(t.u, c.texel);
            ASSERT_EQ(t.v, c.texel);
        }
    }
}

// u0 at the left corners, u0 + W g at the right ones, slope g everywhere:
// the row cubic is the line u0 + g k exactly.
TEST(RasteriseCell, LinearCornersGiveExactRowValues)
{
    struct Case {
        int64_t u0, g;
        int width, height;
    };
    const Case cases[] = {{1 << 20, 1024, 32, 32}, {33554432, 37, 64, 16}, {0, 65536, 16, 8}, {5 << 24, 3, 37, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.u0 << " + " << c.g << " k");
        WarpCorner left = constant_corner(float(c.u0), 0.5f * one);
        WarpCorner right = constant_corner(float(c.u0 + c.width * c.g), 0.5f * one);
        left.du_dx = right.du_dx = float(c.g);
        int32_t coeffs[4] = {};
        hermite_coeffs_fixed(left.u, right.u, left.du_dx, right.du_dx, float(c.width), coeffs);
        EXPECT_EQ(coeffs[2], 0);
        EXPECT_EQ(coeffs[3], 0);

        std::vector<UvTexel> map(c.width * c.height, sentinel);
        rasterise_cell(left, right, left, right, c.width, c.height, map.data(), c.width);
        for (int r = 0; r < c.height; ++r)
            for (int k = 0; k < c.width; ++k) {
                ASSERT_EQ(map[r * c.width + k].u, texel_bits(c.u0 + c.g * k)) << r << "," << k;
                ASSERT_EQ(map[r * c.width + k].v, 32768);
            }
    }
}

// u = A + B x + C y + D x y is reproduced by the edge and row cubics with its
// exact corner derivatives, in u and in v alike.
TEST(RasteriseCell, BilinearFieldIsReproduced)
{
    const float a = 16777216, b = 1000, c = 3000, d = 7;
    const int size = 32;
    auto corner = [&](float x, float y) {
        WarpCorner k = {};
        k.u = a + b * x + c * y + d * x * y;
        k.du_dx = b + d * y;
        k.du_dy = c + d * x;
        k.d2u_dxdy = d;
        k.v = a + c * x + b * y - d * x * y;
        k.dv_dx = c - d * y;
        k.dv_dy = b - d * x;
        k.d2v_dxdy = -d;
        return k;
    };
    std::vector<UvTexel> map(size * size, sentinel);
    rasterise_cell(corner(0, 0), corner(size, 0), corner(0, size), corner(size, size), size, size,
                   map.data(), size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const UvTexel t = map[y * size + x];
            ASSERT_LE(wrap_distance(t.u, texel_bits(int64_t(a + b * x + c * y + d * x * y))), 1) << x << "," << y;
            ASSERT_LE(wrap_distance(t.v, texel_bits(int64_t(a + c * x + b * y - d * x * y))), 1) << x << "," << y;
        }
}

TEST(RasteriseCell, NegativeCornersRasteriseLikeTheShiftedBlock)
{
    // Corner values are multiples of 8, so the sums with whole repeats stay exact.
    WarpCorner c[4] = {};
    const float us[4] = {-20132656.0f, -15000000.0f, 5000000.0f, -1000000.0f};  // smallest -0.3 * 2^26
    const float vs[4] = {40000000.0f, 41000000.0f, -2.5f * one, 39000000.0f};
    for (int i = 0; i < 4; ++i) {
        c[i].u = us[i];
        c[i].v = vs[i];
        c[i].du_dx = 5000.0f + 1000 * i;
        c[i].du_dy = -3000.0f * i;
        c[i].d2u_dxdy = 20.0f;
        c[i].dv_dx = 700.0f * i;
        c[i].dv_dy = 2000.0f;
        c[i].d2v_dxdy = -15.0f;
    }
    WarpCorner shifted[4];
    for (int i = 0; i < 4; ++i) {
        shifted[i] = c[i];
        shifted[i].u += 2 * one;  // the offset for a smallest u of -0.3 repeats
        shifted[i].v += 4 * one;  // and for a smallest v of -2.5 repeats
    }
    const int size = 32;
    std::vector<UvTexel> map(size * size, sentinel), expected(size * size, sentinel);
    rasterise_cell(c[0], c[1], c[2], c[3], size, size, map.data(), size);
    rasterise_cell(shifted[0], shifted[1], shifted[2], shifted[3], size, size, expected.data(), size);
    for (int i = 0; i < size * size; ++i)
        ASSERT_TRUE(map[i] == expected[i]) << i;
    EXPECT_FALSE(map[0] == sentinel);
}

// A smooth field sampled at the corners of a 2 x 2 arrangement of blocks:
// the map follows the field, and value and slope carry on across the block
// borders as they do inside a block. The row cubic's whole-number
// coefficients err by up to k^3 + k^2 + k + 1 units at texel k (4 texel
// units for 16-texel blocks), which bounds both tolerances.
TEST(RasteriseCell, NeighbouringBlocksMeetWithoutASeam)
{
    const int block = 16, size = 2 * block;
    const double base = 33554432.0, amp = 4194304.0;  // field in corner units
    auto field = [&](double x, double y) { return base + amp * std::sin(x / 80.0) * std::cos(y / 100.0); };
    auto corner = [&](double x, double y) {
        WarpCorner k = {};
        k.u = float(field(x, y));
        k.du_dx = float(amp / 80.0 * std::cos(x / 80.0) * std::cos(y / 100.0));
        k.du_dy = float(-amp / 100.0 * std::sin(x / 80.0) * std::sin(y / 100.0));
        k.d2u_dxdy = float(-amp / 8000.0 * std::cos(x / 80.0) * std::sin(y / 100.0));
        k.v = float(field(y, x));
        k.dv_dx = float(-amp / 100.0 * std::sin(y / 80.0) * std::sin(x / 100.0));
        k.dv_dy = float(amp / 80.0 * std::cos(y / 80.0) * std::cos(x / 100.0));
        k.d2v_dxdy = float(-amp / 8000.0 * std::cos(y / 80.0) * std::sin(x / 100.0));
        return k;
    };
    std::vector<UvTexel> map(size * size, sentinel);
    for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 2; ++bx) {
            const double x = 10 + bx * block, y = 20 + by * block;  // field origin off the axes
            rasterise_cell(corner(x, y), corner(x + block, y), corner(x, y + block),
                           corner(x + block, y + block), block, block, &map[by * block * size + bx * block],
                           size);
        }
    auto u_at = [&](int x, int y) { return double(map[y * size + x].u); };
    auto v_at = [&](int x, int y) { return double(map[y * size + x].v); };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            ASSERT_NEAR(u_at(x, y), field(10 + x, 20 + y) / 1024, 6.0) << x << "," << y;
            ASSERT_NEAR(v_at(x, y), field(20 + y, 10 + x) / 1024, 6.0) << x << "," << y;
        }
    // Second differences across the borders are as small as inside a block.
    for (int i = 1; i < size - 1; ++i) {
        for (int e = block - 2; e <= block; ++e) {
            EXPECT_NEAR(u_at(e + 1, i) - 2 * u_at(e, i) + u_at(e - 1, i), 0.0, 8.0) << "column " << e;
            EXPECT_NEAR(u_at(i, e + 1) - 2 * u_at(i, e) + u_at(i, e - 1), 0.0, 8.0) << "row " << e;
            EXPECT_NEAR(v_at(e + 1, i) - 2 * v_at(e, i) + v_at(e - 1, i), 0.0, 8.0) << "column " << e;
            EXPECT_NEAR(v_at(i, e + 1) - 2 * v_at(i, e) + v_at(i, e - 1), 0.0, 8.0) << "row " << e;
        }
    }
}

// The texels of a row equal the row cubic evaluated by Horner's rule in
// wrapping 32-bit arithmetic, for widths with and without a partial group.
TEST(RasteriseCell, RowValuesMatchTheWrappingHornerForm)
{
    srandom(99);
    auto rnd = [](float range) { return (float(random() % 20001) / 10000.0f - 1.0f) * range; };
    for (int width : {1, 5, 8, 13, 32, 37, 64, 512}) {
        const int height = 9;
        WarpCorner c[4];
        for (WarpCorner& k : c) {
            k.u = 1.5f * one + rnd(one);
            k.v = 1.5f * one + rnd(one);
            k.du_dx = rnd(3e6f);
            k.du_dy = rnd(3e6f);
            k.d2u_dxdy = rnd(5e4f);
            k.dv_dx = rnd(3e6f);
            k.dv_dy = rnd(3e6f);
            k.d2v_dxdy = rnd(5e4f);
        }
        std::vector<UvTexel> map(width * height, sentinel);
        rasterise_cell(c[0], c[1], c[2], c[3], width, height, map.data(), width);

        float lu[4] = {}, lus[4] = {}, ru[4] = {}, rus[4] = {};
        float lv[4] = {}, lvs[4] = {}, rv[4] = {}, rvs[4] = {};
        const float h = float(height);
        hermite_coeffs(c[0].u, c[2].u, c[0].du_dy, c[2].du_dy, h, lu);
        hermite_coeffs(c[0].du_dx, c[2].du_dx, c[0].d2u_dxdy, c[2].d2u_dxdy, h, lus);
        hermite_coeffs(c[1].u, c[3].u, c[1].du_dy, c[3].du_dy, h, ru);
        hermite_coeffs(c[1].du_dx, c[3].du_dx, c[1].d2u_dxdy, c[3].d2u_dxdy, h, rus);
        hermite_coeffs(c[0].v, c[2].v, c[0].dv_dy, c[2].dv_dy, h, lv);
        hermite_coeffs(c[0].dv_dx, c[2].dv_dx, c[0].d2v_dxdy, c[2].d2v_dxdy, h, lvs);
        hermite_coeffs(c[1].v, c[3].v, c[1].dv_dy, c[3].dv_dy, h, rv);
        hermite_coeffs(c[1].dv_dx, c[3].dv_dx, c[1].d2v_dxdy, c[3].d2v_dxdy, h, rvs);
        auto at = [](const float a[4], float t) { return ((a[3] * t + a[2]) * t + a[1]) * t + a[0]; };
        auto row_value = [](const int32_t a[4], uint32_t k) {
            return ((uint32_t(a[3]) * k + uint32_t(a[2])) * k + uint32_t(a[1])) * k + uint32_t(a[0]);
        };
        bool cubic_terms = false;
        for (int r = 0; r < height; ++r) {
            const float t = float(r);
            int32_t cu[4] = {}, cv[4] = {};
            hermite_coeffs_fixed(at(lu, t), at(ru, t), at(lus, t), at(rus, t), float(width), cu);
            hermite_coeffs_fixed(at(lv, t), at(rv, t), at(lvs, t), at(rvs, t), float(width), cv);
            cubic_terms |= cu[3] != 0 && cu[2] != 0;
            for (int k = 0; k < width; ++k) {
                const UvTexel texel = map[r * width + k];
                ASSERT_EQ(texel.u, texel_bits(row_value(cu, k))) << "width " << width << " row " << r << " k " << k;
                ASSERT_EQ(texel.v, texel_bits(row_value(cv, k))) << "width " << width << " row " << r << " k " << k;
            }
        }
        if (width >= 8) {
            EXPECT_TRUE(cubic_terms) << "width " << width;
        }
    }
}

TEST(RasteriseCell, EmptyRectangleWritesNothing)
{
    const WarpCorner k = constant_corner(0.5f * one, 0.5f * one);
    std::vector<UvTexel> map(64, sentinel);
    rasterise_cell(k, k, k, k, 0, 8, map.data(), 8);
    rasterise_cell(k, k, k, k, 8, 0, map.data(), 8);
    for (const UvTexel& t : map)
        EXPECT_TRUE(t == sentinel);
}

// A whole frame's map, through rasterise_warp_grid(): with u = 1024 x and
// v = 1024 y at the corners every texel holds its own position, so each block
// lands where it belongs; the guard texels after the map stay untouched.
class FrameMap : public testing::Test {
protected:
    void SetUp() override
    {
        reset_texwarp_settings();
        reset_warp_state();
    }
    void TearDown() override
    {
        reset_warp_state();
        reset_texwarp_settings();
    }

    // A positional grid for a width x height window: u = 1024 * column, v = 1024 * row.
    void positional_grid(int width, int height)
    {
        fit_grid_to_window(width, height);
        compute_warp_grid();  // allocates at the new size
        const unsigned int n = eff_cells + 2;
        for (unsigned int i = 0; i < n; ++i)
            for (unsigned int j = 0; j < n; ++j) {
                WarpCorner k = {};
                k.u = 1024.0f * float((i & ~1u) * eff_cellres);
                k.v = 1024.0f * float((j & ~1u) * eff_cellres);
                k.du_dx = 1024.0f;
                k.dv_dy = 1024.0f;
                warp_grid[i * n + j] = k;
            }
    }
};

TEST_F(FrameMap, BlocksCoverTheMapOnceEach)
{
    struct Case {
        unsigned int cells;
        int width, height;
        unsigned int blocks_per_side;
    };
    const Case cases[] = {{16, 1024, 768, 8}, {16, 200, 150, 4}, {256, 1024, 768, 16}, {16, 100, 100, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        cells = c.cells;
        positional_grid(c.width, c.height);
        ASSERT_EQ(eff_cells / 2, c.blocks_per_side);
        const size_t count = size_t(uv_size) * uv_size, guard = 4096;
        std::vector<UvTexel> map(count + guard, sentinel);
        rasterise_warp_grid(map.data());
        for (unsigned int y = 0; y < uv_size; ++y)
            for (unsigned int x = 0; x < uv_size; ++x) {
                const UvTexel t = map[y * uv_size + x];
                ASSERT_EQ(t.u, x) << x << "," << y;
                ASSERT_EQ(t.v, y) << x << "," << y;
            }
        for (size_t i = count; i < map.size(); ++i)
            ASSERT_TRUE(map[i] == sentinel) << i - count;
    }
}

// Under 4 pixels the grid has one cell, half a block: the block is squeezed
// into the map, every texel is written and nothing outside it.
TEST_F(FrameMap, TinyWindowsNeverWriteOutsideTheMap)
{
    const int sizes[][2] = {{3, 3}, {1, 1}, {2, 700}, {3, 1}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
        positional_grid(size[0], size[1]);
        const size_t count = size_t(uv_size) * uv_size, guard = 4096;
        std::vector<UvTexel> map(count + guard, sentinel);
        rasterise_warp_grid(map.data());
        for (size_t i = 0; i < count; ++i)
            EXPECT_FALSE(map[i] == sentinel) << i;
        for (size_t i = count; i < map.size(); ++i)
            ASSERT_TRUE(map[i] == sentinel) << i - count;
    }
}

}  // namespace
