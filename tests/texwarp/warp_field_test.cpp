// The warp field: clock rates, mode weights, the random parameter ranges, the
// grid layout and base coordinates, the fixed-point conversion and the grid's
// life across window resizes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "effects/texwarp/options.h"
#include "effects/texwarp/warp_field.h"

namespace {

class WarpField : public testing::Test {
protected:
    void SetUp() override
    {
        reset_texwarp_settings();
        reset_warp_state();
        srandom(12345);
        fit_grid_to_window(1024, 768);
    }
    void TearDown() override { reset_warp_state(); }

    static const WarpCorner& entry(unsigned int i, unsigned int j)
    {
        return warp_grid[i * (eff_cells + 2) + j];
    }
};

TEST_F(WarpField, ClockAdvancesAtTheSpeedRate)
{
    struct Case {
        int speed_complement;  // 20 - --speed
        float per_frame;       // T gained in 1/60 s
    };
    const Case cases[] = {{10, 0.0125f}, {0, 0.1f}, {20, 0.0125f / 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed_complement);
        speed_complement = c.speed_complement;
        anim_time = 0.0f;
        advance_anim_time(1.0f / 60.0f);
        EXPECT_NEAR(anim_time, c.per_frame, 1e-6f);
        for (int frame = 1; frame < 60; ++frame)
            advance_anim_time(1.0f / 60.0f);
        EXPECT_NEAR(anim_time, 60 * c.per_frame, 1e-4f);
    }
}

TEST_F(WarpField, WeightsAreNonNegativeWithNormOne)
{
    for (unsigned int seed = 1; seed <= 20; ++seed) {
        srandom(seed);
        reset_warp_state();
        randomise_warp();
        for (float t = 0.0f; t < 2000.0f; t += 7.3f) {
            anim_time = t;
            float w[7];
            compute_warp_weights(w);
            float norm = 0.0f;
            for (float weight : w) {
                EXPECT_GE(weight, 0.0f);
                norm += weight * weight;
            }
            EXPECT_NEAR(std::sqrt(norm), 1.0f, 1e-5f) << "seed " << seed << " T " << t;
            EXPECT_GT(w[0], 0.0f);  // mode 0 is always present
        }
    }
}

TEST_F(WarpField, RandomParametersStayInTheirRanges)
{
    bool spin_negative = false, spin_positive = false, rate_negative = false;
    for (unsigned int seed = 1; seed <= 500; ++seed) {
        srandom(seed);
        reset_warp_state();
        randomise_warp();
        spin_negative |= spin_rate == -0.05f;
        spin_positive |= spin_rate == 0.05f;
        ASSERT_TRUE(spin_rate == 0.05f || spin_rate == -0.05f);
        for (int k = 0; k < 4; ++k) {
            EXPECT_GE(phase[k], 0.0f);
            EXPECT_LT(phase[k], 6.28f);
            // The lower bound is the float 0.02f, reached when a draw is 0 mod 4096.
            EXPECT_GE(std::fabs(wave_time_rate[k]), 0.02f);
            EXPECT_LT(std::fabs(wave_time_rate[k]), 0.035f);
            EXPECT_GE(std::fabs(wave_x_rate[k]), 0.23f);
            EXPECT_LT(std::fabs(wave_x_rate[k]), 0.35f);
            EXPECT_GE(std::fabs(wave_y_rate[k]), 0.23f);
            EXPECT_LT(std::fabs(wave_y_rate[k]), 0.35f);
            EXPECT_LT(std::fabs(wave_phase[k]), 6.28f);
            rate_negative |= wave_time_rate[k] < 0.0f;
        }
    }
    EXPECT_TRUE(spin_negative && spin_positive && rate_negative);
}

TEST_F(WarpField, BaseCoordinatesOfCornersAndProbes)
{
    ASSERT_EQ(eff_cells, 16u);
    struct Case {
        unsigned int index;
        float bx, by;
    };
    const Case cases[] = {
        {0, -0.6665f, 0.5f},
        {1, 1.333f * -0.45f, 0.45f},                    // probe of corner 0
        {8, 0.0f, 0.0f},                                // middle corner
        {9, 1.333f * 0.05f, -0.05f},                    // its probe
        {16, 0.6665f, -0.5f},                           // far edge
        {17, 1.333f * 0.55f, -0.55f},                   // probe beyond it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_NEAR(warp_base_x(c.index), c.bx, 1e-6f);
        EXPECT_NEAR(warp_base_y(c.index), c.by, 1e-6f);
    }
}

TEST_F(WarpField, ScaleFactorOfTheFixedPointConversion)
{
    const std::pair<int, float> cases[] = {{0, 2.2222224f}, {10, 0.5555556f}, {20, 0.1388889f}};
    for (const auto& [setting, factor] : cases) {
        scale = setting;
        EXPECT_NEAR(warp_scale_factor(), factor, 1e-6f) << "scale " << setting;
    }
}

// The same field at three scales: undoing (value * k + 0.5) * 2^26 gives the
// same mapping value each time (a wrong offset or factor would not).
TEST_F(WarpField, FixedPointConversionAtEveryScale)
{
    randomise_warp();
    anim_time = 37.5f;
    const float one = 67108864.0f;
    std::vector<float> raw[3];
    const int scales[] = {0, 10, 20};
    for (int s = 0; s < 3; ++s) {
        scale = scales[s];
        compute_warp_grid();
        const float k = warp_scale_factor();
        const unsigned int n = eff_cells + 2;
        for (unsigned int e = 0; e < n * n; ++e) {
            raw[s].push_back((warp_grid[e].u / one - 0.5f) / k);
            raw[s].push_back((warp_grid[e].v / one - 0.5f) / k);
        }
    }
    for (size_t e = 0; e < raw[0].size(); ++e) {
        EXPECT_NEAR(raw[1][e], raw[0][e], 1e-5f * (1 + std::fabs(raw[0][e])));
        EXPECT_NEAR(raw[2][e], raw[0][e], 1e-4f * (1 + std::fabs(raw[0][e])));
    }
}

// Derivative fields are differences towards the probes over d = 0.05 uv_size
// texels; the mixed one uses the x derivatives of the y probes.
TEST_F(WarpField, DerivativesAreProbeDifferences)
{
    randomise_warp();
    anim_time = 12.0f;
    compute_warp_grid();
    const float d = 0.05f * uv_size;
    for (unsigned int i = 0; i <= eff_cells; i += 2) {
        for (unsigned int j = 0; j <= eff_cells; j += 2) {
            const WarpCorner& c = entry(i, j);
            EXPECT_FLOAT_EQ(c.du_dx, (entry(i + 1, j).u - c.u) / d);
            EXPECT_FLOAT_EQ(c.dv_dx, (entry(i + 1, j).v - c.v) / d);
            EXPECT_FLOAT_EQ(c.du_dy, (entry(i, j + 1).u - c.u) / d);
            EXPECT_FLOAT_EQ(c.dv_dy, (entry(i, j + 1).v - c.v) / d);
            EXPECT_FLOAT_EQ(c.d2u_dxdy, (entry(i, j + 1).du_dx - c.du_dx) / d);
            EXPECT_FLOAT_EQ(c.d2v_dxdy, (entry(i, j + 1).dv_dx - c.dv_dx) / d);
        }
    }
    // Probes carry no derivatives of their own.
    EXPECT_EQ(entry(1, 1).du_dx, 0.0f);
    EXPECT_EQ(entry(1, 1).du_dy, 0.0f);
}

TEST_F(WarpField, ReshapeRuleFitsTheMapIntoTheWindow)
{
    struct Case {
        unsigned int cells, cellres;
        int width, height;
        unsigned int eff_cells, eff_cellres, uv_size;
    };
    const Case cases[] = {
        {16, 16, 1024, 768, 16, 16, 256},
        {16, 16, 200, 150, 8, 16, 128},
        {16, 16, 100, 100, 8, 8, 64},
        {256, 16, 1024, 768, 32, 16, 512},
        {256, 256, 1920, 1080, 32, 32, 1024},
        {256, 16, 1920, 1080, 64, 16, 1024},
        {16, 16, 3, 3, 1, 2, 2},     // a settings dialog's preview
        {16, 16, 3, 1000, 1, 2, 2},
        {16, 16, 1, 1, 1, 1, 1},
        {16, 16, 0, 0, 1, 1, 1},     // never an empty map
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        cells = c.cells;
        cellresolution = c.cellres;
        fit_grid_to_window(c.width, c.height);
        EXPECT_EQ(eff_cells, c.eff_cells);
        EXPECT_EQ(eff_cellres, c.eff_cellres);
        EXPECT_EQ(uv_size, c.uv_size);
    }
}

// A resize drops the grid; the next frame builds it at the new size, with
// the same field at the same base coordinates.
TEST_F(WarpField, GridIsFreedByAResizeAndRebuiltAtTheNewSize)
{
    randomise_warp();
    anim_time = 5.0f;
    compute_warp_grid();
    ASSERT_NE(warp_grid, nullptr);
    const WarpCorner first = entry(0, 0), middle = entry(8, 8), last = entry(16, 16);
    const float step_u = entry(9, 8).u - middle.u;

    fit_grid_to_window(200, 150);
    EXPECT_EQ(warp_grid, nullptr);
    ASSERT_EQ(eff_cells, 8u);
    compute_warp_grid();
    ASSERT_NE(warp_grid, nullptr);
    const unsigned int n = eff_cells + 2;
    for (unsigned int e = 0; e < n * n; ++e)
        ASSERT_TRUE(std::isfinite(warp_grid[e].u) && std::isfinite(warp_grid[e].v)) << e;
    EXPECT_FLOAT_EQ(entry(0, 0).u, first.u);
    EXPECT_FLOAT_EQ(entry(4, 4).v, middle.v);
    EXPECT_FLOAT_EQ(entry(8, 8).u, last.u);
    EXPECT_FLOAT_EQ(entry(8, 8).v, last.v);
    // The probe step is the same fraction of the map, so du_dx scales with 1 / uv_size.
    EXPECT_NEAR(entry(4, 4).du_dx * 0.05f * uv_size, step_u, 1.0f);
}

}  // namespace
