// The frame loop through the test effect: quit keys, close request, signals,
// the frame-rate report, resizes and pacing.
#include "tests/host/host_fixture.h"

#include <X11/keysym.h>
#include <signal.h>

#include <algorithm>
#include <regex>

namespace {

struct KeyCase {
    const char* name;
    unsigned long keysym;
    bool control;
};

class QuitKey : public HostProgram, public testing::WithParamInterface<KeyCase> {};

TEST_P(QuitKey, EndsWithCleanupAndStatusZero)
{
    auto program = start({});
    Window w = xharness::find_window("hosttest");
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(wait_for_log("draw ", 10, 5));
    xharness::send_key(w, GetParam().keysym, GetParam().control);
    xharness::RunResult result = program->wait(10);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(log_lines().back(), "cleanup");
}

INSTANTIATE_TEST_SUITE_P(Keys, QuitKey,
                         testing::Values(KeyCase{"q", XK_q, false}, KeyCase{"Q", XK_Q, false},
                                         KeyCase{"Escape", XK_Escape, false},
                                         KeyCase{"CtrlC", XK_c, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostProgram, OtherKeysAreIgnored)
{
    auto program = start({});
    Window w = xharness::find_window("hosttest");
    ASSERT_TRUE(wait_for_log("draw ", 10, 5));
    xharness::send_key(w, XK_a);
    xharness::send_key(w, XK_c);
    size_t frames = log_lines("draw ").size();
    EXPECT_TRUE(wait_for_log("draw ", 10, frames + 10));
    EXPECT_TRUE(program->running());
}

TEST_F(HostProgram, CloseRequestEnds)
{
    auto program = start({});
    Window w = xharness::find_window("hosttest");
    ASSERT_TRUE(wait_for_log("draw ", 10, 5));
    xharness::send_delete_window(w);
    xharness::RunResult result = program->wait(10);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(log_lines().back(), "cleanup");
}

class QuitSignal : public HostProgram, public testing::WithParamInterface<int> {};

TEST_P(QuitSignal, EndsWithCleanupAndStatusZero)
{
    auto program = start({});
    Window w = xharness::find_window("hosttest");
    ASSERT_TRUE(wait_for_log("draw ", 10, 5));
    program->signal(GetParam());
    xharness::RunResult result = program->wait(10);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(log_lines().back(), "cleanup");
    EXPECT_EQ(xharness::geometry(w).width, 0) << "own window destroyed";
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignal, testing::Values(SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGHUP, SIGUSR1),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST_F(HostProgram, KeyFTogglesTheFrameRateReport)
{
    auto program = start({});
    Window w = xharness::find_window("hosttest");
    ASSERT_TRUE(wait_for_log("draw ", 10, 5));
    EXPECT_EQ(program->out(), "");
    xharness::send_key(w, XK_f);
    ASSERT_TRUE(program->wait_for_output(" fps\n", 5));
    ASSERT_TRUE(program->wait_for_output(" fps\n", 0));
    // Every line is "%.4f fps".
    ASSERT_TRUE(program->wait_for_output("fps\n", 3));
    std::regex line("([0-9]+\\.[0-9]{4} fps\n)+");
    xharness::send_key(w, XK_f);
    xharness::sleep_for(0.3);  // let a line in flight arrive
    program->wait_for_output("never", 0.2);
    std::string report = program->out();
    EXPECT_TRUE(std::regex_match(report, line)) << report;
    xharness::sleep_for(2.2);  // two changes of the seconds field with the report off
    program->wait_for_output("never", 0.1);
    EXPECT_EQ(program->out(), report);
    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(10).exit_status, 0);
}

TEST_F(HostProgram, ResizeReshapesOnceAndMoveDoesNot)
{
    auto program = start({});
    Window w = xharness::find_window("hosttest");
    ASSERT_TRUE(wait_for_log("draw ", 10, 5));
    xharness::move_window(w, 30, 40);
    size_t frames = log_lines("draw ").size();
    ASSERT_TRUE(wait_for_log("draw ", 10, frames + 10));
    EXPECT_TRUE(log_lines("reshape").empty());

    xharness::resize_window(w, 400, 300);
    ASSERT_TRUE(wait_for_log("reshape", 10));
    frames = log_lines("draw ").size();
    ASSERT_TRUE(wait_for_log("draw ", 10, frames + 10));
    EXPECT_EQ(log_lines("reshape"), std::vector<std::string>{"reshape 400 300"});
    EXPECT_TRUE(is_test_colour(xharness::screenshot(w).at(390, 290)));
    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(10).exit_status, 0);
}

TEST_F(HostProgram, ResizeDuringTheClearingIsNotLost)
{
    auto program = start({});
    Window w = xharness::find_window("hosttest");
    ASSERT_TRUE(wait_for_log("draw ", 10, 5));
    // Both configure events arrive together: the first one's clearing would
    // swallow the second.
    Display* d = xharness::display();
    XResizeWindow(d, w, 400, 300);
    XResizeWindow(d, w, 500, 350);
    XSync(d, False);
    ASSERT_TRUE(wait_for_log("reshape 500 350", 10));
    size_t frames = log_lines("draw ").size();
    ASSERT_TRUE(wait_for_log("draw ", 10, frames + 5));
    EXPECT_EQ(log_lines("reshape").back(), "reshape 500 350");
    EXPECT_TRUE(is_test_colour(xharness::screenshot(w).at(495, 345)));
    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(10).exit_status, 0);
}

// "--maxfps 50" with frames that fit in the interval and with frames slower
// than it: the first frame gets 0, every later one the time between its start
// and the previous one's on the clock the effect is handed, so the effect's
// animation keeps pace with that clock.
struct PacedCase {
    const char* name;
    const char* draw_ms;  // HOSTTEST_DRAW_MS
    double least_s;       // no frame time below this
    double median_s;      // the typical frame time, ±4 ms; 0: not checked
};

class MaxFps : public HostProgram, public testing::WithParamInterface<PacedCase> {};

TEST_P(MaxFps, FrameTimesFollowTheClock)
{
    const PacedCase& c = GetParam();
    auto program = start({"--maxfps", "50"}, {{"HOSTTEST_DRAW_MS", c.draw_ms}});
    ASSERT_TRUE(wait_for_log("draw ", 20, 60));
    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(10).exit_status, 0);
    std::vector<DrawLine> all = draws();
    ASSERT_GE(all.size(), 60u);
    EXPECT_EQ(all[0].frame_time, 0.0);
    std::vector<double> rest;
    for (size_t i = 1; i < all.size(); ++i) {
        // Both are logged to the microsecond; the frame time passed as a float.
        EXPECT_NEAR(all[i].frame_time, all[i].now - all[i - 1].now, 3e-6) << "frame " << i;
        EXPECT_GE(all[i].frame_time, c.least_s) << "frame " << i;
        rest.push_back(all[i].frame_time);
    }
    std::sort(rest.begin(), rest.end());
    if (c.median_s > 0) {
        EXPECT_NEAR(rest[rest.size() / 2], c.median_s, 0.004);
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, MaxFps,
                         testing::Values(PacedCase{"Fast", "0", 0.0, 0.02},
                                         PacedCase{"Slow", "30", 0.03 - 1e-6, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostProgram, DefaultsRunWithVsyncRequested)
{
    // Mesa under Xvfb answers the swap-interval request with an X error;
    // the default --vsync 1 must survive it.
    auto program = start({});
    ASSERT_TRUE(wait_for_log("draw ", 10, 20));
    EXPECT_TRUE(program->running());
    program->signal(SIGTERM);
    xharness::RunResult result = program->wait(10);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
}

}  // namespace
