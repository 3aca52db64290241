// Faults a screen saver meets when it runs unattended: the X server goes
// away, the daemon destroys the window it handed over, the process is stopped
// and continued, the wall clock is stepped, a quit signal arrives during
// start-up. Each must end or recover the way a user wants: promptly, with a
// message where it ends, never hanging, spinning or dumping core.
// The host is tested through its test effect (which logs every frame), the
// three programs through their frame-rate report ("f" in an own window).
#include "tests/host/host_fixture.h"

#include <X11/keysym.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>

namespace {

double monotonic_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- the clock-stepping preload ----
// Environment that preloads the fake clock into a program, its offset read
// from file (whole seconds). Sanitizer builds preload their module keeper
// too (the harness sets it; an explicit LD_PRELOAD would replace it).
std::map<std::string, std::string> fake_clock_env(const std::string& file)
{
    std::string preload = FAKE_CLOCK_LIBRARY;
    if (const char* keeper = std::getenv("SAVERS_CHILD_PRELOAD"))
        preload = std::string(keeper) + ":" + preload;
    return {{"LD_PRELOAD", preload}, {"FAKE_CLOCK_FILE", file}};
}

// Writes the offset so that a reader never sees a half-written file.
void set_clock_offset(const std::string& file, long long seconds)
{
    std::string temporary = file + ".new";
    std::ofstream(temporary) << seconds << "\n";
    ASSERT_EQ(std::rename(temporary.c_str(), file.c_str()), 0);
}

// ---- the host, through its test effect ----

struct DrawLine {
    double now;         // the time effect_draw was given, seconds since the epoch
    double frame_time;  // seconds
};

class HostFault : public HostProgram {
protected:
    std::vector<DrawLine> draws() const
    {
        std::vector<DrawLine> found;
        for (const auto& line : log_lines("draw ")) {
            DrawLine d;
            if (std::sscanf(line.c_str(), "draw %lf %lf", &d.now, &d.frame_time) == 2)
                found.push_back(d);
        }
        return found;
    }
};

TEST_F(HostFault, ServerKilledEndsPromptlyWithMessage)
{
    auto program = start({});
    ASSERT_NE(xharness::find_window("hosttest"), 0u);
    ASSERT_TRUE(wait_for_log("draw ", 10, 5));
    xharness::stop_server();
    xharness::RunResult result = program->wait(5);
    EXPECT_FALSE(result.timed_out) << "still running after the server went away";
    EXPECT_EQ(result.signal, 0) << "ended by a signal (a crash)";
    EXPECT_NE(result.exit_status, 0);
    EXPECT_FALSE(result.err.empty()) << "no message";
}

TEST_F(HostFault, GuestWindowDestroyedByItsOwnerEnds)
{
    Window guest = xharness::create_window(320, 200);
    auto program = start({"-window-id", std::to_string(guest)});
    ASSERT_TRUE(wait_for_log("draw ", 10, 5));
    xharness::destroy_window(guest);
    xharness::RunResult result = program->wait(5);
    EXPECT_FALSE(result.timed_out) << "still running into a destroyed window";
    EXPECT_EQ(result.signal, 0) << "ended by a signal (a crash)";
    EXPECT_NE(result.exit_status, 0);
    EXPECT_FALSE(result.err.empty()) << "no message";
}

// Stopped for a while and continued: the frames after the pause keep to the
// --maxfps grid instead of catching up with a burst. Pauses shorter and
// longer than the pacing's clock-step threshold take different paths.
class HostStopContinue : public HostFault, public testing::WithParamInterface<double> {};

TEST_P(HostStopContinue, ResumesWithoutBurst)
{
    const double pause_s = GetParam();
    auto program = start({"--maxfps", "50"});
    ASSERT_TRUE(wait_for_log("draw ", 10, 20));
    program->signal(SIGSTOP);
    xharness::sleep_for(pause_s);
    size_t before = draws().size();
    program->signal(SIGCONT);
    ASSERT_TRUE(wait_for_log("draw ", 10, before + 60)) << "frames did not resume";

    std::vector<DrawLine> all = draws();
    // The resumed frame follows the only gap near the pause's length.
    size_t resumed = 0;
    for (size_t i = 1; i < all.size(); ++i)
        if (all[i].now - all[i - 1].now > pause_s * 0.8)
            resumed = i;
    ASSERT_GT(resumed, 0u) << "no pause seen in the frame times";
    int in_first_second = 0;
    for (size_t i = resumed; i < all.size() && all[i].now < all[resumed].now + 1.0; ++i)
        ++in_first_second;
    EXPECT_LE(in_first_second, 50 + 5) << "a burst of frames after the pause";
    EXPECT_GE(in_first_second, 25) << "the frame rate did not recover";
    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(5).exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(Pauses, HostStopContinue, testing::Values(1.5, 6.5),
                         [](const auto& info) {
                             return "Pause" + std::to_string(int(info.param * 10)) + "ds";
                         });

// The wall clock stepped back an hour, forward a day, or both in turn (each
// offset is from the real clock): frames
// keep coming, effect_draw sees the new time, and no frame time is negative
// or a day long.
struct ClockSteps {
    const char* name;
    std::vector<long long> offsets_s;  // applied one after another
};

class HostClockStep : public HostFault, public testing::WithParamInterface<ClockSteps> {};

TEST_P(HostClockStep, FramesKeepComing)
{
    std::string clock_file = log_path + ".clock";
    set_clock_offset(clock_file, 0);
    auto program = start({"--maxfps", "50"}, fake_clock_env(clock_file));
    ASSERT_TRUE(wait_for_log("draw ", 10, 10));
    long long previous = 0;
    for (long long offset : GetParam().offsets_s) {
        double before_now = draws().back().now;
        set_clock_offset(clock_file, offset);
        size_t before = draws().size();
        ASSERT_TRUE(wait_for_log("draw ", 5, before + 50))
            << "frames stopped after stepping the clock to " << offset << " s";
        std::vector<DrawLine> after = draws();
        EXPECT_NEAR(after.back().now - before_now, double(offset - previous), 10.0)
            << "the step did not reach the program";
        for (size_t i = before; i < after.size(); ++i) {
            EXPECT_GE(after[i].frame_time, 0.0) << "frame " << i;
            EXPECT_LT(after[i].frame_time, 1.0) << "frame " << i;
        }
        previous = offset;
    }
    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(5).exit_status, 0);
    std::remove(clock_file.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, HostClockStep,
    testing::Values(ClockSteps{"BackAnHour", {-3600}}, ClockSteps{"ForwardADay", {86400}},
                    ClockSteps{"BackThenForward", {-3600, 86400}}),
    [](const auto& info) { return std::string(info.param.name); });

// The frame-rate report goes on after the clock steps back (it waits for the
// seconds field to grow, which after a step back would take the step's length).
TEST_F(HostFault, FrameRateReportGoesOnAfterClockStepsBack)
{
    std::string clock_file = log_path + ".clock";
    set_clock_offset(clock_file, 0);
    auto program = start({"--maxfps", "50"}, fake_clock_env(clock_file));
    Window w = xharness::find_window("hosttest");
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(wait_for_log("draw ", 10, 5));
    xharness::send_key(w, XK_f);
    ASSERT_TRUE(program->wait_for_output(" fps\n", 5)) << "no report before the step";
    set_clock_offset(clock_file, -3600);
    xharness::sleep_for(0.2);
    size_t lines = std::count(program->out().begin(), program->out().end(), '\n');
    std::string seen;
    double deadline = monotonic_seconds() + 5;
    while (monotonic_seconds() < deadline &&
           size_t(std::count(program->out().begin(), program->out().end(), '\n')) < lines + 2)
        program->wait_for_output("never printed", 0.1);
    EXPECT_GE(size_t(std::count(program->out().begin(), program->out().end(), '\n')), lines + 2)
        << "the report stopped after the clock stepped back";
    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(5).exit_status, 0);
    std::remove(clock_file.c_str());
}

}  // namespace
