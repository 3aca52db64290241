// The programs under Plasma's compositor, KWin, run headless with scaled
// outputs (tests/harness/wlharness.h): every saver in every placement draws
// and commits and ends with status 0 on SIGTERM; at a fractional scale the
// test effect draws the output's exact pixels, shown through a viewport at
// the logical size; two outputs each get a process of their own; a window on
// a hidden virtual desktop commits nothing until it is shown again (KWin
// stops its frame callbacks; under an opaque overlay it does not, and a
// surface there goes on drawing); the compositor killed ends every process
// with status 1 and one line; and the README's Plasma roads (autostart
// entries for the wallpaper and for swayidle) work as written.
// Headless KWin offers no screenshot to an ordinary client and no virtual
// keyboard or pointer: what is drawn is followed through the protocol trace
// and the test effect's log, and input is tested under sway only.
#include <signal.h>

#include <fstream>
#include <set>
#include <sstream>

#include "tests/wayland/wayland_fixture.h"
#include "tests/harness/scratch_folder.h"
#include "tests/harness/swap_count.h"
// After gtest: Xlib's macros would break its headers.
#include "tests/harness/stage.h"

namespace {

class OnKwin : public testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = wlharness::kwin_unavailable(); !why.empty())
            GTEST_SKIP() << why;
    }
    void start_kwin(const std::string& scale = "1.5", int outputs = 1)
    {
        kwin = std::make_unique<wlharness::Kwin>(scale, outputs);
        ASSERT_TRUE(kwin->ok()) << kwin->failure();
    }
    // A program of the build (or a command line) on KWin, traced, with the
    // test effect's log.
    std::unique_ptr<xharness::Process> start(std::vector<std::string> argv, const wlharness::Trace& trace,
                                             std::map<std::string, std::string> env = {}) const
    {
        if (argv[0].find('/') == std::string::npos)
            argv[0] = xharness::program_path(argv[0]);
        for (const auto& [name, value] : trace.env())
            env[name] = value;
        return kwin->start(trace.wrap(argv), env);
    }
    std::unique_ptr<xharness::Process> start(const std::string& program, Placement placement,
                                             const wlharness::Trace& trace,
                                             const std::map<std::string, std::string>& env = {}) const
    {
        return start(placement_command(program, placement), trace, env);
    }
    // Waits until the trace holds at least n commits.
    static bool wait_commits(const wlharness::Trace& trace, size_t n, double timeout_s = 30)
    {
        return xharness::wait_until([&] { return trace.commits() >= n; }, timeout_s);
    }
    // Committing now: a new commit within timeout_s.
    static bool still_committing(const wlharness::Trace& trace, double timeout_s = 10)
    {
        return wait_commits(trace, trace.commits() + 1, timeout_s);
    }

    std::unique_ptr<wlharness::Kwin> kwin;
};

// ---- every saver, every placement ----

struct SaverCase {
    const char* program;
    Placement placement;
};

class KwinSaver : public OnKwin, public testing::WithParamInterface<SaverCase> {};

TEST_P(KwinSaver, DrawsCommitsAndEndsOnSigterm)
{
    start_kwin();
    const SaverCase c = GetParam();
    wlharness::Trace trace;
    auto program = start(c.program, c.placement, trace);
    ASSERT_TRUE(wait_commits(trace, 10)) << trace.commits() << " commits; " << kwin->log();
    EXPECT_TRUE(still_committing(trace)) << "the frames stopped";
    ASSERT_TRUE(program->running());
    const std::vector<pid_t> processes = wlharness::process_tree(program->pid());
    program->signal(SIGTERM);
    expect_clean_end(program->wait(20));
    EXPECT_TRUE(all_gone(processes)) << "a process outlived SIGTERM to the program";
    EXPECT_EQ(trace.messages(), std::vector<std::string>{}) << "the program said something";
}

std::string saver_name(const testing::TestParamInfo<SaverCase>& info)
{
    return std::string(info.param.program) + "_" + placement_name(info.param.placement);
}

std::vector<SaverCase> every_saver_and_placement()
{
    std::vector<SaverCase> cases;
    for (const std::string& program : xharness::saver_programs())  // alive to the end
        for (Placement placement : {Placement::window, Placement::root, Placement::overlay})
            cases.push_back({program.c_str(), placement});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(All, KwinSaver, testing::ValuesIn(every_saver_and_placement()), saver_name);

// ---- fractional scale ----

struct ScaleCase {
    const char* scale;     // KWin's --scale
    Placement placement;
    const char* pixels;    // what the test effect is handed: the output's, or a window's third
    const char* viewport;  // the viewport's destination: the logical size
};

class KwinScale : public OnKwin, public testing::WithParamInterface<ScaleCase> {};

TEST_P(KwinScale, TheEffectDrawsTheExactPixelsShownAtTheLogicalSize)
{
    const ScaleCase c = GetParam();
    start_kwin(c.scale);
    HostLog log;
    wlharness::Trace trace;
    auto program = start("hosttest", c.placement, trace, log.env());
    EXPECT_TRUE(log.wait_last_size(c.pixels)) << "last size " << log.last_size();
    ASSERT_TRUE(log.wait_for("draw ", 20, log.count("draw ") + 3));
    EXPECT_EQ(log.last_size(), c.pixels);
    // KWin tells a layer surface scale 1 until it is on the output: the
    // change of scale that follows is one reshape, as a resize would be.
    EXPECT_EQ(log.count(std::string("init ") + c.pixels + " ") + log.count(std::string("reshape ") + c.pixels), 1u);
    EXPECT_GE(trace.lines_with(std::string(".set_destination(") + c.viewport + ")"), 1u)
        << "no viewport at the logical size";
    EXPECT_EQ(trace.lines_with(".set_buffer_scale("), 0u) << "a buffer scale beside the viewport";
    program->signal(SIGTERM);
    expect_clean_end(program->wait(20));
}

std::string scale_name(const testing::TestParamInfo<ScaleCase>& info)
{
    std::string scale = info.param.scale;
    scale[scale.find('.')] = '_';
    return std::string(placement_name(info.param.placement)) + "_at_" + scale;
}

// A window where KWin lets it choose is a third of the output: 640 x 360
// logical pixels.
INSTANTIATE_TEST_SUITE_P(All, KwinScale,
                         testing::Values(ScaleCase{"1.5", Placement::root, "2880 1620", "1920, 1080"},
                                         ScaleCase{"1.25", Placement::root, "2400 1350", "1920, 1080"},
                                         ScaleCase{"1.5", Placement::overlay, "2880 1620", "1920, 1080"},
                                         ScaleCase{"1.25", Placement::overlay, "2400 1350", "1920, 1080"},
                                         ScaleCase{"1.5", Placement::window, "960 540", "640, 360"},
                                         ScaleCase{"1.25", Placement::window, "800 450", "640, 360"}),
                         scale_name);

// ---- two outputs ----

// The output a drawing process was started for (its environment), "" for
// any other process.
std::string output_of(pid_t pid)
{
    std::ifstream environ("/proc/" + std::to_string(pid) + "/environ");
    const std::string entry = "ZQSAVERS_WAYLAND_OUTPUT=";
    for (std::string variable; std::getline(environ, variable, '\0');)
        if (variable.compare(0, entry.size(), entry) == 0)
            return variable.substr(entry.size());
    return "";
}

class KwinOutputs : public OnKwin, public testing::WithParamInterface<Placement> {};

TEST_P(KwinOutputs, EachOutputItsOwnProcessAtItsOwnPixelSize)
{
    start_kwin("1.25", 2);
    wlharness::Trace trace;
    auto program = start("hosttest", GetParam(), trace);
    // One viewport at the logical size per surface, each surface told its
    // output's scale and drawn at its 2400 x 1350 pixels.
    xharness::wait_until([&] { return trace.lines_with(".set_destination(1920, 1080)") >= 2; }, 30);
    EXPECT_EQ(trace.lines_with(".set_destination(1920, 1080)"), 2u) << "not two surfaces at the logical size";
    ASSERT_TRUE(wait_commits(trace, trace.commits() + 10));
    std::set<std::string> outputs;
    for (pid_t pid : wlharness::process_tree(program->pid()))
        if (const std::string output = output_of(pid); !output.empty())
            outputs.insert(output);
    EXPECT_EQ(outputs.size(), 2u) << "not one drawing process per output";
    EXPECT_GE(trace.lines_with(".preferred_scale(150)"), 2u);
    // Without a GPU, Mesa hands its buffers over in shared memory, whose
    // sizes the trace shows (a GPU's buffers it does not).
    if (trace.lines_with("wl_shm_pool@") > 0) {
        EXPECT_GE(trace.lines_with(", 2400, 1350, 9600, "), 2u) << "the buffers are not the outputs' pixels";
    }
    const std::vector<pid_t> processes = wlharness::process_tree(program->pid());
    program->signal(SIGTERM);
    expect_clean_end(program->wait(20));
    EXPECT_TRUE(all_gone(processes));
}

INSTANTIATE_TEST_SUITE_P(All, KwinOutputs, testing::Values(Placement::root, Placement::overlay),
                         placement_case_name);

// ---- hidden ----

using KwinHidden = OnKwin;

TEST_F(KwinHidden, AWindowOnAnotherDesktopCommitsNothingUntilShownAndEndsThere)
{
    start_kwin();
    HostLog log;
    wlharness::Trace trace;
    auto program = start("hosttest", Placement::window, trace, log.env());
    ASSERT_TRUE(log.wait_for("draw ", 20, 3));
    expect_idle_while_hidden(
        *program, log, trace, [&] { ASSERT_TRUE(kwin->show_desktop(2)) << kwin->log(); },
        [&] { ASSERT_TRUE(kwin->show_desktop(1)); });
}

// ---- the compositor going away ----

class KwinGone : public OnKwin, public testing::WithParamInterface<GoneCase> {};

TEST_P(KwinGone, EveryProcessEndsWithStatusOneAndOneLine)
{
    const GoneCase c = GetParam();
    start_kwin("1.5", c.outputs);
    // Frames counted by the swap counter: the program's standard error stays its own.
    xharness::SwapCount swaps;
    auto program = kwin->start(placement_command(c.program, c.placement), swaps.env());
    xharness::wait_until([&] { return swaps.swaps() >= 10u * c.outputs; }, 30);
    ASSERT_GE(swaps.swaps(), 10u * c.outputs) << program->err();
    const std::vector<pid_t> processes = wlharness::process_tree(program->pid());
    kwin->kill_now();
    expect_lost_compositor_end(program->wait(20), c.program);
    EXPECT_TRUE(all_gone(processes)) << "a process outlived the compositor";
}

INSTANTIATE_TEST_SUITE_P(All, KwinGone,
                         testing::Values(GoneCase{"texwarp", Placement::overlay, 2},
                                         GoneCase{"feedback", Placement::root, 1},
                                         GoneCase{"orbitrail", Placement::window, 1}),
                         gone_case_name);

// ---- the README's Plasma roads ----

// The command lines of the README's block marked "<!-- road: NAME -->"
// (scripts/readme-road.sh), as a user types them.
std::string readme_road(const std::string& name)
{
    const char* source = std::getenv("SAVERS_SOURCE_DIR");
    const std::string dir = source ? source : ".";
    const xharness::RunResult result =
        xharness::run({"/bin/sh", "-c", ". \"$0/scripts/readme-road.sh\" && readme_road \"$0/README.md\" \"$1\"", dir, name},
                      10);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_FALSE(result.out.empty()) << "no README block for the road " << name;
    return result.out;
}

// The arguments of a desktop entry's Exec value: split at blanks outside
// double quotes; within them a backslash takes the next character as it is.
std::vector<std::string> exec_arguments(const std::string& exec)
{
    std::vector<std::string> args;
    std::string arg;
    bool quoted = false, in_arg = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char ch = exec[i];
        if (quoted && ch == '\\' && i + 1 < exec.size()) {
            arg += exec[++i];
        } else if (ch == '"') {
            quoted = !quoted;
            in_arg = true;
        } else if (ch == ' ' && !quoted) {
            if (in_arg)
                args.push_back(arg);
            arg.clear();
            in_arg = false;
        } else {
            arg += ch;
            in_arg = true;
        }
    }
    if (in_arg)
        args.push_back(arg);
    return args;
}

class PlasmaRoad : public OnKwin {
protected:
    void SetUp() override
    {
        OnKwin::SetUp();
        if (!IsSkipped())
            start_kwin();
    }
    // Runs the road's lines in a fresh home; the Exec line of the one
    // autostart entry they leave there, which desktop-file-validate accepts.
    std::vector<std::string> autostart_exec(const std::string& road)
    {
        const std::string lines = readme_road(road);
        const xharness::RunResult made = xharness::run({"/bin/sh", "-ec", lines}, 10, {{"HOME", home_}});
        EXPECT_EQ(made.exit_status, 0) << lines << made.err;
        const std::string autostart = home_ + "/.config/autostart";
        const xharness::RunResult listed = xharness::run({"/bin/ls", autostart}, 10);
        std::istringstream names(listed.out);
        std::vector<std::string> entries;
        for (std::string name; std::getline(names, name);)
            entries.push_back(name);
        EXPECT_EQ(entries.size(), 1u) << listed.out;
        if (entries.size() != 1)
            return {};
        const std::string entry = autostart + "/" + entries[0];
        EXPECT_EQ(entry.substr(entry.size() - 8), ".desktop");
        const xharness::RunResult valid = xharness::run({"/usr/bin/desktop-file-validate", entry}, 10);
        EXPECT_EQ(valid.exit_status, 0) << valid.out << valid.err;
        EXPECT_EQ(valid.out + valid.err, "") << "desktop-file-validate has remarks";
        std::ifstream file(entry);
        for (std::string line; std::getline(file, line);)
            if (line.compare(0, 5, "Exec=") == 0)
                return exec_arguments(line.substr(5));
        ADD_FAILURE() << "no Exec line in " << entry;
        return {};
    }
    // As a session starts an entry: by name, on the PATH where the build's
    // programs come first.
    std::map<std::string, std::string> session_env(const wlharness::Trace& trace) const
    {
        std::map<std::string, std::string> env = trace.env();
        const std::string texwarp = xharness::program_path("texwarp");
        env["PATH"] = texwarp.substr(0, texwarp.rfind('/')) + ":/usr/bin:/bin";
        env["HOME"] = home_;
        return env;
    }

    scratch::Folder home_folder_;                // the user's home
    const std::string home_ = home_folder_.path();
};

TEST_F(PlasmaRoad, AutostartWallpaperDrawsAndEndsOnSigterm)
{
    const std::vector<std::string> exec = autostart_exec("plasma-wallpaper");
    ASSERT_EQ(exec, (std::vector<std::string>{"texwarp", "--root"}));
    wlharness::Trace trace;
    auto wallpaper = kwin->start(trace.wrap(exec), session_env(trace));
    ASSERT_TRUE(wait_commits(trace, 10)) << kwin->log();
    EXPECT_TRUE(still_committing(trace));
    wallpaper->signal(SIGTERM);
    expect_clean_end(wallpaper->wait(20));
}

TEST_F(PlasmaRoad, AutostartSwayidleStartsTheSaverWhenIdle)
{
    std::vector<std::string> exec = autostart_exec("plasma-idle");
    ASSERT_GE(exec.size(), 4u);
    ASSERT_EQ(exec[0], "swayidle");
    // The timeout shortened to 2 s, the only change.
    const auto timeout = std::find(exec.begin(), exec.end(), "timeout");
    ASSERT_TRUE(timeout != exec.end() && timeout + 1 != exec.end());
    timeout[1] = "2";
    EXPECT_EQ(exec.back(), "texwarp --overlay");
    wlharness::Trace trace;
    auto idle = kwin->start(trace.wrap(exec), session_env(trace));
    // No input here: idle from the start, the saver within the timeout.
    xharness::wait_until([&] { return !kwin->clients_named("texwarp").empty(); }, 20);
    const std::vector<pid_t> savers = kwin->clients_named("texwarp");
    ASSERT_FALSE(savers.empty()) << "swayidle did not start the saver: " << idle->err();
    EXPECT_TRUE(wait_commits(trace, 10)) << "the saver does not draw";
    for (pid_t saver : savers)
        kill(saver, SIGTERM);
    EXPECT_TRUE(all_gone(savers));
    EXPECT_TRUE(idle->running()) << "swayidle ended with the saver";
    idle->signal(SIGTERM);
    idle->wait(20);
}

}  // namespace
