// The feedback program under a private Xvfb: the usage text, texture fitting
// in each placement, what the first frames and later frames show, the grid
// overlay, resizing (down to a few pixels) and the quit signal.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/harness/xharness.h"
#include "tests/feedback/rgb.h"

namespace {

using xharness::Image;
using xharness::Process;

std::string feedback_path() { return xharness::program_path("feedback"); }

// Starts feedback in its own window and waits for the window.
Window start_own(Process& p)
{
    Window w = xharness::find_window("feedback", 20);
    EXPECT_NE(w, 0u) << "no feedback window; stderr: " << p.err();
    return w;
}

// SIGTERM ends every placement with status 0.
void stop(Process& p)
{
    ASSERT_TRUE(p.running()) << "ended early; stderr: " << p.err();
    p.signal(SIGTERM);
    xharness::RunResult result = p.wait(20);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0) << result.err;
}

Rgb pixel(const Image& image, int x, int y)
{
    const unsigned char* p = image.at(x, y);
    return {p[0], p[1], p[2]};
}

// The pixel at a fraction of the width and of the height from the bottom.
Rgb pixel_from_bottom(const Image& image, double fx, double fy)
{
    int x = std::min(image.width - 1, static_cast<int>(fx * image.width));
    int y = std::min(image.height - 1, static_cast<int>(fy * image.height));
    return pixel(image, x, image.height - 1 - y);
}

bool all_black(const Image& image)
{
    return std::all_of(image.rgb.begin(), image.rgb.end(), [](unsigned char v) { return v == 0; });
}

// Screenshots until the program has drawn something other than black.
Image first_picture(Window w, double timeout_s = 15)
{
    Image image;
    xharness::wait_until([&] {
        image = xharness::screenshot(w);
        return image.width > 0 && !all_black(image);
    }, timeout_s);
    return image;
}

bool is_grey(Rgb c) { return std::abs(c.r - c.g) <= 1 && std::abs(c.g - c.b) <= 1; }

TEST(FeedbackProgram, HelpPrintsUsageAndOpensNoWindow)
{
    // No display at all: the usage comes before the display is opened.
    xharness::RunResult result = xharness::run({feedback_path(), "--help"}, 20, {}, {"DISPLAY"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out,
              feedback_path() +
                  ":\n\t--root/-r\n\t--maxfps/-x <arg>\n\t--vsync/-y <arg>\n\t--dpms/-M <arg>\n"
                  "\t--grey/-g\n\t--saturation/-S <arg>\n\t--lightness/-L <arg>\n\t--period/-p <arg>\n"
                  "\t--speed/-s <arg>\n\t--cells/-c <arg>\n\t--texsize/-t <arg>\n\t--grid/-i\n"
                  "\t--overlay/-O\n\t--lock/-K <arg>\n");
    EXPECT_EQ(result.err, "");
}

TEST(FeedbackProgram, TextureIsFittedToTheWindowAtStartUp)
{
    xharness::display();
    Window small = xharness::create_window(200, 150);
    Window preview = xharness::create_window(3, 2);
    Window pixel_window = xharness::create_window(1, 1);
    struct Case { std::vector<std::string> args; const char* message; };
    const Case cases[] = {
        {{}, ""},  // 640 x 360 own window: 256 fits
        {{"--texsize", "10"}, "--texsize reduced to 8 from 10 to fit display\n"},
        {{"-window-id", std::to_string(small)}, "--texsize reduced to 7 from 8 to fit display\n"},
        {{"-window-id", std::to_string(preview), "-c", "6"}, "--texsize reduced to 1 from 8 to fit display\n"},
        {{"-window-id", std::to_string(pixel_window)}, "--texsize reduced to 0 from 8 to fit display\n"},
        {{"-r", "-t", "12"}, "--texsize reduced to 10 from 12 to fit display\n"},  // the 1920 x 1080 root
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {feedback_path()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(argv.size() > 1 ? argv[1] : "defaults");
        Process p(argv);
        if (*c.message)
            EXPECT_TRUE(p.wait_for_output("display\n", 20)) << p.err();
        else
            start_own(p);
        xharness::sleep_for(0.5);  // some frames in every placement
        stop(p);
        EXPECT_EQ(p.out(), c.message);
    }
}

TEST(FeedbackProgram, FirstFramesShowTheHueBandsRedAtTheBottom)
{
    Process p({feedback_path(), "--maxfps", "1"});  // so the first frames can be caught
    Window w = start_own(p);
    Image image = first_picture(w);
    ASSERT_FALSE(all_black(image));
    Rgb bottom = pixel_from_bottom(image, 0.5, 0.04);
    EXPECT_GT(bottom.r, 200);
    EXPECT_LT(bottom.g, 120);
    EXPECT_LT(bottom.b, 60);
    // Each frame moves the picture by at most a few percent, so the hue
    // still rises with the height as in the seed.
    for (double f : {0.15, 0.3, 0.5, 0.7, 0.85}) {
        Rgb c = pixel_from_bottom(image, 0.5, f);
        EXPECT_NEAR(hue_of(c), f, 0.1) << "at " << f << " of the height";
    }
    if (HasFailure())
        xharness::keep_picture(image, "feedback_first");
    stop(p);
}

int non_grey_pixels(const Image& image)
{
    int coloured = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            coloured += !is_grey(pixel(image, x, y));
    return coloured;
}

TEST(FeedbackProgram, GreyModeShowsOnlyGreys)
{
    Process p({feedback_path(), "--grey", "--period", "2"});
    Window w = start_own(p);
    xharness::sleep_for(1.5);
    Image image = xharness::screenshot(w);
    EXPECT_EQ(non_grey_pixels(image), 0);
    int lo = 255, hi = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            lo = std::min(lo, pixel(image, x, y).r);
            hi = std::max(hi, pixel(image, x, y).r);
        }
    EXPECT_GT(hi - lo, 40);  // a picture, not a flat grey
    if (HasFailure())
        xharness::keep_picture(image, "feedback_grey");
    stop(p);
}

TEST(FeedbackProgram, GreyModeInATwoPixelWindowShowsOnlyGreys)
{
    // A 2 x 2 texture has rows of 6 bytes: uploaded with a 4-byte row
    // alignment its second row would be read from the wrong place, partly
    // past the seed image, and show colours.
    xharness::display();
    Window tiny = xharness::create_window(2, 2);
    Process p({feedback_path(), "-window-id", std::to_string(tiny), "--grey", "--maxfps", "2"});
    ASSERT_TRUE(p.wait_for_output("display\n", 20)) << p.err();
    for (int shot = 0; shot < 4; ++shot) {
        xharness::sleep_for(0.3);
        EXPECT_EQ(non_grey_pixels(xharness::screenshot(tiny)), 0) << "screenshot " << shot;
    }
    stop(p);
}

TEST(FeedbackProgram, GridOverlayIsShownButNeverFedBack)
{
    // On a grey picture any colour comes from the overlay: pure green spokes
    // and pure red outlines, and nothing in between that would show a trace
    // of earlier overlays blended into the picture.
    Process p({feedback_path(), "--grey", "--grid"});
    Window w = start_own(p);
    xharness::sleep_for(1.5);
    for (int shot = 0; shot < 2; ++shot) {
        Image image = xharness::screenshot(w);
        int green = 0, red = 0, trace = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                Rgb c = pixel(image, x, y);
                if (c.r == 0 && c.g == 255 && c.b == 0)
                    ++green;
                else if (c.r == 255 && c.g == 0 && c.b == 0)
                    ++red;
                else if (!is_grey(c))
                    ++trace;
            }
        EXPECT_GT(green, 30);
        EXPECT_GT(red, 1000);
        EXPECT_EQ(trace, 0);
        if (HasFailure())
            xharness::keep_picture(image, "feedback_grid");
        xharness::sleep_for(0.5);
    }
    stop(p);
}

double mean_difference(const Image& a, const Image& b)
{
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty())
        return -1;
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    return sum / a.rgb.size();
}

TEST(FeedbackProgram, PictureKeepsChanging)
{
    Process p({feedback_path()});
    Window w = start_own(p);
    first_picture(w);
    Image before = xharness::screenshot(w);
    xharness::sleep_for(1.0);
    Image after = xharness::screenshot(w);
    EXPECT_GT(mean_difference(before, after), 5.0);
    stop(p);
}

// With full saturation and lightness every colour that enters the picture
// has one channel at 255 and is mixed only with such colours, so no pixel is
// dark; pixels read from outside the window would be.
int darkest_pixel_sum(const Image& image)
{
    int darkest = 3 * 255;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            Rgb c = pixel(image, x, y);
            darkest = std::min(darkest, c.r + c.g + c.b);
        }
    return darkest;
}

// Mean change of each quadrant of the window between two screenshots.
std::vector<double> quadrant_changes(const Image& a, const Image& b)
{
    std::vector<double> sums(4, 0), counts(4, 0);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            int q = (y * 2 / a.height) * 2 + x * 2 / a.width;
            Rgb pa = pixel(a, x, y), pb = pixel(b, x, y);
            sums[q] += std::abs(pa.r - pb.r) + std::abs(pa.g - pb.g) + std::abs(pa.b - pb.b);
            counts[q] += 3;
        }
    for (int q = 0; q < 4; ++q)
        sums[q] /= counts[q];
    return sums;
}

TEST(FeedbackProgram, ShrinkingTheWindowKeepsThePictureFlowing)
{
    // One grid cell: its single node swings the whole picture about by up
    // to a quarter of its size every frame, so every part of the window
    // changes all the time. A part of the texture that the frame copies could
    // not read from the window would stand still (or show garbage) instead.
    Process p({feedback_path(), "--cells", "0"});
    Window w = start_own(p);
    first_picture(w);
    struct Step { int width, height; bool judge; };
    const Step steps[] = {{160, 100, true}, {90, 300, true}, {5, 4, false}, {1, 1, false},
                          {640, 360, true}, {300, 200, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height);
        xharness::resize_window(w, s.width, s.height);
        xharness::sleep_for(1.0);  // many frames at the new size
        ASSERT_TRUE(p.running()) << p.err();
        Image before = xharness::screenshot(w);
        ASSERT_EQ(before.width, s.width);
        if (!s.judge)  // a few pixels carry too little picture to judge
            continue;
        // On a loaded machine few frames may come in half a second, and a
        // picture grown back from one pixel needs a while to regain detail:
        // look again for a few seconds before judging. A part that cannot be
        // read from the window never starts to move.
        std::vector<double> change;
        Image after;
        for (int look = 0; look < 10; ++look) {
            xharness::sleep_for(0.5);
            after = xharness::screenshot(w);
            change = quadrant_changes(before, after);
            if (*std::min_element(change.begin(), change.end()) > 2.0)
                break;
            before = after;
        }
        for (int q = 0; q < 4; ++q)
            EXPECT_GT(change[q], 2.0) << "quadrant " << q << " (0 top left, 3 bottom right)";
        if (HasFailure())
            xharness::keep_picture(after, "feedback_resized");
    }
    stop(p);
}

TEST(FeedbackProgram, RunsInTheRootWindow)
{
    Process p({feedback_path(), "-r", "-c", "6"});
    xharness::sleep_for(1.0);
    Window root = DefaultRootWindow(xharness::display());
    Image image = first_picture(root);
    EXPECT_EQ(image.width, 1920);
    EXPECT_GT(darkest_pixel_sum(image), 150);
    stop(p);
}

TEST(FeedbackProgram, RunsInAGuestWindow)
{
    xharness::display();
    Window guest = xharness::create_window(400, 300);
    Process p({feedback_path(), "-window-id", std::to_string(guest), "-s", "100"});
    Image image = first_picture(guest);
    EXPECT_GT(darkest_pixel_sum(image), 150);
    xharness::sleep_for(1.0);
    stop(p);
    EXPECT_EQ(p.out(), "");
}

}  // namespace
