// The host on Wayland, through the test effect: the effect is handed pixel
// sizes (the buffer follows the output's scale, also when it changes; at a
// fractional scale that sway serves with whole ones, the whole one above), a
// resized output or window reaches effect_reshape once per new size, the
// frame-rate key works in a window, and a surface the compositor does not
// ask to draw (on a hidden workspace, under an opaque overlay) commits and
// draws nothing until it is shown again, and still ends on a quit signal.
#include <signal.h>

#include <algorithm>

#include "tests/wayland/wayland_fixture.h"
// After gtest: Xlib's macros would break its headers.
#include "tests/harness/stage.h"

namespace {

class HostOnWayland : public OnSway {
protected:
    std::unique_ptr<xharness::Process> start_host(Placement placement, const HostLog& log,
                                                  const wlharness::Trace* trace = nullptr) const
    {
        std::vector<std::string> argv = placement_command("hosttest", placement);
        std::map<std::string, std::string> env = log.env();
        if (trace) {
            argv = trace->wrap(argv);
            for (const auto& [name, value] : trace->env())
                env[name] = value;
        }
        return sway->start(argv, env);
    }
    // Waits until the whole output (at least this share of it) shows the
    // test colour.
    bool wait_test_colour(const std::string& output = "HEADLESS-1", double timeout_s = 20,
                          double least_share = 1) const
    {
        return xharness::wait_until(
            [&] { return wlharness::share_of_colour(sway->screenshot(output), test_colour) >= least_share; },
            timeout_s, 0.1);
    }
};

// ---- pixel sizes ----

class Scale : public HostOnWayland, public testing::WithParamInterface<Placement> {};

TEST_P(Scale, TheBufferFollowsTheOutputsScaleAtFullPixelSize)
{
    HostLog log;
    wlharness::Trace trace;
    auto program = start_host(GetParam(), log, &trace);
    // A tiled window is first drawn at the size it chose, then at the tile's.
    ASSERT_TRUE(log.wait_last_size("1024 768")) << log.last_size();
    ASSERT_TRUE(log.wait_for("draw ", 20));
    const size_t draws_at_scale_1 = log.count("draw ");
    ASSERT_TRUE(sway->msg({"output", "HEADLESS-1", "scale", "2"}));
    // 512x384 logical pixels, drawn at 1024x768 with buffer scale 2.
    ASSERT_TRUE(log.wait_for("draw ", 20, draws_at_scale_1 + 5));
    EXPECT_GE(trace.lines_with(".set_buffer_scale(2)"), 1u) << "the buffer scale did not follow the output";
    EXPECT_EQ(log.last_size(), "1024 768") << "the effect was not handed pixel sizes";
    EXPECT_TRUE(wait_test_colour()) << "the picture does not cover the scaled output";
    ASSERT_TRUE(sway->msg({"output", "HEADLESS-1", "scale", "1"}));
    ASSERT_TRUE(log.wait_for("draw ", 20, log.count("draw ") + 5));
    EXPECT_GE(trace.lines_with(".set_buffer_scale(1)"), 1u);
    EXPECT_EQ(log.last_size(), "1024 768");
    program->signal(SIGTERM);
    expect_clean_end(program->wait(20));
}

INSTANTIATE_TEST_SUITE_P(Quick, Scale, testing::Values(Placement::overlay), placement_case_name);
INSTANTIATE_TEST_SUITE_P(All, Scale, testing::Values(Placement::window, Placement::root), placement_case_name);

// sway 1.7 offers no fractional scale: at 1.5 its output announces scale 2,
// and the surface is drawn at that whole scale (sway shrinks it), through no
// viewport.
class FractionalSway : public HostOnWayland {
protected:
    std::string config() const override { return "output HEADLESS-1 scale 1.5"; }
};

TEST_F(FractionalSway, DrawsAtTheWholeScaleAbove)
{
    HostLog log;
    wlharness::Trace trace;
    auto program = start_host(Placement::root, log, &trace);
    // 1024x768 at 1.5: 682x512 logical pixels (sway rounds down), drawn at
    // twice that.
    EXPECT_TRUE(log.wait_last_size("1364 1024")) << "last size " << log.last_size();
    ASSERT_TRUE(log.wait_for("draw ", 20, 3));
    EXPECT_GE(trace.lines_with(".set_buffer_scale(2)"), 1u);
    EXPECT_EQ(trace.lines_with(".set_destination("), 0u) << "a viewport without the fractional scale";
    // All but the edge that sway's shrinking leaves bare or blends (682 x
    // 1.5 is 1023 columns of 1024).
    EXPECT_TRUE(wait_test_colour("HEADLESS-1", 20, 0.99)) << "the picture does not cover the scaled output";
    program->signal(SIGTERM);
    expect_clean_end(program->wait(20));
}

// ---- resizes ----

class OutputResized : public HostOnWayland, public testing::WithParamInterface<Placement> {};

TEST_P(OutputResized, IsFollowedLikeAResizedWindow)
{
    HostLog log;
    auto program = start_host(GetParam(), log);
    ASSERT_TRUE(log.wait_last_size("1024 768"));
    for (const char* mode : {"800x600", "1280x720"}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(sway->msg({"output", "HEADLESS-1", "resolution", mode}));
        std::string size = mode;
        size[size.find('x')] = ' ';
        EXPECT_TRUE(log.wait_last_size(size)) << "last size " << log.last_size();
        EXPECT_EQ(log.count("reshape " + size), 1u);
        EXPECT_TRUE(wait_test_colour());
    }
    program->signal(SIGTERM);
    expect_clean_end(program->wait(20));
}

INSTANTIATE_TEST_SUITE_P(Quick, OutputResized, testing::Values(Placement::root), placement_case_name);
INSTANTIATE_TEST_SUITE_P(All, OutputResized, testing::Values(Placement::window, Placement::overlay), placement_case_name);

using HostWindow = HostOnWayland;

// A second window beside it halves its width; closing that gives it back.
TEST_F(HostWindow, AResizeReachesReshapeOncePerNewSize)
{
    HostLog log, other_log;
    auto program = start_host(Placement::window, log);
    ASSERT_TRUE(log.wait_last_size("1024 768"));
    auto other = start_host(Placement::window, other_log);
    EXPECT_TRUE(log.wait_last_size("512 768")) << "last size " << log.last_size();
    other->signal(SIGTERM);
    expect_clean_end(other->wait(20));
    EXPECT_TRUE(log.wait_last_size("1024 768")) << "last size " << log.last_size();
    ASSERT_TRUE(log.wait_for("draw ", 20, log.count("draw ") + 3));
    // From the halving on: one reshape for each of the two sizes.
    const std::vector<std::string> reshapes = log.lines("reshape ");
    const auto halved = std::find(reshapes.begin(), reshapes.end(), "reshape 512 768");
    ASSERT_NE(halved, reshapes.end());
    EXPECT_EQ(std::vector<std::string>(halved, reshapes.end()),
              (std::vector<std::string>{"reshape 512 768", "reshape 1024 768"}));
    program->signal(SIGTERM);
    expect_clean_end(program->wait(20));
}

// Where the compositor lets the program choose (a floating window), the
// window is a third of the output's width and height.
class FloatingWindow : public HostOnWayland {
protected:
    std::string config() const override { return "for_window [app_id=\"hosttest\"] floating enable"; }
};

TEST_F(FloatingWindow, IsAThirdOfTheOutput)
{
    HostLog log;
    auto program = start_host(Placement::window, log);
    ASSERT_TRUE(log.wait_for("draw ", 20, 3)) << program->err();
    // Tiled, it would be the whole output's 1024 768.
    EXPECT_EQ(log.last_size(), "341 256");
    program->signal(SIGTERM);
    expect_clean_end(program->wait(20));
}

TEST_F(HostWindow, FTogglesTheFrameRateReport)
{
    HostLog log;
    auto program = start_host(Placement::window, log);
    ASSERT_TRUE(log.wait_for("draw ", 20));
    ASSERT_TRUE(sway->key("f"));
    EXPECT_TRUE(program->wait_for_output(" fps\n", 20)) << program->out();
    program->signal(SIGTERM);
    const xharness::RunResult result = program->wait(20);
    expect_clean_end(result);
    // "%.4f fps", one line each.
    double fps = 0;
    EXPECT_EQ(std::sscanf(result.out.c_str(), "%lf fps", &fps), 1) << result.out;
    EXPECT_GT(fps, 0);
}

// ---- hidden ----

enum class Hiding { other_workspace, under_overlay };

struct HiddenCase {
    Placement placement;
    Hiding hiding;
};

class Hidden : public HostOnWayland, public testing::WithParamInterface<HiddenCase> {
protected:
    // Takes the program's surface out of sight; returns what covers it.
    std::unique_ptr<xharness::Process> hide(Hiding hiding, const HostLog& cover_log) const
    {
        if (hiding == Hiding::other_workspace) {
            EXPECT_TRUE(sway->msg({"workspace", "2"}));
            return nullptr;
        }
        return start_host(Placement::overlay, cover_log);
    }
    void show(Hiding hiding, std::unique_ptr<xharness::Process> cover) const
    {
        if (hiding == Hiding::other_workspace) {
            EXPECT_TRUE(sway->msg({"workspace", "1"}));
            return;
        }
        cover->signal(SIGTERM);
        expect_clean_end(cover->wait(20));
    }
};

TEST_P(Hidden, CommitsAndDrawsNothingUntilShownAndEndsOnASignalMeanwhile)
{
    const HiddenCase c = GetParam();
    HostLog log, cover_log;
    wlharness::Trace trace;
    auto program = start_host(c.placement, log, &trace);
    ASSERT_TRUE(log.wait_for("draw ", 20, 3));
    std::unique_ptr<xharness::Process> cover;
    expect_idle_while_hidden(
        *program, log, trace, [&] { cover = hide(c.hiding, cover_log); },
        [&] { show(c.hiding, std::move(cover)); });
}

std::string hidden_name(const testing::TestParamInfo<HiddenCase>& info)
{
    return std::string(placement_name(info.param.placement)) +
           (info.param.hiding == Hiding::other_workspace ? "_on_another_workspace" : "_under_an_overlay");
}

INSTANTIATE_TEST_SUITE_P(Quick, Hidden, testing::Values(HiddenCase{Placement::window, Hiding::other_workspace}),
                         hidden_name);
INSTANTIATE_TEST_SUITE_P(All, Hidden,
                         testing::Values(HiddenCase{Placement::window, Hiding::under_overlay},
                                         HiddenCase{Placement::root, Hiding::under_overlay}),
                         hidden_name);

}  // namespace
