// The pacing grid with a fake clock: sleeps advance the fake time, and a
// per-test hook can step the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/pacing.h"

namespace {

int64_t fake_now_us = 0;                 // the fake wall clock, µs since the epoch
std::vector<long> sleeps;                // every requested sleep, µs
int64_t overshoot_us = 0;                // added to every sleep
int64_t step_at_first_sleep_us = 0;      // clock step applied during the first sleep

void fake_read(timeval* now)
{
    now->tv_sec = static_cast<time_t>(fake_now_us / 1000000);
    now->tv_usec = static_cast<suseconds_t>(fake_now_us % 1000000);
}

void fake_sleep(long micros)
{
    sleeps.push_back(micros);
    fake_now_us += micros + overshoot_us;
    if (sleeps.size() == 1)
        fake_now_us += step_at_first_sleep_us;
}

const FrameClock fake_clock = {fake_read, fake_sleep};

class Pacing : public testing::Test {
protected:
    void SetUp() override
    {
        fake_now_us = 1700000000LL * 1000000 + 999990;  // near a seconds boundary
        sleeps.clear();
        overshoot_us = 0;
        step_at_first_sleep_us = 0;
        fake_read(&reference);
        now = reference;
    }
    int64_t behind_us() { return time_diff_us(now, reference); }
    timeval now{}, reference{};
};

TEST_F(Pacing, EarlyFrameSleepsToTheGridPoint)
{
    fake_now_us += 3000;  // the frame took 3 ms of a 20 ms interval
    int frame_us = pace_frame(&now, &reference, 20000, fake_clock);
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(sleeps[0], 17000);
    EXPECT_EQ(frame_us, 20000);
    EXPECT_EQ(behind_us(), 0);
    EXPECT_LT(reference.tv_usec, 1000000);
}

TEST_F(Pacing, LateFrameSkipsGridPointsWithoutSleeping)
{
    fake_now_us += 50000;  // 2.5 intervals of 20 ms
    int frame_us = pace_frame(&now, &reference, 20000, fake_clock);
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(frame_us, 50000);
    EXPECT_EQ(behind_us(), 10000);  // advanced by two intervals, half a one left
    // The next frame is paced to the next grid point, half an interval after
    // the late one's start, and its frame time is that half interval: the
    // late round's leftover is not counted again.
    fake_now_us += 1000;
    frame_us = pace_frame(&now, &reference, 20000, fake_clock);
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(sleeps[0], 9000);
    EXPECT_EQ(frame_us, 10000);
    EXPECT_EQ(behind_us(), 0);
}

TEST_F(Pacing, ExactMultipleLeavesOneIntervalBehind)
{
    fake_now_us += 40000;
    EXPECT_EQ(pace_frame(&now, &reference, 20000, fake_clock), 40000);
    EXPECT_EQ(behind_us(), 20000);
}

TEST_F(Pacing, OvershootDoesNotDriftTheGrid)
{
    overshoot_us = 700;  // every sleep ends late
    timeval start = reference;
    for (int i = 0; i < 100; ++i)
        pace_frame(&now, &reference, 20000, fake_clock);
    EXPECT_EQ(time_diff_us(reference, start), 100 * 20000);
}

// Runs of frames of a fixed cost with sleeps that overshoot, the clock
// stepped during one frame's drawing: the frame times handed on add up to
// the time that really passed. Without a step they are exact; the frame
// across a step is handed one nominal interval in place of its unknown
// length, so the sum is off by at most the longer of the two.
struct RunCase {
    const char* name;
    int interval_us;
    int64_t cost_us;       // each frame's drawing
    int64_t overshoot_us;  // added to every sleep
    int64_t step_us;       // clock step during frame 500's drawing
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class FrameTimesAddUp : public Pacing, public testing::WithParamInterface<RunCase> {};

TEST_P(FrameTimesAddUp, ToTheTimeThatPassed)
{
    const RunCase& c = GetParam();
    overshoot_us = c.overshoot_us;
    const int64_t start_us = fake_now_us;
    int64_t handed_us = 0;
    for (int i = 0; i < 1000; ++i) {
        fake_now_us += c.cost_us;
        if (i == 500)
            fake_now_us += c.step_us;
        int frame_us = pace_frame(&now, &reference, c.interval_us, fake_clock);
        ASSERT_GE(frame_us, 0) << "frame " << i;
        handed_us += frame_us;
    }
    const int64_t passed_us = fake_now_us - c.step_us - start_us;
    if (c.step_us == 0) {
        EXPECT_EQ(handed_us, passed_us);
    } else {
        EXPECT_NEAR(static_cast<double>(handed_us), static_cast<double>(passed_us),
                    static_cast<double>(std::max<int64_t>(c.interval_us, c.cost_us)));
    }
    // Fast frames keep to the grid whatever the sleeps overshoot.
    if (c.cost_us + c.overshoot_us < c.interval_us) {
        EXPECT_EQ(behind_us(), c.overshoot_us);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FrameTimesAddUp,
    testing::Values(RunCase{"Fast", 10000, 3000, 0, 0}, RunCase{"Overshoot100us", 10000, 3000, 100, 0},
                    RunCase{"Overshoot1ms", 10000, 3000, 1000, 0},
                    RunCase{"OneAndAHalfIntervals", 10000, 15000, 0, 0},
                    RunCase{"TwoAndAHalfIntervals", 10000, 25000, 0, 0},
                    RunCase{"SixtyHertzSlow", 16667, 20000, 0, 0},
                    RunCase{"SlowWithOvershoot", 20000, 23000, 700, 0},
                    RunCase{"NoLimit", 0, 4321, 0, 0},
                    RunCase{"FastStepBack", 10000, 3000, 500, -3600LL * 1000000},
                    RunCase{"SlowStepForward", 10000, 25000, 0, 86400LL * 1000000},
                    RunCase{"SlowStepBackAMillisecond", 16667, 20000, 0, -1000},
                    RunCase{"NoLimitStepBack", 0, 4321, 0, -3600LL * 1000000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pacing, NoLimitMeasuresTheRound)
{
    fake_now_us += 1234;
    EXPECT_EQ(pace_frame(&now, &reference, 0, fake_clock), 1234);
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(behind_us(), 0);
}

struct StepCase {
    const char* name;
    int interval_us;
    int64_t step_us;
};

class ClockStep : public Pacing, public testing::WithParamInterface<StepCase> {};

TEST_P(ClockStep, ResynchronisesAtOnce)
{
    const StepCase& c = GetParam();
    fake_now_us += c.step_us;
    int frame_us = pace_frame(&now, &reference, c.interval_us, fake_clock);
    EXPECT_TRUE(sleeps.empty()) << "no waiting for the clock to catch up";
    EXPECT_EQ(frame_us, c.interval_us);
    EXPECT_EQ(behind_us(), 0);
    // Frames go on at the normal rate afterwards.
    fake_now_us += 1000;
    frame_us = pace_frame(&now, &reference, c.interval_us, fake_clock);
    EXPECT_EQ(frame_us, c.interval_us == 0 ? 1000 : c.interval_us);
    EXPECT_LE(sleeps.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Steps, ClockStep,
                         testing::Values(StepCase{"BackAnHour", 20000, -3600LL * 1000000},
                                         StepCase{"ForwardADay", 20000, 86400LL * 1000000},
                                         StepCase{"BackUnlimited", 0, -3600LL * 1000000},
                                         StepCase{"ForwardUnlimited", 0, 86400LL * 1000000},
                                         StepCase{"BackAMillisecond", 10000, -1000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pacing, StepDuringTheSleepIsCaughtToo)
{
    fake_now_us += 1000;
    step_at_first_sleep_us = -3600LL * 1000000;
    EXPECT_EQ(pace_frame(&now, &reference, 20000, fake_clock), 20000);
    EXPECT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(behind_us(), 0);
}

// After a pause with no frames (the window unseen), however long: no sleep,
// a new grid from the current time, and one nominal interval as the frame
// time (0 with no limit), as after a clock step.
TEST_F(Pacing, ResumeAfterAPauseStartsAFreshGrid)
{
    for (int interval_us : {20000, 0}) {
        SCOPED_TRACE(interval_us);
        fake_now_us += 3600LL * 1000000 + 1234;  // an hour unseen
        int frame_us = resume_pacing(&now, &reference, interval_us, fake_clock);
        EXPECT_TRUE(sleeps.empty());
        EXPECT_EQ(frame_us, interval_us);
        EXPECT_EQ(time_diff_us(now, timeval{time_t(fake_now_us / 1000000),
                                            suseconds_t(fake_now_us % 1000000)}), 0);
        EXPECT_EQ(behind_us(), 0);
        // The next frame keeps to the new grid.
        fake_now_us += 5000;
        frame_us = pace_frame(&now, &reference, interval_us, fake_clock);
        EXPECT_EQ(frame_us, interval_us ? interval_us : 5000);
        sleeps.clear();
    }
}

TEST(TimeArithmetic, DiffAndAdd)
{
    timeval a{100, 999999}, b{99, 1};
    EXPECT_EQ(time_diff_us(a, b), 1999998);
    EXPECT_EQ(time_diff_us(b, a), -1999998);
    add_us(&a, 1);
    EXPECT_EQ(a.tv_sec, 101);
    EXPECT_EQ(a.tv_usec, 0);
    add_us(&a, 2500000);
    EXPECT_EQ(a.tv_sec, 103);
    EXPECT_EQ(a.tv_usec, 500000);
}

}  // namespace
