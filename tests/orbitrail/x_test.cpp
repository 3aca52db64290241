// orbitrail as a whole program under the private X server: it draws a moving
// picture in its own window, the root and a guest window, stays black when
// nothing can be drawn (and says why), survives the settings that stress its
// reads, and ends with status 0 on SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/harness/xharness.h"

namespace {

std::string hex(Window w)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", w);
    return text;
}

// Share of pixels that are not black.
double lit_share(const xharness::Image& image)
{
    size_t lit = 0;
    for (size_t i = 0; i < image.rgb.size(); i += 3)
        lit += image.rgb[i] | image.rgb[i + 1] | image.rgb[i + 2] ? 1 : 0;
    return image.rgb.empty() ? 0.0 : static_cast<double>(lit) * 3 / image.rgb.size();
}

// Share of pixels that differ between two pictures of the same size.
double changed_share(const xharness::Image& a, const xharness::Image& b)
{
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty())
        return 1.0;
    size_t changed = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3)
        changed += a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2];
    return static_cast<double>(changed) * 3 / a.rgb.size();
}

class Orbitrail : public testing::Test {
protected:
    void SetUp() override { xharness::display(); }

    static std::unique_ptr<xharness::Process> start(std::vector<std::string> args,
                                                    std::map<std::string, std::string> env = {})
    {
        args.insert(args.begin(), xharness::program_path("orbitrail"));
        return std::make_unique<xharness::Process>(args, env,
                                                   std::vector<std::string>{"XSCREENSAVER_WINDOW"});
    }

    // Two pictures of w, after_s and after_s + gap_s seconds from now.
    static std::pair<xharness::Image, xharness::Image> two_pictures(Window w, double after_s,
                                                                    double gap_s)
    {
        xharness::sleep_for(after_s);
        xharness::Image first = xharness::screenshot(w);
        xharness::sleep_for(gap_s);
        return {first, xharness::screenshot(w)};
    }

    static void expect_clean_end(xharness::Process& program)
    {
        ASSERT_TRUE(program.running()) << program.err();
        program.signal(SIGTERM);
        const xharness::RunResult result = program.wait(20);
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exit_status, 0) << result.err;
    }
};

TEST_F(Orbitrail, OwnWindowShowsAMovingPictureAndEndsCleanlyOnSigterm)
{
    // The curve's runs from a buffer object, and the whole strip of the
    // display list where the GL hides its buffer objects.
    const std::map<std::string, std::string> environments[] = {
        {}, {{"MESA_EXTENSION_OVERRIDE", "-GL_ARB_vertex_buffer_object"}}};
    for (const auto& env : environments) {
        const std::string way = env.empty() ? "runs" : "list";
        auto program = start({"--maxfps", "30"}, env);
        const Window w = xharness::find_window("orbitrail");
        ASSERT_NE(w, 0u) << program->err();
        const auto [first, second] = two_pictures(w, 1.5, 0.7);
        if (const char* dir = std::getenv("ORBITRAIL_SHOTS"))
            xharness::save_png(second, std::string(dir) + "/own-window-" + way + ".png");
        EXPECT_GT(lit_share(first), 0.005) << way;
        EXPECT_GT(lit_share(second), 0.005) << way;
        EXPECT_GT(changed_share(first, second), 0.005) << way;
        expect_clean_end(*program);
        EXPECT_EQ(xharness::geometry(w).width, 0) << way << ": own window destroyed at exit";
    }
}

TEST_F(Orbitrail, FollowsAResizeOfItsWindow)
{
    auto program = start({"--maxfps", "30"});
    const Window w = xharness::find_window("orbitrail");
    ASSERT_NE(w, 0u) << program->err();
    xharness::sleep_for(0.5);
    xharness::resize_window(w, 900, 600);
    xharness::sleep_for(1.0);
    const xharness::Image image = xharness::screenshot(w);
    ASSERT_EQ(image.width, 900);
    ASSERT_EQ(image.height, 600);
    // The old 640x360 viewport sat at the bottom left; the rest of the
    // window is drawn only when the viewport follows the new size.
    size_t lit = 0, pixels = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (x >= 640 || y < 600 - 360) {
                const unsigned char* p = image.at(x, y);
                lit += (p[0] | p[1] | p[2]) ? 1 : 0;
                ++pixels;
            }
    EXPECT_GT(static_cast<double>(lit) / pixels, 0.005);
    expect_clean_end(*program);
}

TEST_F(Orbitrail, DrawsIntoAGuestWindowAndTheRoot)
{
    const Window guest = xharness::create_window(400, 300);
    const Window root = DefaultRootWindow(xharness::display());
    const struct {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        Window drawn;
    } cases[] = {
        {{"-window-id", hex(guest), "-x", "30"}, {}, guest},
        {{"-x", "30"}, {{"XSCREENSAVER_WINDOW", hex(guest)}}, guest},
        {{"--root", "-x", "30", "-s", "10"}, {}, root},
    };
    for (const auto& c : cases) {
        auto program = start(c.args, c.env);
        const auto [first, second] = two_pictures(c.drawn, 1.5, 0.7);
        EXPECT_GT(lit_share(second), 0.002) << c.args[0];
        EXPECT_GT(changed_share(first, second), 0.001) << c.args[0];
        expect_clean_end(*program);
        EXPECT_EQ(xharness::geometry(guest).width, 400) << "guest window left alive";
    }
}

// What orbitrail says once at start-up when the thinning leaves the curve
// nothing to draw.
std::string too_few_points(const std::string& cutoff, int kept, int points)
{
    return xharness::program_path("orbitrail") + ": --line-cutoff " + cutoff + " keeps " +
           std::to_string(kept) + " of " + std::to_string(points) +
           " points, too few to draw the curve (122 needed): use a smaller --line-cutoff or more "
           "--num-points.\n";
}

TEST_F(Orbitrail, ShortCurveWithoutSatellitesStaysBlackAndSaysWhy)
{
    // 100 points keep at most 99, too few for the drawn part of the line.
    auto program = start({"-n", "100", "-s", "0", "-x", "30"});
    const Window w = xharness::find_window("orbitrail");
    ASSERT_NE(w, 0u) << program->err();
    const auto [first, second] = two_pictures(w, 1.0, 0.5);
    EXPECT_EQ(lit_share(first), 0.0);
    EXPECT_EQ(lit_share(second), 0.0);
    expect_clean_end(*program);
    EXPECT_EQ(program->err(), too_few_points("20", 86, 100));
}

TEST_F(Orbitrail, StressingSettingsRunCleanly)
{
    // A short list flown fast (it wraps within seconds), stopped satellites,
    // no cutoff, and cutoffs that keep one or a few points (start-up stays
    // quick). With so few kept points the camera and the satellites stay on
    // the first few points of the list, below the line of sight: black, and
    // the program says why, once.
    const struct {
        std::vector<std::string> args;
        bool shows_something;
        std::string err;
    } cases[] = {
        {{"-n", "100", "-c", "100", "-x", "0"}, true, too_few_points("20", 86, 100)},
        {{"--camera-speed", "0"}, true, ""},
        {{"--line-cutoff", "0", "-n", "20000"}, true, ""},
        {{"--line-cutoff", "1000", "-s", "0"}, true, ""},
        {{"--line-cutoff", "10000", "-s", "50"}, false, too_few_points("10000", 1, 100000)},
        {{"-n", "1000", "--line-cutoff", "3000", "-c", "100", "-x", "0"}, false,
         too_few_points("3000", 1, 1000)},
    };
    for (const auto& c : cases) {
        auto program = start(c.args);
        const Window w = xharness::find_window("orbitrail");
        ASSERT_NE(w, 0u) << program->err();
        xharness::sleep_for(2.0);
        if (c.shows_something) {
            EXPECT_GT(lit_share(xharness::screenshot(w)), 0.0005) << c.args[0] << " " << c.args[1];
        }
        expect_clean_end(*program);
        EXPECT_EQ(program->err(), c.err) << c.args[0] << " " << c.args[1];
    }
}

TEST_F(Orbitrail, HelpPrintsTheUsageText)
{
    const std::string path = xharness::program_path("orbitrail");
    const xharness::RunResult result = xharness::run({path, "--num-points", "500", "--help"}, 10);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out,
              path +
                  ":\n\t--root/-r\n\t--maxfps/-x <arg>\n\t--vsync/-y <arg>\n\t--dpms/-M <arg>\n"
                  "\t--num-points/-n <arg>\n\t--num-satellites/-s <arg>\n"
                  "\t--camera-speed/-c <arg>\n\t--camera-angle/-a <arg>\n"
                  "\t--line-width/-l <arg>\n\t--line-width-sat/-w <arg>\n"
                  "\t--line-cutoff/-o <arg>\n\t--overlay/-O\n\t--lock/-K <arg>\n");
    EXPECT_EQ(result.err, "");
}

}  // namespace
