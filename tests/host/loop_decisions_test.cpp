// The shared frame loop's decisions, through a fake back end that plays a
// script of window-system answers on a clock of its own (fake_back_end.h):
// pacing, quits, resizes seen and unseen, pauses, the frame-rate report. What
// only a real server shows stays in the X and Wayland tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/fake_back_end.h"

namespace {

constexpr int k50Fps = 20000;  // µs between frame starts at --maxfps 50

struct LoopCase {
    const char* name;
    int frame_interval_us;
    std::vector<Answer> script;
    const char* transcript;
};

class LoopDecision : public testing::TestWithParam<LoopCase> {};

TEST_P(LoopDecision, FollowsTheScript)
{
    EXPECT_EQ(run_loop(GetParam().script, GetParam().frame_interval_us), GetParam().transcript);
}

const FrameWait after_pause = FrameWait::after_pause;
const FrameWait events_came = FrameWait::events;

INSTANTIATE_TEST_SUITE_P(
    Quick, LoopDecision,
    testing::Values(
        // Frames of 5 ms at 50 fps: the first gets 0, each later one the
        // 20 ms since the one before, the rest of each interval slept.
        LoopCase{"paced_frames", k50Fps, {W(), E(), W(), E(), W(), E()},
                 "start wait draw 0 swap events sleep 15 wait draw 20 swap events sleep 15 "
                 "wait draw 20 swap events sleep 15 wait"},
        // A frame 2.5 intervals long: no sleep, the next frame gets its whole
        // length and the one after that keeps to the grid again.
        LoopCase{"late_frame_skips_grid_points", k50Fps, {W().drawing(50), E(), W(), E()},
                 "start wait draw 0 swap events wait draw 50 swap events sleep 5 wait"},
        LoopCase{"no_limit_no_sleep", 0, {W(), E(), W(), E()},
                 "start wait draw 0 swap events wait draw 5 swap events wait"},
        // A quit signal is looked at when a round starts: the round it came
        // in is finished, its sleep too, and no wait follows.
        LoopCase{"quit_signal_at_the_start_of_a_round", k50Fps, {W(), E().signal(), W(), E()},
                 "start wait draw 0 swap events sleep 15"},
        LoopCase{"quit_signal_while_waiting", k50Fps, {W(events_came).signal(), W()},
                 "start wait"},
        LoopCase{"window_end", k50Fps, {W(), E().ending(), W()},
                 "start wait draw 0 swap events"},
        LoopCase{"quit_key_while_waiting", k50Fps, {W(events_came).typed("q"), W()},
                 "start wait"},
        // A program that ends has no use for a reshape.
        LoopCase{"quit_key_before_a_resize", k50Fps, {W(), E().typed("q").size(400, 300)},
                 "start wait draw 0 swap events"},
        LoopCase{"resize_seen_cleared_and_reshaped_at_once", k50Fps,
                 {W(), E().size(400, 300), W(), E()},
                 "start wait draw 0 swap events clear reshape 400x300 sleep 15 "
                 "wait draw 20 swap events sleep 15 wait"},
        LoopCase{"resize_then_draw", k50Fps, {W().size(400, 300), E()},
                 "start wait clear reshape 400x300 draw 0 swap events sleep 15 wait"},
        LoopCase{"same_size_no_reshape", k50Fps, {W(), E().size(640, 480)},
                 "start wait draw 0 swap events sleep 15 wait"},
        // Unseen: no pacing sleep, no reshape until the surface is seen again;
        // the pause of 3 s reaches the effect as one interval.
        LoopCase{"resize_unseen_put_off_until_seen", k50Fps,
                 {W(), E().size(400, 300).unseen(), W(after_pause).took(3000), W(), E()},
                 "start wait draw 0 swap events wait clear reshape 400x300 "
                 "wait draw 20 swap events sleep 15 wait"},
        LoopCase{"frame_time_after_a_pause", k50Fps,
                 {W(), E().unseen(), W(after_pause).took(3000), W(), E()},
                 "start wait draw 0 swap events wait wait draw 20 swap events sleep 15 wait"},
        // Keys and sizes that come while waiting: the keys taken at once, the
        // size kept for the showing.
        LoopCase{"events_while_waiting", k50Fps,
                 {W(events_came).typed("a").size(400, 300).unseen(), W(after_pause), W(), E()},
                 "start wait wait clear reshape 400x300 wait draw 20 swap events sleep 15 wait"}),
    [](const auto& info) { return std::string(info.param.name); });

struct KeyCase {
    const char* name;
    const char* key;
    bool ends;
};

class LoopKey : public testing::TestWithParam<KeyCase> {};

TEST_P(LoopKey, EndsTheLoopOrNot)
{
    std::string ended = "start wait draw 0 swap events";
    std::string went_on = ended + " sleep 15 wait";
    EXPECT_EQ(run_loop({W(), E().typed(GetParam().key)}, k50Fps),
              GetParam().ends ? ended : went_on);
}

INSTANTIATE_TEST_SUITE_P(Quick, LoopKey,
                         testing::Values(KeyCase{"q", "q", true}, KeyCase{"Q", "Q", true},
                                         KeyCase{"Escape", "\x1b", true},
                                         KeyCase{"CtrlC", "\x03", true},
                                         KeyCase{"a", "a", false}, KeyCase{"f", "f", false},
                                         KeyCase{"space", " ", false},
                                         KeyCase{"quit_after_others", "afq", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// At 2 fps: "f" switches the report on; the interval under way when it came
// counts for nothing, then each change of the clock's seconds prints one line;
// "f" again silences it. A pause starts a fresh interval: no line averages
// over it.
TEST(LoopReport, OneLinePerSecondFromTheSecondChangeOn)
{
    std::vector<Answer> script = {W(), E().typed("f")};
    for (int i = 0; i < 6; ++i)  // frames at 1000.5 s .. 1003.0 s
        script.insert(script.end(), {W(), E()});
    script.insert(script.end(), {W(), E().typed("f")});
    for (int i = 0; i < 4; ++i)
        script.insert(script.end(), {W(), E()});
    testing::internal::CaptureStdout();
    run_loop(script, 500000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "2.0000 fps\n2.0000 fps\n");
}

TEST(LoopReport, APauseStartsAFreshInterval)
{
    std::vector<Answer> script = {W(), E().typed("f")};
    for (int i = 0; i < 4; ++i)  // frames at 1000.5 s .. 1002.0 s: one line
        script.insert(script.end(), {W(), E()});
    script.insert(script.end(), {W(), E().unseen(), W(after_pause).took(10000)});
    for (int i = 0; i < 3; ++i)  // 1.5 s after the pause: the first change only restarts
        script.insert(script.end(), {W(), E()});
    testing::internal::CaptureStdout();
    run_loop(script, 500000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "2.0000 fps\n");
}

}  // namespace
