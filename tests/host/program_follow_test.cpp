// The three programs follow the window they draw into: resized (grown,
// shrunk, down to 1 × 1 and back) as a daemon or a settings dialog does it,
// the picture fills each new size; hidden, they swap no buffers, and shown
// again they draw on; a quit signal while hidden ends them with status 0.
#include <gtest/gtest.h>

#include <signal.h>

#include <iterator>
#include <string>
#include <vector>

#include "tests/harness/stage.h"
#include "tests/harness/swap_count.h"
#include "tests/harness/xharness.h"

namespace {

using xharness::Hiding;
using xharness::Image;
using xharness::Placement;
using xharness::Stage;

// Starts program in stage's placement, with the swap counter preloaded.
std::unique_ptr<xharness::Process> start_on(const std::string& program, Stage* stage,
                                            const xharness::SwapCount& swaps)
{
    std::vector<std::string> argv = {xharness::program_path(program)};
    argv.insert(argv.end(), stage->args.begin(), stage->args.end());
    std::map<std::string, std::string> env = stage->env;
    for (const auto& [name, value] : swaps.env())
        env[name] = value;
    auto process = std::make_unique<xharness::Process>(argv, env,
                                                       std::vector<std::string>{"XSCREENSAVER_WINDOW"});
    if (stage->placement == Placement::own) {
        EXPECT_TRUE(xharness::find_own_window(stage, program)) << process->err();
    }
    return process;
}

bool wait_for_swaps(const xharness::SwapCount& swaps, uint64_t count, double timeout_s)
{
    return xharness::wait_until([&] { return swaps.swaps() >= count; }, timeout_s);
}

void stop(xharness::Process* process)
{
    ASSERT_TRUE(process->running()) << "ended early; stderr: " << process->err();
    process->signal(SIGTERM);
    xharness::RunResult result = process->wait(20);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0) << result.err;
}

bool lit(const unsigned char* p) { return p[0] + p[1] + p[2] > 30; }

// Whether the picture reaches into the part of a width × height window
// outside the old_width × old_height area it had before (GL draws from the
// bottom left, so that area is the screenshot's bottom left): the columns
// right of it and the rows above it each get lit pixels, counted over
// screenshots for up to timeout_s (a curve on black needs a few frames to
// pass everywhere). An effect left at the old size never draws there.
bool fills_new_area(Window w, int width, int height, int old_width, int old_height,
                    double timeout_s, Image* last)
{
    std::vector<char> seen(size_t(width) * height, 0);
    long right = 0, top = 0;
    const long right_area = long(std::max(0, width - old_width)) * height;
    const long top_area = long(std::max(0, height - old_height)) * width;
    for (double waited = 0; waited < timeout_s; waited += 0.2) {
        *last = xharness::screenshot(w);
        if (last->width != width || last->height != height)
            return false;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                char& s = seen[size_t(y) * width + x];
                if (s || !lit(last->at(x, y)))
                    continue;
                s = 1;
                right += x >= old_width;
                top += y < height - old_height;
            }
        // At least 1 % of each new strip.
        if (right * 100 >= right_area && top * 100 >= top_area)
            return true;
        xharness::sleep_for(0.2);
    }
    return false;
}

// ---- resize ----

struct ResizeCase {
    const char* program;
    Placement placement;
};

class ProgramResize : public testing::TestWithParam<ResizeCase> {};

TEST_P(ProgramResize, PictureFillsEveryNewSize)
{
    xharness::display();
    Stage stage = xharness::make_stage(GetParam().placement, 160, 120);
    xharness::SwapCount swaps;
    auto process = start_on(GetParam().program, &stage, swaps);
    ASSERT_TRUE(wait_for_swaps(swaps, 10, 20)) << process->err();

    struct Step { int width, height; };
    // Grown; narrower but taller; one pixel; grown back; shrunk.
    const Step steps[] = {{480, 360}, {200, 500}, {1, 1}, {400, 300}, {120, 80}};
    int old_width = 160, old_height = 120;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height);
        xharness::resize_window(stage.window, s.width, s.height);
        uint64_t after = swaps.swaps();
        ASSERT_TRUE(wait_for_swaps(swaps, after + 10, 20)) << "no frames at the new size";
        Image image;
        if (s.width > old_width || s.height > old_height) {
            EXPECT_TRUE(fills_new_area(stage.window, s.width, s.height, old_width, old_height, 10, &image));
        } else {
            // Smaller: the picture is still drawn (a single pixel may be dark).
            image = xharness::screenshot(stage.window);
            ASSERT_EQ(image.width, s.width);
            if (s.width > 1) {
                EXPECT_TRUE(fills_new_area(stage.window, s.width, s.height, 0, 0, 10, &image));
            }
        }
        if (HasFailure()) {
            xharness::keep_picture(image, std::string(GetParam().program) + "_resized");
            break;
        }
        old_width = s.width;
        old_height = s.height;
    }
    stop(process.get());
    xharness::clear_stage(stage);
}

std::vector<ResizeCase> resize_cases()
{
    std::vector<ResizeCase> cases;
    for (const std::string& program : xharness::saver_programs())
        for (Placement placement : {Placement::guest, Placement::daemon})
            cases.push_back({program.c_str(), placement});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramResize, testing::ValuesIn(resize_cases()),
                         [](const auto& info) {
                             return std::string(info.param.program) + "_" +
                                    xharness::placement_name(info.param.placement);
                         });

// ---- idle when unseen ----

struct IdleCase {
    const char* program;
    Placement placement;
    Hiding hiding;
};

class ProgramIdle : public testing::TestWithParam<IdleCase> {};

TEST_P(ProgramIdle, NoFramesWhileHiddenAndAQuitSignalEndsIt)
{
    xharness::display();
    Stage stage = xharness::make_stage(GetParam().placement, 400, 300);
    xharness::SwapCount swaps;
    auto process = start_on(GetParam().program, &stage, swaps);
    ASSERT_TRUE(wait_for_swaps(swaps, 10, 20)) << process->err();

    Window cover = xharness::hide(stage, GetParam().hiding);
    // A frame under way when the window went ends first, however slowly.
    uint64_t hidden = 0;
    EXPECT_TRUE(xharness::wait_until_still([&] { return swaps.swaps(); }, 0.5, 20, &hidden))
        << "buffers still swapped 20 s after the window went out of sight";
    xharness::sleep_for(1.5);
    EXPECT_EQ(swaps.swaps(), hidden) << "buffers swapped while hidden";
    ASSERT_TRUE(process->running()) << process->err();

    xharness::show(stage, GetParam().hiding, cover);
    EXPECT_TRUE(wait_for_swaps(swaps, hidden + 10, 20)) << "no frames after being shown";

    cover = xharness::hide(stage, GetParam().hiding);
    xharness::sleep_for(0.5);
    stop(process.get());
    xharness::show(stage, GetParam().hiding, cover);
    xharness::clear_stage(stage);
}

std::vector<IdleCase> idle_cases()
{
    // Every placement that can be hidden, each way of hiding for some program.
    const std::pair<Placement, Hiding> ways[] = {
        {Placement::own, Hiding::covered},          {Placement::own, Hiding::unmapped},
        {Placement::guest, Hiding::dialog_unmapped}, {Placement::guest, Hiding::covered},
        {Placement::daemon, Hiding::unmapped},       {Placement::virtual_root, Hiding::covered},
    };
    std::vector<IdleCase> cases;
    const std::vector<std::string>& programs = xharness::saver_programs();
    for (size_t turn = 0; turn < programs.size(); ++turn)
        for (Placement placement : {Placement::own, Placement::guest, Placement::daemon,
                                    Placement::virtual_root}) {
            // Each program takes the next of the ways of hiding a placement has.
            std::vector<Hiding> hidings;
            for (const auto& [p, h] : ways)
                if (p == placement)
                    hidings.push_back(h);
            cases.push_back({programs[turn].c_str(), placement, hidings[turn % hidings.size()]});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramIdle, testing::ValuesIn(idle_cases()),
                         [](const auto& info) {
                             return std::string(info.param.program) + "_" +
                                    xharness::placement_name(info.param.placement) + "_" +
                                    xharness::hiding_name(info.param.hiding);
                         });

}  // namespace
