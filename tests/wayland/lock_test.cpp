// The overlay's hand-over to the lock (--overlay --lock COMMAND) under a
// private sway with swaylock, beside a window that logs every key it is given
// (Debian's wev): keys typed just after the waking key, after a crash of a
// drawing process or after a quit signal reach nothing but the lock, and the
// lock holds at the end; a lock command that is missing, cannot run or fails
// leaves the screen covered and locks at the next input once it works; one
// that does not return is said after 5 s; two outputs run it once; the
// surfaces go only after it has returned; the compositor's end ends the saver
// without a lock. Tests end the lock by killing swaylock (no password).
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/harness/scratch_folder.h"
#include "tests/wayland/wayland_fixture.h"

namespace {

// swaylock's own colour over the whole output.
constexpr unsigned char lock_white[3] = {255, 255, 255};

class Lock : public OnSway {
protected:
    void SetUp() override
    {
        if (const std::string why = wlharness::key_window_unavailable(); !why.empty())
            GTEST_SKIP() << why;
        if (access("/usr/bin/swaylock", X_OK) != 0)
            GTEST_SKIP() << "swaylock is not installed (scripts/install-deps.sh installs it)";
        OnSway::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        folder = std::make_unique<scratch::Folder>();
        scratch = folder->path();
    }
    void TearDown() override
    {
        sway.reset();  // swaylock, daemonised, goes with the compositor
        folder.reset();
    }

    // A window that has the focus and logs each key it is given.
    void start_key_window()
    {
        key_window = std::make_unique<wlharness::KeyWindow>(*sway);
        ASSERT_TRUE(key_window->ok()) << key_window->log();
    }
    // Key presses that reached the window so far.
    int keys_reached() { return key_window->presses(); }

    // The test effect's saver with the lock. Its output goes to a file: the
    // daemonised swaylock keeps what it inherits open, and a pipe would never
    // see its end.
    std::unique_ptr<xharness::Process> start_saver(const std::string& command,
                                                   std::map<std::string, std::string> env = {})
    {
        for (const auto& [name, value] : log.env())
            env[name] = value;
        return sway->start({"/bin/sh", "-c", "exec \"$0\" \"$@\" >>'" + scratch + "/saver.log' 2>&1",
                            xharness::program_path("hosttest"), "--overlay", "--lock", command},
                           env);
    }
    std::string saver_output() const
    {
        std::ifstream file(scratch + "/saver.log");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    bool wait_for_saver_output(const std::string& text, double timeout_s) const
    {
        return xharness::wait_until([&] { return saver_output().find(text) != std::string::npos; },
                                    timeout_s);
    }
    bool wait_colour(const unsigned char rgb[3], double timeout_s = 20, const std::string& output = "HEADLESS-1") const
    {
        return xharness::wait_until(
            [&] { return wlharness::share_of_colour(sway->screenshot(output), rgb) >= 0.99; }, timeout_s);
    }
    // Covered by the saver's picture, and its guard made beneath it.
    void wait_saver_covering(const std::string& output = "HEADLESS-1") const
    {
        ASSERT_TRUE(wait_colour(test_colour, 20, output)) << output << " not covered by the saver";
        xharness::sleep_for(0.5);
    }
    // The processes drawing on the outputs (the saver's children).
    static std::vector<pid_t> drawing_processes(const xharness::Process& saver)
    {
        std::vector<pid_t> tree = wlharness::process_tree(saver.pid());
        tree.erase(std::remove(tree.begin(), tree.end(), saver.pid()), tree.end());
        return tree;
    }
    // wtype with these arguments (-k NAME for a key, -s MS for a pause).
    void type(const std::vector<std::string>& args) const { ASSERT_TRUE(sway->type(args)); }
    // The lock holds: swaylock runs and its colour covers the output.
    bool locked() const { return !sway->clients_named("swaylock").empty() && wait_colour(lock_white, 10); }
    // Ends the lock as no test may with a password.
    void unlock() const
    {
        for (pid_t pid : sway->clients_named("swaylock"))
            kill(pid, SIGKILL);
        xharness::sleep_for(0.3);
    }
    // The saver's own lines (those that begin with its name).
    static std::vector<std::string> own_lines(const std::string& err)
    {
        std::vector<std::string> lines;
        std::istringstream text(err);
        for (std::string line; std::getline(text, line);)
            if (line.compare(0, xharness::program_path("hosttest").size() + 2,
                             xharness::program_path("hosttest") + ": ") == 0)
                lines.push_back(line);
        return lines;
    }
    // A lock command at a path of its own: a script with this body, or none.
    std::string locker(const std::string& body, mode_t mode = 0755) const
    {
        const std::string path = scratch + "/locker";
        std::remove(path.c_str());
        if (!body.empty()) {
            std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
            chmod(path.c_str(), mode);
        }
        return path;
    }
    // After the end of the saver: the lock holds, no key reached the window
    // before it or does while it holds, and one does once it is gone.
    void expect_locked_with_no_key_through()
    {
        EXPECT_TRUE(locked()) << "the lock does not hold";
        EXPECT_EQ(keys_reached(), 0) << "a key reached the window";
        type({"-k", "c"});
        EXPECT_EQ(keys_reached(), 0) << "a key reached the window through the lock";
        unlock();
        type({"-k", "c"});
        EXPECT_EQ(keys_reached(), 1) << "the window logs no key even without the lock";
    }

    HostLog log;
    std::unique_ptr<scratch::Folder> folder;
    std::string scratch;  // its path
    std::unique_ptr<wlharness::KeyWindow> key_window;
};

// What ends the saver, and how long after it the next key is typed.
enum class Waking { key, crash, quit_signal };
struct HandOverCase {
    Waking waking;
    int delay_ms;
};

class LockHandOver : public Lock, public testing::WithParamInterface<HandOverCase> {};

TEST_P(LockHandOver, KeysReachNothingButTheLock)
{
    const HandOverCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_key_window());
    auto saver = start_saver("swaylock -f");
    ASSERT_NO_FATAL_FAILURE(wait_saver_covering());
    // The key after the waking one comes in the same stream of keys (one
    // wtype), or as soon as a key can be typed after the signal.
    std::vector<std::string> next_key = {"-k", "b"};
    if (c.delay_ms > 0)
        next_key.insert(next_key.begin(), {"-s", std::to_string(c.delay_ms)});
    switch (c.waking) {
    case Waking::key:
        next_key.insert(next_key.begin(), {"-k", "a"});
        type(next_key);
        break;
    case Waking::crash: {
        const std::vector<pid_t> drawing = drawing_processes(*saver);
        ASSERT_EQ(drawing.size(), 1u);
        kill(drawing[0], SIGSEGV);
        type(next_key);
        break;
    }
    case Waking::quit_signal:
        saver->signal(SIGTERM);
        type(next_key);
        break;
    }
    expect_clean_end(saver->wait(30));
    expect_locked_with_no_key_through();
}

std::string hand_over_name(const testing::TestParamInfo<HandOverCase>& info)
{
    const char* waking[] = {"key", "crash", "sigterm"};
    return std::string(waking[int(info.param.waking)]) + "_then_" + std::to_string(info.param.delay_ms) + "ms";
}

INSTANTIATE_TEST_SUITE_P(Quick, LockHandOver, testing::Values(HandOverCase{Waking::key, 0}), hand_over_name);

std::vector<HandOverCase> hand_over_cases()
{
    std::vector<HandOverCase> cases;
    for (Waking waking : {Waking::key, Waking::crash, Waking::quit_signal}) {
        for (int delay : {0, 10, 20, 40, 80}) {
            if (!(waking == Waking::key && delay == 0))  // the quick case
                cases.push_back({waking, delay});
        }
    }
    return cases;
}
INSTANTIATE_TEST_SUITE_P(Delays, LockHandOver, testing::ValuesIn(hand_over_cases()), hand_over_name);

// Missing, not executable, failing: one line each, the saver's picture
// stays, no key gets through; once the command works, the next input locks.
TEST_F(Lock, AFailingCommandKeepsTheScreenCoveredAndTheNextInputLocks)
{
    ASSERT_NO_FATAL_FAILURE(start_key_window());
    const std::string command = locker("");
    auto saver = start_saver(command);
    ASSERT_NO_FATAL_FAILURE(wait_saver_covering());
    const struct {
        const char* body;
        mode_t mode;
        const char* what;
    } failures[] = {
        {"", 0, "was not found (status 127)"},
        {"exit 0", 0644, "could not be run (status 126)"},
        {"exit 1", 0755, "failed with status 1"},
        // SIGKILL: a sanitizer preloaded into the shell would catch SIGSEGV and exit 1.
        {"kill -KILL $$", 0755, "ended by signal 9 (status 137)"},
    };
    size_t said = 0;
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.what);
        locker(failure.body, failure.mode);
        xharness::sleep_for(1.1);  // at most one run a second
        type({"-k", "a"});
        ASSERT_TRUE(wait_for_saver_output(failure.what, 10)) << saver_output();
        xharness::sleep_for(0.3);
        const std::vector<std::string> lines = own_lines(saver_output());
        ASSERT_EQ(lines.size(), ++said) << saver_output();
        EXPECT_EQ(lines.back(), xharness::program_path("hosttest") + ": lock command \"" + command + "\" " +
                                    failure.what +
                                    "; the screen stays covered and the lock is tried again at the next input");
        std::printf("%s\n", lines.back().c_str());
        EXPECT_TRUE(saver->running());
        EXPECT_TRUE(wait_colour(test_colour, 2)) << "the saver no longer covers the output";
        EXPECT_EQ(keys_reached(), 0) << "a key reached the window";
    }
    locker("exec swaylock -f");
    xharness::sleep_for(1.1);
    type({"-k", "a"});
    expect_clean_end(saver->wait(30));
    EXPECT_EQ(own_lines(saver_output()).size(), said) << saver_output();
    std::printf("as printed:\n%s", saver_output().c_str());
    expect_locked_with_no_key_through();
}

// A drawing process that crashes while the lock cannot be had: its output
// stays covered (the starter's black guard, then the picture of a process
// started in its place), and no key gets through meanwhile.
TEST_F(Lock, ACrashedDrawingProcessIsReplacedWhileTheLockFails)
{
    ASSERT_NO_FATAL_FAILURE(start_key_window());
    auto saver = start_saver("exit 1");
    ASSERT_NO_FATAL_FAILURE(wait_saver_covering());
    const std::vector<pid_t> drawing = drawing_processes(*saver);
    ASSERT_EQ(drawing.size(), 1u);
    kill(drawing[0], SIGSEGV);
    type({"-k", "a", "-s", "20", "-k", "b", "-s", "20", "-k", "c"});
    const unsigned char black[3] = {0, 0, 0};
    const xharness::Image meanwhile = sway->screenshot("HEADLESS-1");
    EXPECT_EQ(wlharness::share_of_colour(meanwhile, wlharness::bare_output), 0) << "the output was left bare";
    EXPECT_GE(wlharness::share_of_colour(meanwhile, black) + wlharness::share_of_colour(meanwhile, test_colour), 0.99);
    const bool replaced = xharness::wait_until([&] {
        const std::vector<pid_t> now = drawing_processes(*saver);
        return now.size() == 1 && now[0] != drawing[0];
    }, 10);
    EXPECT_TRUE(replaced) << "no process was started in its place";
    EXPECT_TRUE(wait_colour(test_colour, 10)) << "the new process's picture is not on top";
    EXPECT_TRUE(wait_for_saver_output("failed with status 1", 10)) << saver_output();
    EXPECT_TRUE(saver->running());
    EXPECT_EQ(keys_reached(), 0) << "a key reached the window";
    // The new picture took the keyboard with it: input still asks for the lock.
    xharness::sleep_for(1.1);
    type({"-k", "a"});
    EXPECT_TRUE(wait_for_saver_output("failed with status 1", 10)) << saver_output();
    xharness::sleep_for(0.5);
    EXPECT_GE(own_lines(saver_output()).size(), 2u) << saver_output();
    EXPECT_EQ(keys_reached(), 0) << "a key reached the window";
}

// swaylock without -f locks under the saver's picture (made first, it stays
// on top): said once after 5 s, and the picture stays until it returns.
TEST_F(Lock, ACommandThatDoesNotReturnIsSaidAndTheScreenStaysCovered)
{
    ASSERT_NO_FATAL_FAILURE(start_key_window());
    auto saver = start_saver("swaylock");
    ASSERT_NO_FATAL_FAILURE(wait_saver_covering());
    type({"-k", "a"});
    ASSERT_TRUE(wait_for_saver_output("has not returned after 5 s", 15)) << saver_output();
    const std::vector<std::string> lines = own_lines(saver_output());
    ASSERT_EQ(lines.size(), 1u) << saver_output();
    std::printf("%s\n", lines[0].c_str());
    EXPECT_TRUE(saver->running());
    EXPECT_TRUE(wait_colour(test_colour, 2));
    EXPECT_EQ(keys_reached(), 0);
    unlock();  // ended by a signal: a failure like any other
    EXPECT_TRUE(wait_for_saver_output("ended by signal 9 (status 137)", 10)) << saver_output();
    EXPECT_TRUE(saver->running());
    EXPECT_TRUE(wait_colour(test_colour, 2));
    EXPECT_EQ(keys_reached(), 0);
}

// Input over both outputs (a key on the one with the focus, pointer motion
// over the other): one run of the command.
TEST_F(Lock, TwoOutputsRunTheCommandOnce)
{
    ASSERT_TRUE(sway->msg({"create_output"}));
    ASSERT_TRUE(sway->msg({"output", "HEADLESS-2", "position", "1024", "0"}));
    const std::string runs = scratch + "/runs";
    auto saver = start_saver(locker("echo run >> '" + runs + "'; exec swaylock -f"));
    ASSERT_NO_FATAL_FAILURE(wait_saver_covering("HEADLESS-1"));
    ASSERT_NO_FATAL_FAILURE(wait_saver_covering("HEADLESS-2"));
    sway->hold_pointer();
    xharness::sleep_for(0.3);
    type({"-k", "a"});
    sway->pointer_motion();
    sway->pointer_motion();
    expect_clean_end(saver->wait(30));
    std::ifstream file(runs);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_FALSE(sway->clients_named("swaylock").empty()) << "the lock does not hold";
}

// The protocol log of the saver and its drawing processes: no layer surface
// is destroyed before the command has returned.
TEST_F(Lock, TheSurfacesGoOnlyAfterTheCommandReturned)
{
    wlharness::Trace trace;
    std::map<std::string, std::string> env = log.env();
    for (const auto& [name, value] : trace.env())
        env[name] = value;
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/null"};  // as start_saver
    for (const std::string& arg : trace.wrap({xharness::program_path("hosttest"), "--overlay", "--lock",
                                              "env -u WAYLAND_DEBUG swaylock -f && echo lock-returned >&2"}))
        argv.push_back(arg);
    auto saver = sway->start(argv, env);
    ASSERT_NO_FATAL_FAILURE(wait_saver_covering());
    type({"-k", "a"});
    expect_clean_end(saver->wait(30));
    const std::vector<std::string> lines = trace.lines();
    const auto returned = std::find(lines.begin(), lines.end(), "lock-returned");
    ASSERT_NE(returned, lines.end()) << "the command did not return";
    auto destroys = [](auto from, auto to) {
        return std::count_if(from, to, [](const std::string& line) {
            return line.find("-> zwlr_layer_surface_v1@") != std::string::npos &&
                   line.find(".destroy()") != std::string::npos;
        });
    };
    EXPECT_EQ(destroys(lines.begin(), returned), 0) << "a surface went before the lock held";
    EXPECT_GE(destroys(returned, lines.end()), 1) << "the drawing process did not destroy its surface";
    EXPECT_TRUE(locked());
}

// Nothing is left to guard once the compositor has gone: one line and
// status 1, and no lock is run.
TEST_F(Lock, TheCompositorsEndEndsTheSaverWithoutALock)
{
    auto saver = start_saver(locker("echo ran > '" + scratch + "/ran'; exec swaylock -f"));
    ASSERT_NO_FATAL_FAILURE(wait_saver_covering());
    sway->kill_now();
    const xharness::RunResult result = saver->wait(20);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 1);
    const std::string err = saver_output();
    EXPECT_EQ(own_lines(err).size(), 1u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(access((scratch + "/ran").c_str(), F_OK), 0) << "the lock command ran";
}

// --lock belongs to the overlay, and a blank command is none.
TEST_F(Lock, Quick_RefusedWithoutTheOverlayOrACommand)
{
    const std::string program = xharness::program_path("hosttest");
    const struct {
        std::vector<std::string> args;
        const char* line;
    } cases[] = {
        {{"--lock", "swaylock -f"}, "--lock needs --overlay."},
        {{"--root", "--lock", "swaylock -f"}, "--lock needs --overlay."},
        {{"--overlay", "--lock", " "}, "--lock needs a command."},
        {{"--overlay", "--lock", ""}, "--lock needs a command."},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const xharness::RunResult result = sway->run(argv);
        EXPECT_EQ(result.exit_status, 1) << c.line;
        EXPECT_EQ(result.err, program + ": " + c.line + "\n");
    }
}

}  // namespace
