// The curve drawn as its runs in view against the whole strip of display
// list 1: the same frames, from the same state, rendered both ways in this
// process on the private X server, must be the same pixel for pixel (a
// segment left out lies wholly beyond a side of the view, so the GL drops it
// too). Camera places all along the curve, narrow and wide fields of view,
// the roll running or not; the default and the widest line widths, at a
// small and a full-screen size.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "effects/orbitrail/settings.h"
#include "host/effect.h"
#include "host/options.h"
#include "tests/harness/gl_window.h"
#include "tests/orbitrail/frame_views.h"
#include "tests/harness/xharness.h"

namespace {

using Pixels = std::vector<unsigned char>;  // RGB, rows of width pixels, bottom row first

size_t differing_pixels(const Pixels& a, const Pixels& b)
{
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); i += 3)
        differing += (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ? 1 : 0;
    return differing;
}

double lit_share(const Pixels& p)
{
    size_t lit = 0;
    for (size_t i = 0; i < p.size(); i += 3)
        lit += (p[i] | p[i + 1] | p[i + 2]) ? 1 : 0;
    return static_cast<double>(lit) * 3 / p.size();
}

// With ORBITRAIL_SHOTS=DIR, the pictures of a frame that differs, as PNGs.
void save(const Pixels& p, int width, int height, const std::string& name)
{
    const char* dir = std::getenv("ORBITRAIL_SHOTS");
    if (!dir)
        return;
    xharness::Image image;
    image.width = width;
    image.height = height;
    image.rgb.resize(p.size());
    for (int y = 0; y < height; ++y)
        std::copy_n(&p[static_cast<size_t>(height - 1 - y) * width * 3], width * 3,
                    &image.rgb[static_cast<size_t>(y) * width * 3]);
    xharness::save_png(image, std::string(dir) + "/" + name + ".png");
}

struct Size {
    int width, height;
};

struct Widths {
    int curve, satellite;
};

class CurveRunsPicture : public testing::TestWithParam<std::tuple<Size, Widths>> {};

TEST_P(CurveRunsPicture, RunsInViewDrawTheWholeStripsPixels)
{
    const auto [size, widths] = GetParam();
    xharness::GlWindow window;
    ASSERT_TRUE(window.open(size.width, size.height));
    gl_loader_ready = true;

    reset_orbitrail_settings();
    reset_flight_state();
    curve_line_width = widths.curve;
    satellite_line_width = widths.satellite;
    srandom(7);
    HostState hs{};
    hs.program_name = "orbitrail";
    hs.width = size.width;
    hs.height = size.height;
    effect_init(&hs);
    ASSERT_TRUE(curve_in_runs) << "this GL offers no buffer objects";
    compile_curve_list();

    int frame = 0;
    for (const FrameView& v : frame_views) {
        const CameraView view = enter_view(v);

        curve_in_runs = false;
        draw_frame(view);
        const Pixels whole = window.read_back();
        curve_in_runs = true;
        draw_frame(view);
        const Pixels runs = window.read_back();

        const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height) + "-w" +
                                 std::to_string(widths.curve) + "-" + std::to_string(widths.satellite) +
                                 "-" + std::to_string(frame++);
        EXPECT_GT(lit_share(whole), 0.001) << name << ": nothing drawn to compare";
        const size_t differing = differing_pixels(whole, runs);
        EXPECT_EQ(differing, 0u) << name;
        if (differing) {
            save(whole, size.width, size.height, name + "-whole");
            save(runs, size.width, size.height, name + "-runs");
        }
    }
    effect_cleanup(&hs);
}

INSTANTIATE_TEST_SUITE_P(DefaultAndWidest, CurveRunsPicture,
                         testing::Combine(testing::Values(Size{640, 360}, Size{1920, 1080}),
                                          testing::Values(Widths{2, 16}, Widths{100, 100})));

}  // namespace
