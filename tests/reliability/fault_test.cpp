// Faults a screen saver meets when it runs unattended: the X server goes
// away, the daemon destroys the window it handed over, the process is stopped
// and continued, the wall clock is stepped, a quit signal arrives during
// start-up. Each must end or recover the way a user wants: promptly, with a
// message where it ends, never hanging, spinning or dumping core.
// The host is tested through its test effect (which logs every frame), the
// three programs through their frame-rate report ("f" in an own window).
#include "tests/harness/scratch_folder.h"
#include "tests/host/host_fixture.h"

#include <X11/keysym.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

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

// Environment that preloads the X fault shim (the settings are its own
// variables: X_FAULT_TERM_AFTER_OPEN, X_FAULT_WATCH_GEOMETRY).
std::map<std::string, std::string> x_fault_env(std::map<std::string, std::string> settings)
{
    std::string preload = X_FAULT_SHIM;
    if (const char* keeper = std::getenv("SAVERS_CHILD_PRELOAD"))
        preload = std::string(keeper) + ":" + preload;
    settings["LD_PRELOAD"] = preload;
    return settings;
}

std::string hex(Window w)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(w));
    return text;
}

// Writes the offset so that a reader never sees a half-written file.
void set_clock_offset(const std::string& file, long long seconds)
{
    std::string temporary = file + ".new";
    std::ofstream(temporary) << seconds << "\n";
    ASSERT_EQ(std::rename(temporary.c_str(), file.c_str()), 0);
}

// A window destroyed by its owner ends the program as a normal end, status
// 0 and silent, whichever reaches it first: the destruction event or an X
// error about a request on the vanished window.
void expect_destroyed_window_end(const xharness::RunResult& result)
{
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "") << "a message at a normal end";
}

// ---- the host, through its test effect ----

class HostFault : public HostProgram {};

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
    expect_destroyed_window_end(result);
}

// The ways a daemon hands over the window it will take away: as the root of
// a --root saver, as a -window-id guest, as the parent of an own window.
struct Handover {
    const char* name;
    std::vector<std::string> args;  // before the window id is filled in
    bool as_environment;            // the id goes into XSCREENSAVER_WINDOW
};

const Handover handovers[] = {
    {"DaemonRoot", {"--root"}, true},
    {"Guest", {"-window-id"}, false},
    {"OwnWindowInside", {}, true},
};

class HostWithdrawn : public HostFault, public testing::WithParamInterface<Handover> {
protected:
    // Starts the test effect with a fresh log, handing it window.
    std::unique_ptr<xharness::Process> start_in(Window window,
                                                std::map<std::string, std::string> env)
    {
        std::ofstream(log_path, std::ios::trunc);
        std::vector<std::string> args = GetParam().args;
        if (GetParam().as_environment)
            env["XSCREENSAVER_WINDOW"] = hex(window);
        else
            args.push_back(hex(window));
        return start(args, env);
    }
};

// SIGTERM comes in the middle of a slow frame and the window is destroyed at
// once, as a daemon does: the frame's drawing then meets the vanished window.
// The program ends with status 0 and says nothing, and the GL driver is never
// handed the result of a request that failed on the vanished window (the
// shim says so on standard error when it is).
TEST_P(HostWithdrawn, QuitSignalThenWindowDestroyedEndsQuietly)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Window window = xharness::create_window(640, 480);
        auto program = start_in(window, x_fault_env({{"X_FAULT_WATCH_GEOMETRY", "1"},
                                                     {"HOSTTEST_DRAW_MS", "300"}}));
        ASSERT_TRUE(wait_for_log("draw ", 20, 2)) << program->err();
        program->signal(SIGTERM);
        xharness::destroy_window(window);
        xharness::RunResult result = program->wait(10);
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.signal, 0) << "a crash: " << result.err;
        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(result.err, "");
    }
}

// The other order: the window destroyed in the middle of a frame, SIGTERM a
// little later. The frame's drawing meets the vanished window before the
// destruction event is read: that error, too, is a normal end; never a crash,
// and soon after the signal.
TEST_P(HostWithdrawn, WindowDestroyedThenQuitSignalEnds)
{
    for (double gap_s : {0.0, 0.1, 0.2}) {
        SCOPED_TRACE(gap_s);
        Window window = xharness::create_window(640, 480);
        auto program = start_in(window, {{"HOSTTEST_DRAW_MS", "300"}});
        ASSERT_TRUE(wait_for_log("draw ", 20, 2)) << program->err();
        xharness::destroy_window(window);
        xharness::sleep_for(gap_s);
        program->signal(SIGTERM);
        xharness::RunResult result = program->wait(10);
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.signal, 0) << "a crash: " << result.err;
        expect_destroyed_window_end(result);
    }
}

INSTANTIATE_TEST_SUITE_P(Handovers, HostWithdrawn, testing::ValuesIn(handovers),
                         [](const auto& info) { return std::string(info.param.name); });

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
    program->wait_for_output("\n-never-\n", 0.3);  // collect what came before the step
    auto lines = [&] { return std::count(program->out().begin(), program->out().end(), '\n'); };
    const auto before = lines();
    double deadline = monotonic_seconds() + 5;
    while (monotonic_seconds() < deadline && lines() < before + 2)
        program->wait_for_output("\n-never-\n", 0.1);
    EXPECT_GE(lines(), before + 2) << "the report stopped after the clock stepped back";
    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(5).exit_status, 0);
    std::remove(clock_file.c_str());
}

// ---- the three programs, through their frame-rate report ----

struct ProgramCase {
    const char* name;  // test name
    const char* program;
    std::vector<std::string> args;
};

class ProgramFault : public testing::TestWithParam<ProgramCase> {
protected:
    void SetUp() override
    {
        path = xharness::program_path(GetParam().program);
        ASSERT_EQ(access(path.c_str(), X_OK), 0) << path << " is not built";
        xharness::display();
    }

    std::unique_ptr<xharness::Process> start(std::vector<std::string> extra = {},
                                             std::map<std::string, std::string> env = {})
    {
        std::vector<std::string> argv = {path};
        argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
        argv.insert(argv.end(), extra.begin(), extra.end());
        return std::make_unique<xharness::Process>(argv, env,
                                                   std::vector<std::string>{"XSCREENSAVER_WINDOW"});
    }

    // Report lines printed so far.
    static std::vector<double> report(const xharness::Process& p)
    {
        std::vector<double> values;
        std::istringstream lines(p.out());
        for (std::string line; std::getline(lines, line);) {
            double fps;
            if (std::sscanf(line.c_str(), "%lf fps", &fps) == 1 &&
                line.find(" fps") != std::string::npos)
                values.push_back(fps);
        }
        return values;
    }

    // Switches the report on in the own window and waits for its first line
    // (the start-up clearing drops early keys, so "f" is sent again when
    // nothing came for a while).
    static bool report_on(xharness::Process& p, Window w, double timeout_s = 20)
    {
        double deadline = monotonic_seconds() + timeout_s;
        while (monotonic_seconds() < deadline) {
            xharness::send_key(w, XK_f);
            double retry = monotonic_seconds() + 4;
            while (monotonic_seconds() < retry)
                if (p.wait_for_output(" fps\n", 0.2) || !p.running())
                    return p.running() && !report(p).empty();
        }
        return false;
    }

    // Waits until count more report lines than now have come.
    static bool more_lines(xharness::Process& p, size_t count, double timeout_s)
    {
        size_t target = report(p).size() + count;
        double deadline = monotonic_seconds() + timeout_s;
        while (monotonic_seconds() < deadline && report(p).size() < target && p.running())
            p.wait_for_output("\n-never-\n", 0.2);
        return report(p).size() >= target;
    }

    // Sanitized programs start and draw several times slower.
    static double slowdown() { return std::getenv("SAVERS_CHILD_PRELOAD") ? 4.0 : 1.0; }

    std::string path;
};

TEST_P(ProgramFault, ServerKilledEndsPromptlyWithMessage)
{
    auto program = start();
    Window w = xharness::find_window(GetParam().program, 30);
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(report_on(*program, w)) << program->err();
    xharness::stop_server();
    xharness::RunResult result = program->wait(5 * slowdown());
    EXPECT_FALSE(result.timed_out) << "still running after the server went away";
    EXPECT_EQ(result.signal, 0) << "ended by a signal (a crash): " << result.err;
    EXPECT_NE(result.exit_status, 0);
    EXPECT_FALSE(result.err.empty()) << "no message";
}

TEST_P(ProgramFault, GuestWindowDestroyedByItsOwnerEnds)
{
    Window guest = xharness::create_window(480, 270);
    auto program = start({"-window-id", std::to_string(guest)});
    // No report in a guest window: let it draw for a while, then check it still runs.
    xharness::sleep_for(2 * slowdown());
    ASSERT_TRUE(program->running()) << program->err();
    xharness::destroy_window(guest);
    xharness::RunResult result = program->wait(5 * slowdown());
    RecordProperty("message", result.err);
    EXPECT_FALSE(result.timed_out) << "still running into a destroyed window";
    EXPECT_EQ(result.signal, 0) << "ended by a signal (a crash): " << result.err;
    expect_destroyed_window_end(result);
}

// The daemon's window taken away around SIGTERM, in both orders, while the
// program draws into it as a --root saver: signal first, then the window at
// once, or the window first and the signal 0.1 s later: status 0, silent,
// whether the destruction or an error about the window reached it first.
// Never a crash.
TEST_P(ProgramFault, DaemonWindowTakenAwayAroundSigtermEndsCleanly)
{
    for (int round = 0; round < 4; ++round) {
        const bool signal_first = round % 2 == 0;
        SCOPED_TRACE(signal_first ? "signal first" : "window first");
        Window window = xharness::create_window(960, 540);
        auto program = start({"--root"}, {{"XSCREENSAVER_WINDOW", hex(window)}});
        xharness::sleep_for((1.0 + 0.3 * round) * slowdown());
        ASSERT_TRUE(program->running()) << program->err();
        if (signal_first) {
            program->signal(SIGTERM);
            xharness::destroy_window(window);
        } else {
            xharness::destroy_window(window);
            xharness::sleep_for(0.1);
            program->signal(SIGTERM);
        }
        xharness::RunResult result = program->wait(10 * slowdown());
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.signal, 0) << "a crash: " << result.err;
        expect_destroyed_window_end(result);
    }
}

// Stopped for two seconds and continued: no report line after the pause
// shows more frames than the limit allows.
TEST_P(ProgramFault, StopContinueResumesWithoutBurst)
{
    auto program = start({"--maxfps", "30"});
    Window w = xharness::find_window(GetParam().program, 30);
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(report_on(*program, w)) << program->err();
    ASSERT_TRUE(more_lines(*program, 2, 10 * slowdown()));
    program->signal(SIGSTOP);
    xharness::sleep_for(2);
    size_t before = report(*program).size();
    program->signal(SIGCONT);
    ASSERT_TRUE(more_lines(*program, 4, 10 * slowdown())) << "the report did not resume";
    std::vector<double> lines = report(*program);
    for (size_t i = before; i < lines.size(); ++i)
        EXPECT_LE(lines[i], 30 * 1.15 + 2) << "a burst of frames in report line " << i;
    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(10 * slowdown()).exit_status, 0);
}

// The wall clock stepped back an hour, then forward a day: the report goes on.
TEST_P(ProgramFault, ClockStepsKeepFramesComing)
{
    const scratch::Folder room;
    const std::string clock_file = room.file("clock");
    set_clock_offset(clock_file, 0);
    auto program = start({"--maxfps", "30"}, fake_clock_env(clock_file));
    Window w = xharness::find_window(GetParam().program, 30);
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(report_on(*program, w)) << program->err();
    for (long long offset : {-3600LL, 86400LL}) {
        set_clock_offset(clock_file, offset);
        EXPECT_TRUE(more_lines(*program, 3, 10 * slowdown()))
            << "frames stopped after stepping the clock to " << offset << " s";
    }
    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(10 * slowdown()).exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ProgramFault,
    testing::Values(ProgramCase{"orbitrail", "orbitrail", {}},
                    ProgramCase{"feedback", "feedback", {}},
                    ProgramCase{"texwarp", "texwarp", {}},
                    ProgramCase{"texwarp_no_shader", "texwarp", {"--no-shader"}}),
    [](const auto& info) { return std::string(info.param.name); });

// SIGTERM while the program is busy with its start-up work (orbitrail's
// longest curve, texwarp's first 4096 texture): the program ends within a
// couple of seconds, the way a quit signal ends it at any other time. The
// bound leaves room for a loaded machine; sanitized builds are only required
// to end cleanly.
class StartupSignal : public ProgramFault {};

TEST_P(StartupSignal, EndsWithinTwoSeconds)
{
    auto program = start();
    // The window is mapped before effect_init runs.
    ASSERT_NE(xharness::find_window(GetParam().program, 30), 0u) << program->err();
    double sent = monotonic_seconds();
    program->signal(SIGTERM);
    xharness::RunResult result = program->wait(10 * slowdown());
    double took = monotonic_seconds() - sent;
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.exit_status, 0) << result.err;
    if (slowdown() == 1.0) {
        EXPECT_LT(took, 3.0) << "took " << took << " s to end";
    }
    RecordProperty("seconds_to_end", std::to_string(took));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, StartupSignal,
    testing::Values(ProgramCase{"orbitrail_million_points", "orbitrail", {"-n", "1000000"}},
                    ProgramCase{"texwarp_4096_texture", "texwarp", {"--gentexsize", "12"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A window id that names no window, and a quit signal raised right after the
// display is opened (before any window is looked at): the program ends with
// status 0 and says nothing. Without the signal the missing window is an X
// error: Xlib's message and status 1. Never a crash.
struct MissingWindowCase {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
};

const MissingWindowCase missing_window_cases[] = {
    {"WindowId", {"-window-id", "0x7777777"}, {}},
    {"DaemonWindowRoot", {"--root"}, {{"XSCREENSAVER_WINDOW", "0x7777777"}}},
    {"DaemonWindowParent", {}, {{"XSCREENSAVER_WINDOW", "0x7777777"}}},
};

class MissingWindowAtStartup : public testing::TestWithParam<const char*> {};

TEST_P(MissingWindowAtStartup, EndsQuietlyAfterQuitSignalElseWithXlibsMessage)
{
    std::string path = xharness::program_path(GetParam());
    xharness::display();
    for (const MissingWindowCase& c : missing_window_cases) {
        for (bool signalled : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (signalled ? " with" : " without")
                                            << " a quit signal");
            std::vector<std::string> argv = {path};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            auto env = c.env;
            if (signalled)
                env["X_FAULT_TERM_AFTER_OPEN"] = "1";
            xharness::RunResult result =
                xharness::run(argv, 20, x_fault_env(env), {"XSCREENSAVER_WINDOW"});
            EXPECT_FALSE(result.timed_out);
            EXPECT_EQ(result.signal, 0) << "a crash: " << result.err;
            if (signalled) {
                EXPECT_EQ(result.exit_status, 0) << result.err;
                EXPECT_EQ(result.err, "");
            } else {
                EXPECT_EQ(result.exit_status, 1) << result.err;
                EXPECT_NE(result.err.find("X Error of failed request"), std::string::npos)
                    << result.err;
            }
        }
    }
}

// The host's own test program and every saver of the build.
std::vector<const char*> programs_and_hosttest()
{
    std::vector<const char*> names = {"hosttest"};
    for (const std::string& name : xharness::saver_programs())  // alive to the end
        names.push_back(name.c_str());
    return names;
}

INSTANTIATE_TEST_SUITE_P(Programs, MissingWindowAtStartup,
                         testing::ValuesIn(programs_and_hosttest()),
                         [](const auto& info) { return std::string(info.param); });

// texwarp changes its picture every --texinterval seconds of the wall clock
// that the host hands to effect_draw. Stepped back an hour, the pictures must
// keep changing (and a crossfade must not last the hour).
class TexwarpClock : public ProgramFault {
protected:
    // A folder with one red and one green picture.
    void make_pictures()
    {
        const unsigned char colours[2][3] = {{230, 20, 20}, {20, 230, 20}};
        for (int n = 0; n < 2; ++n) {
            std::ofstream file(pictures.file(n ? "green.ppm" : "red.ppm"), std::ios::binary);
            file << "P6\n64 64\n255\n";
            for (int i = 0; i < 64 * 64; ++i)
                file.write(reinterpret_cast<const char*>(colours[n]), 3);
        }
    }

    // Watches the centre of the window for seconds (or until enough) and
    // counts the changes between the red and the green picture.
    static int picture_changes(Window w, double seconds, int enough)
    {
        int changes = 0;
        char shown = 0;  // 'r', 'g', or 0 before the first clear picture
        double deadline = monotonic_seconds() + seconds;
        while (monotonic_seconds() < deadline && changes < enough) {
            xharness::Image shot = xharness::screenshot(w);
            if (shot.width > 0) {
                const unsigned char* p = shot.at(shot.width / 2, shot.height / 2);
                char seen = p[0] > 150 && p[1] < 100 ? 'r' : p[1] > 150 && p[0] < 100 ? 'g' : 0;
                if (seen && shown && seen != shown)
                    ++changes;
                if (seen)
                    shown = seen;
            }
            xharness::sleep_for(0.1);
        }
        return changes;
    }

    const scratch::Folder pictures;
    const std::string folder = pictures.path();
};

TEST_P(TexwarpClock, PicturesKeepChangingAfterClockStepsBack)
{
    make_pictures();
    const scratch::Folder room;  // not among the pictures
    const std::string clock_file = room.file("clock");
    set_clock_offset(clock_file, 0);
    auto program = start({"--images", folder, "--texinterval", "1", "--texfadeinterval", "1",
                          "--blur", "0"},
                         fake_clock_env(clock_file));
    Window w = xharness::find_window("texwarp", 30);
    ASSERT_NE(w, 0u);
    // One change may be a crossfade that was under way: two show the timer.
    ASSERT_GE(picture_changes(w, 10 * slowdown(), 2), 2) << "the pictures never changed";
    set_clock_offset(clock_file, -3600);
    EXPECT_GE(picture_changes(w, 8 * slowdown(), 2), 2)
        << "the pictures stopped changing after the clock stepped back";
    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(10 * slowdown()).exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, TexwarpClock,
                         testing::Values(ProgramCase{"texwarp", "texwarp", {}},
                                         ProgramCase{"texwarp_no_shader", "texwarp",
                                                     {"--no-shader"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
