// Following the window drawn into, through the test effect: resizes of guest,
// daemon and virtual-root windows reach effect_reshape (and only the window's
// own), and while the window cannot be seen (unmapped, covered, inside an
// unmapped dialog or window-manager frame) no frame is drawn or swapped; shown again, drawing resumes
// with one nominal frame time, the frame-rate report stays silent meanwhile,
// and a quit signal while hidden ends cleanly.
#include "tests/host/host_fixture.h"

#include <X11/keysym.h>
#include <signal.h>

#include "tests/harness/stage.h"
#include "tests/harness/swap_count.h"

namespace {

using xharness::Hiding;
using xharness::Placement;
using xharness::Stage;

class FollowedWindow : public HostProgram {
protected:
    // Starts the test effect in stage's placement; for an own window, finds it.
    std::unique_ptr<xharness::Process> start_on(Stage* stage, std::vector<std::string> args = {})
    {
        args.insert(args.begin(), stage->args.begin(), stage->args.end());
        std::map<std::string, std::string> env = stage->env;
        for (const auto& [name, value] : swaps.env())
            env[name] = value;
        auto program = start(args, env);
        if (stage->placement == Placement::own) {
            EXPECT_TRUE(xharness::find_own_window(stage, "hosttest")) << program->err();
        }
        return program;
    }
    size_t draw_count() const { return log_lines("draw ").size(); }
    // The swap count once a hide has taken effect: still for half a second
    // (a frame under way when the window went is over), within 20 s.
    uint64_t swaps_when_still()
    {
        uint64_t still = 0;
        EXPECT_TRUE(xharness::wait_until_still([this] { return swaps.swaps(); }, 0.5, 20, &still))
            << "buffers still swapped 20 s after the window went out of sight";
        return still;
    }
    // After a hide: once it has taken effect, a second with no frame drawn
    // and no buffer swapped. Returns the frames drawn by then.
    size_t expect_idle()
    {
        const uint64_t hidden_swaps = swaps_when_still();
        const size_t hidden_draws = draw_count();
        xharness::sleep_for(1.0);
        EXPECT_EQ(draw_count(), hidden_draws) << "frames drawn while hidden";
        EXPECT_EQ(swaps.swaps(), hidden_swaps) << "buffers swapped while hidden";
        return hidden_draws;
    }

    xharness::SwapCount swaps;
};

// ---- resize ----

class ResizeIn : public FollowedWindow, public testing::WithParamInterface<Placement> {};

TEST_P(ResizeIn, EverySizeChangeReachesReshape)
{
    Stage stage = xharness::make_stage(GetParam(), 300, 200);
    auto program = start_on(&stage);
    ASSERT_TRUE(wait_for_log("draw ", 10, 3));
    struct Size { int width, height; };
    const Size sizes[] = {{500, 400}, {120, 80}, {1, 1}, {640, 480}};
    std::vector<std::string> expected;
    for (const Size& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height);
        xharness::resize_window(stage.window, s.width, s.height);
        std::string line = "reshape " + std::to_string(s.width) + " " + std::to_string(s.height);
        expected.push_back(line);
        ASSERT_TRUE(wait_for_log(line, 10));
        size_t frames = draw_count();
        ASSERT_TRUE(wait_for_log("draw ", 10, frames + 3));
        xharness::Image image = xharness::screenshot(stage.window);
        EXPECT_TRUE(is_test_colour(image.at(s.width - 1, 0))) << "top right corner";
        EXPECT_TRUE(is_test_colour(image.at(0, s.height - 1))) << "bottom left corner";
    }
    EXPECT_EQ(log_lines("reshape"), expected);
    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(10).exit_status, 0);
    xharness::clear_stage(stage);
}

INSTANTIATE_TEST_SUITE_P(Placements, ResizeIn,
                         testing::Values(Placement::own, Placement::guest, Placement::daemon,
                                         Placement::virtual_root),
                         [](const auto& info) { return xharness::placement_name(info.param); });

TEST_F(FollowedWindow, ResizeOfTheDialogAroundAGuestIsNoReshape)
{
    Stage stage = xharness::make_stage(Placement::guest, 300, 200);
    auto program = start_on(&stage);
    ASSERT_TRUE(wait_for_log("draw ", 10, 3));
    xharness::resize_window(stage.dialog, 700, 500);
    xharness::move_window(stage.dialog, 5, 5);
    size_t frames = draw_count();
    ASSERT_TRUE(wait_for_log("draw ", 10, frames + 10));
    EXPECT_TRUE(log_lines("reshape").empty());
    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(10).exit_status, 0);
    xharness::clear_stage(stage);
}

// ---- idle when unseen ----

struct IdleCase {
    Placement placement;
    Hiding hiding;
};

std::string idle_case_name(const testing::TestParamInfo<IdleCase>& info)
{
    return std::string(xharness::placement_name(info.param.placement)) + "_" +
           xharness::hiding_name(info.param.hiding);
}

class IdleWhenUnseen : public FollowedWindow, public testing::WithParamInterface<IdleCase> {};

TEST_P(IdleWhenUnseen, NoFramesWhileHiddenThenResumesWithANominalFrameTime)
{
    Stage stage = xharness::make_stage(GetParam().placement, 300, 200);
    auto program = start_on(&stage, {"--maxfps", "50"});
    ASSERT_TRUE(wait_for_log("draw ", 10, 5));

    Window cover = xharness::hide(stage, GetParam().hiding);
    const size_t hidden_draws = expect_idle();
    EXPECT_TRUE(program->running());

    xharness::show(stage, GetParam().hiding, cover);
    ASSERT_TRUE(wait_for_log("draw ", 10, hidden_draws + 5)) << "no frames after being shown";
    // The second of a second unseen is no frame time: the first frame after
    // it gets one nominal interval (1/50 s), as does every paced frame.
    std::vector<double> times = frame_times();
    ASSERT_GT(times.size(), hidden_draws);
    EXPECT_NEAR(times[hidden_draws], 0.02, 1e-6);

    // Hidden again, a quit signal ends the program cleanly.
    cover = xharness::hide(stage, GetParam().hiding);
    xharness::sleep_for(0.3);
    program->signal(SIGTERM);
    xharness::RunResult result = program->wait(10);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(log_lines().back(), "cleanup");
    xharness::show(stage, GetParam().hiding, cover);
    xharness::clear_stage(stage);
}

INSTANTIATE_TEST_SUITE_P(
    Placements, IdleWhenUnseen,
    testing::Values(IdleCase{Placement::own, Hiding::unmapped}, IdleCase{Placement::own, Hiding::covered},
                    IdleCase{Placement::guest, Hiding::unmapped}, IdleCase{Placement::guest, Hiding::covered},
                    IdleCase{Placement::guest, Hiding::dialog_unmapped},
                    IdleCase{Placement::daemon, Hiding::unmapped}, IdleCase{Placement::daemon, Hiding::covered},
                    IdleCase{Placement::virtual_root, Hiding::unmapped},
                    IdleCase{Placement::virtual_root, Hiding::covered}),
    idle_case_name);

TEST_F(FollowedWindow, ResizeWhileHiddenIsTakenWhenShown)
{
    Stage stage = xharness::make_stage(Placement::guest, 300, 200);
    auto program = start_on(&stage);
    ASSERT_TRUE(wait_for_log("draw ", 10, 5));
    xharness::hide(stage, Hiding::unmapped);
    uint64_t hidden_swaps = swaps_when_still();
    xharness::resize_window(stage.window, 450, 250);
    xharness::sleep_for(0.5);
    EXPECT_EQ(swaps.swaps(), hidden_swaps) << "no clearing swaps while hidden";
    EXPECT_TRUE(log_lines("reshape").empty()) << "reshaped while hidden";

    xharness::show(stage, Hiding::unmapped, 0);
    ASSERT_TRUE(wait_for_log("reshape 450 250", 10));
    size_t frames = draw_count();
    ASSERT_TRUE(wait_for_log("draw ", 10, frames + 3));
    EXPECT_EQ(log_lines("reshape").size(), 1u);
    EXPECT_TRUE(is_test_colour(xharness::screenshot(stage.window).at(449, 0)));
    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(10).exit_status, 0);
    xharness::clear_stage(stage);
}

TEST_F(FollowedWindow, HiddenRightAfterAResizeStaysIdleAndReshapesWhenShown)
{
    Stage stage = xharness::make_stage(Placement::guest, 300, 200);
    auto program = start_on(&stage);
    ASSERT_TRUE(wait_for_log("draw ", 10, 5));
    // Both events arrive together, perhaps while the loop clears: neither is
    // lost. The new size reaches the effect now or once it is shown.
    Display* d = xharness::display();
    XResizeWindow(d, stage.window, 400, 250);
    XUnmapWindow(d, stage.window);
    XSync(d, False);
    const size_t hidden_draws = expect_idle();
    xharness::show(stage, Hiding::unmapped, 0);
    EXPECT_TRUE(wait_for_log("reshape 400 250", 10));
    EXPECT_TRUE(wait_for_log("draw ", 10, hidden_draws + 5));
    EXPECT_EQ(log_lines("reshape").size(), 1u);
    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(10).exit_status, 0);
    xharness::clear_stage(stage);
}

TEST_F(FollowedWindow, FramedOwnWindowIdlesWhenItsFrameIsUnmapped)
{
    // As a window manager does it: the own window is put into a frame, and
    // iconifying unmaps only the frame.
    Stage stage = xharness::make_stage(Placement::own, 0, 0);
    auto program = start_on(&stage);
    ASSERT_TRUE(wait_for_log("draw ", 10, 5));
    Display* d = xharness::display();
    Window frame = xharness::create_window(700, 420);
    XReparentWindow(d, stage.window, frame, 10, 30);
    XMapWindow(d, stage.window);
    XSync(d, False);
    size_t frames = draw_count();
    ASSERT_TRUE(wait_for_log("draw ", 10, frames + 5)) << "no frames in the frame";

    XUnmapWindow(d, frame);
    XSync(d, False);
    const size_t hidden_draws = expect_idle();
    XMapWindow(d, frame);
    XSync(d, False);
    EXPECT_TRUE(wait_for_log("draw ", 10, hidden_draws + 5));
    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(10).exit_status, 0);
    xharness::destroy_window(frame);
}

TEST_F(FollowedWindow, FrameRateReportIsSilentWhileHidden)
{
    Stage stage = xharness::make_stage(Placement::own, 0, 0);
    auto program = start_on(&stage);
    ASSERT_TRUE(wait_for_log("draw ", 10, 5));
    xharness::send_key(stage.window, XK_f);
    ASSERT_TRUE(program->wait_for_output(" fps\n", 5));

    Window cover = xharness::hide(stage, Hiding::covered);
    // Still for longer than a report's second: a line in flight has come.
    uint64_t still = 0;
    EXPECT_TRUE(xharness::wait_until_still(
        [&] {
            program->wait_for_output("never", 0.01);
            return uint64_t(program->out().size());
        },
        1.5, 20, &still))
        << "report lines 20 s after the window was covered";
    std::string before = program->out();
    xharness::sleep_for(2.5);  // two changes of the seconds field
    program->wait_for_output("never", 0.1);
    EXPECT_EQ(program->out(), before) << "report lines while hidden";

    xharness::show(stage, Hiding::covered, cover);
    for (double waited = 0; waited < 5 && program->out() == before; waited += 0.1)
        program->wait_for_output("never", 0.1);
    EXPECT_NE(program->out(), before) << "no report lines after being shown";
    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(10).exit_status, 0);
}

TEST_F(FollowedWindow, TheScreensRootIsNeverIdle)
{
    // Windows over the root are its own children: they never obscure it.
    Stage stage = xharness::make_stage(Placement::root, 0, 0);
    auto program = start_on(&stage);
    ASSERT_TRUE(wait_for_log("draw ", 10, 5));
    Window cover = xharness::hide(stage, Hiding::covered);
    size_t frames = draw_count();
    EXPECT_TRUE(wait_for_log("draw ", 10, frames + 20));
    program->signal(SIGTERM);
    xharness::RunResult result = program->wait(10);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(log_lines().back(), "cleanup");
    xharness::show(stage, Hiding::covered, cover);
}

}  // namespace
