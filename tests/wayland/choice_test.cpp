// How a program chooses its back end, with an X server and a Wayland
// compositor both there: Wayland when WAYLAND_DISPLAY reaches the compositor
// and no daemon's window is named; X when a window is handed over
// (-window-id, XSCREENSAVER_WINDOW), when WAYLAND_DISPLAY is empty (the
// README's way to force X), unset while DISPLAY is set, or names no
// compositor. --overlay is Wayland's: on X it is refused with one line and
// status 1. And make run's script shows the saver natively when only a
// compositor is there.
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "tests/wayland/wayland_fixture.h"

namespace {

enum class Expect { wayland, x_own_window, x_handed_window, refused };

struct ChoiceCase {
    const char* name;
    std::vector<std::string> args;  // "WINDOW" stands for the handed-over window's id
    std::map<std::string, std::string> env;  // "WINDOW" likewise; "SWAY" for sway's socket
    std::vector<std::string> unset;
    Expect expect;
};

class BackEndChoice : public OnSway, public testing::WithParamInterface<ChoiceCase> {
protected:
    void SetUp() override
    {
        OnSway::SetUp();
        if (!IsSkipped())
            xharness::display();
    }
};

std::string hex(Window w)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", w);
    return text;
}

TEST_P(BackEndChoice, FollowsTheEnvironmentAndTheArguments)
{
    const ChoiceCase c = GetParam();
    const Window handed = xharness::create_window(320, 240);
    std::vector<std::string> argv = {xharness::program_path("hosttest")};
    for (const auto& a : c.args)
        argv.push_back(a == "WINDOW" ? hex(handed) : a);
    std::map<std::string, std::string> env = sway->env();
    env["DISPLAY"] = xharness::display_name();
    for (const auto& [name, value] : c.env)
        env[name] = value == "WINDOW" ? hex(handed) : value == "SWAY" ? sway->env().at("WAYLAND_DISPLAY") : value;
    for (const auto& name : c.unset)
        env.erase(name);
    // A daemon's window only where the case names one (env is set after unset).
    std::vector<std::string> unset = c.unset;
    unset.push_back("XSCREENSAVER_WINDOW");
    HostLog log;
    for (const auto& [name, value] : log.env())
        env[name] = value;
    xharness::Process program(argv, env, unset);

    if (c.expect == Expect::refused) {
        const xharness::RunResult result = program.wait(20);
        EXPECT_EQ(result.exit_status, 1) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        xharness::destroy_window(handed);
        return;
    }
    ASSERT_TRUE(log.wait_for("draw ", 20, 3)) << program.err();
    const bool on_wayland = wlharness::share_of_colour(sway->screenshot("HEADLESS-1"), test_colour) == 1;
    EXPECT_EQ(on_wayland, c.expect == Expect::wayland);
    if (c.expect == Expect::x_own_window) {
        EXPECT_NE(xharness::find_window("hosttest", 10), 0u) << "no window of its own on X";
    } else if (c.expect == Expect::x_handed_window) {
        const xharness::Image picture = xharness::screenshot(handed);
        EXPECT_EQ(wlharness::share_of_colour(picture, test_colour), 1) << "the handed-over window is not drawn";
    } else {
        EXPECT_EQ(xharness::find_window("hosttest", 0.5), 0u) << "a window on X as well";
    }
    program.signal(SIGTERM);
    expect_clean_end(program.wait(20));
    xharness::destroy_window(handed);
}

const ChoiceCase choice_cases[] = {
    {"both_there", {}, {}, {}, Expect::wayland},
    {"both_there_root", {"--root"}, {}, {}, Expect::wayland},
    {"window_id", {"-window-id", "WINDOW"}, {}, {}, Expect::x_handed_window},
    {"daemon_window", {"--root"}, {{"XSCREENSAVER_WINDOW", "WINDOW"}}, {}, Expect::x_handed_window},
    {"wayland_display_unset", {}, {}, {"WAYLAND_DISPLAY"}, Expect::x_own_window},
    {"wayland_display_empty", {}, {{"WAYLAND_DISPLAY", ""}}, {}, Expect::x_own_window},
    {"wayland_display_names_nothing", {}, {{"WAYLAND_DISPLAY", "wayland-none"}}, {}, Expect::x_own_window},
    {"overlay_on_x", {"--overlay"}, {}, {"WAYLAND_DISPLAY"}, Expect::refused},
};

INSTANTIATE_TEST_SUITE_P(Quick, BackEndChoice, testing::ValuesIn(choice_cases),
                         [](const auto& info) { return std::string(info.param.name); });

using ForceX = OnSway;

// The README's line that forces X, as written there.
TEST_F(ForceX, Quick_TheReadmesLineRunsOnX)
{
    xharness::display();
    const char* source = std::getenv("SAVERS_SOURCE_DIR");
    std::ifstream readme(std::string(source ? source : ".") + "/README.md");
    std::string line;
    for (std::string l; std::getline(readme, l);)
        if (l.find("WAYLAND_DISPLAY= texwarp") != std::string::npos && l.compare(0, 4, "    ") == 0)
            line = l.substr(4);
    ASSERT_FALSE(line.empty()) << "the README gives no command that forces X";
    std::map<std::string, std::string> env = sway->env();
    env["DISPLAY"] = xharness::display_name();
    env["PATH"] = bin_dir() + ":/usr/bin:/bin";
    // The line as a shell runs it; the window manager's close request ends
    // the saver, and with it the shell.
    xharness::Process shell({"/bin/sh", "-c", line}, env, {"XSCREENSAVER_WINDOW"});
    const Window window = xharness::find_window("texwarp", 30);
    ASSERT_NE(window, 0u) << line << ": no window on X\n" << shell.err();
    EXPECT_EQ(wlharness::share_of_colour(sway->screenshot("HEADLESS-1"), wlharness::bare_output), 1.0)
        << "drawn on Wayland as well";
    xharness::send_delete_window(window);
    expect_clean_end(shell.wait(20));
}

using MakeRun = OnSway;

// make run's script on a Wayland session without X: the saver in a window
// of its own on the compositor, not pictures under a private Xvfb.
TEST_F(MakeRun, ShowsTheSaverNativelyWithoutX)
{
    const char* source = std::getenv("SAVERS_SOURCE_DIR");
    const std::string build = bin_dir().substr(0, bin_dir().rfind('/'));
    auto run = sway->start({"/bin/sh", std::string(source ? source : ".") + "/scripts/run-saver.sh", build,
                            "texwarp", ""});
    expect_moving_picture();
    std::string tree;
    ASSERT_TRUE(sway->msg({"-t", "get_tree", "-r"}, &tree));
    EXPECT_NE(tree.find("\"app_id\": \"texwarp\""), std::string::npos) << "no texwarp window";
    // The script has become the saver.
    run->signal(SIGTERM);
    const xharness::RunResult result = run->wait(20);
    expect_clean_end(result);
    EXPECT_EQ(result.out.find("Xvfb"), std::string::npos) << result.out;
}

}  // namespace
