// The three placements, start-up messages and the usage path, through the
// test effect program under the private server.
#include "tests/host/host_fixture.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <signal.h>

#include <cstdio>

namespace {

using xharness::Process;

// These tests run the hosttest program as a child process on a private X server and judge it from
// outside. A run that should draw is started with arguments and environment, awaited through its
// "draw " log lines, inspected through window properties, geometry and screenshots, then ended
// with SIGTERM and checked for its exit status. A run that should be refused is simply waited for,
// and its exact stderr and the absence of an "init" line are checked. Window ids go through hex,
// so that the text given to the program matches the text it logs.
std::string hex(Window w)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", w);
    return text;
}

// The screen is 1920 by 1080, as the root-mode test shows, so a third of each side gives 640 by
// 360.
TEST_F(HostProgram, OwnWindowIsAThirdOfTheScreenWithItsProperties)
{
    auto program = start({"-c", "blue"});
    Window w = xharness::find_window("hosttest");
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(wait_for_log("draw ", 10, 3));

    xharness::Geometry g = xharness::geometry(w);
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);
    EXPECT_EQ(g.width, 640);
    EXPECT_EQ(g.height, 360);
    EXPECT_EQ(g.parent, DefaultRootWindow(xharness::display()));
    EXPECT_EQ(xharness::text_property(w, "WM_ICON_NAME"), "hosttest");
    // WM_COMMAND holds each argument followed by a null byte, the last one included. The expected
    // text is built as a std::string by appending characters, because a plain C string would end
    // at the first null.
    EXPECT_EQ(xharness::text_property(w, "WM_COMMAND"),
              std::string(xharness::program_path("hosttest") + '\0' + "-c" + '\0' + "blue" + '\0'));

    Display* d = xharness::display();
    XSizeHints hints;
    long supplied;
    ASSERT_TRUE(XGetWMNormalHints(d, w, &hints, &supplied));
    // Comparing the flags for equality also checks that no other hint, such as a position or a
    // minimum size, is set.
    EXPECT_EQ(hints.flags, USSize);
    EXPECT_EQ(hints.width, 640);
    EXPECT_EQ(hints.height, 360);
    XWMHints* wm = XGetWMHints(d, w);
    ASSERT_NE(wm, nullptr);
    EXPECT_EQ(wm->flags, InputHint);
    EXPECT_TRUE(wm->input);
    XFree(wm);
    XClassHint class_hint;
    // XGetClassHint returns zero when the window has no WM_CLASS, which is what is expected here;
    // class_hint is then not filled in and there is nothing to free.
    EXPECT_FALSE(XGetClassHint(d, w, &class_hint));

    xharness::Image image = xharness::screenshot(w);
    ASSERT_EQ(image.width, 640);
    EXPECT_TRUE(is_test_colour(image.at(320, 180)));
    EXPECT_EQ(log_lines("init 640 360").size(), 1u);
    EXPECT_EQ(log_lines("init")[0].find("gl_loader=1") != std::string::npos, true) << log_lines("init")[0];

    program->signal(SIGTERM);
    xharness::RunResult result = program->wait(10);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    // A width of 0 is how the geometry helper reports a window that no longer exists.
    EXPECT_EQ(xharness::geometry(w).width, 0) << "own window destroyed at exit";
}

TEST_F(HostProgram, GuestWindowIsDrawnIntoAndLeftAlive)
{
    // The guest's size differs from the 640 by 360 of the program's own window, so the size in the
    // "init" line shows which window was used.
    Window guest = xharness::create_window(300, 200, 0, 50, 60);
    auto program = start({"-window-id", hex(guest), "-x", "30"});
    ASSERT_TRUE(wait_for_log("draw ", 10, 3));

    auto lines = log_lines();
    ASSERT_GE(lines.size(), 4u);
    // Of the five arguments the program name, -x and 30 remain, hence 3.
    EXPECT_EQ(lines[0], "handle_opts 3");  // -window-id and its value are gone
    EXPECT_EQ(lines[2], "arg -x");
    EXPECT_EQ(log_lines("init 300 200 window=" + hex(guest)).size(), 1u);
    EXPECT_TRUE(is_test_colour(xharness::screenshot(guest).at(150, 100)));

    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(10).exit_status, 0);
    // The guest belongs to the test, which must still find it after the program has exited and
    // destroys it itself below.
    EXPECT_EQ(xharness::geometry(guest).width, 300) << "a guest window is left alone";
    EXPECT_EQ(log_lines("cleanup").size(), 1u);
    xharness::destroy_window(guest);
}

TEST_F(HostProgram, RootModeDrawsIntoTheRoot)
{
    Window root = DefaultRootWindow(xharness::display());
    auto program = start({"--root"});
    ASSERT_TRUE(wait_for_log("draw ", 10, 3));
    EXPECT_EQ(log_lines("init 1920 1080 window=" + hex(root)).size(), 1u);
    xharness::Image image = xharness::screenshot(root);
    // This pixel lies far outside a 640 by 360 window at the origin, so the colour there can only
    // come from drawing into the root itself.
    EXPECT_TRUE(is_test_colour(image.at(1900, 1000)));
    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(10).exit_status, 0);
}

// A window id wins over root mode: the effect gets the guest's 120 by 90, not the screen's 1920 by
// 1080.
TEST_F(HostProgram, RootModeWithWindowIdDrawsIntoThatWindow)
{
    Window guest = xharness::create_window(120, 90);
    auto program = start({"-r", "-window-id", hex(guest)});
    ASSERT_TRUE(wait_for_log("draw ", 10, 3));
    EXPECT_EQ(log_lines("init 120 90 window=" + hex(guest)).size(), 1u);
    EXPECT_TRUE(is_test_colour(xharness::screenshot(guest).at(60, 45)));
    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(10).exit_status, 0);
    EXPECT_EQ(xharness::geometry(guest).width, 120);
    xharness::destroy_window(guest);
}

// Without root mode, XSCREENSAVER_WINDOW names a parent and not a window to draw into, unlike
// -window-id. The child's size still follows the screen: a third of the 800 by 600 parent would be
// 266 by 200, not 640 by 360.
TEST_F(HostProgram, OwnWindowIsAChildOfTheDaemonWindow)
{
    Window daemon = xharness::create_window(800, 600);
    auto program = start({}, {{"XSCREENSAVER_WINDOW", hex(daemon)}});
    ASSERT_TRUE(wait_for_log("draw ", 10, 3));
    Window w = xharness::find_window("hosttest");
    ASSERT_NE(w, 0u);
    EXPECT_EQ(xharness::geometry(w).parent, daemon);
    EXPECT_EQ(log_lines("init 640 360").size(), 1u);
    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(10).exit_status, 0);
    xharness::destroy_window(daemon);
}

TEST_F(HostProgram, NoDisplayGivesOneLineAndStatusOne)
{
    // A display number no server listens on (the private one is elsewhere).
    auto program = start({}, {{"DISPLAY", ":64999"}});
    xharness::RunResult result = program->wait(10);
    EXPECT_EQ(result.exit_status, 1);
    // The whole of stderr is compared, so a second message after this one would fail the test as
    // well.
    EXPECT_EQ(result.err, xharness::program_path("hosttest") + ": can't connect to X server :64999\n");
    EXPECT_TRUE(log_lines("init").empty());
}

// X has no overlay placement: refused before anything is drawn, in both
// spellings, also when a Wayland socket is named but reaches no compositor
// (the X back end then runs, as with no Wayland at all).
TEST_F(HostProgram, OverlayIsRefusedUnderX)
{
    for (const char* flag : {"--overlay", "-O"}) {
        auto program = start({flag}, {{"WAYLAND_DISPLAY", "wayland-none-here"}});
        xharness::RunResult result = program->wait(10);
        EXPECT_EQ(result.exit_status, 1) << flag;
        EXPECT_EQ(result.err, xharness::program_path("hosttest") +
                                  ": --overlay needs a Wayland compositor; under X a screen-saver "
                                  "daemon shows the saver.\n")
            << flag;
        EXPECT_TRUE(log_lines("init").empty()) << flag;
    }
}

// --lock is Wayland's: under X refused in one line, with the overlay's line
// when --overlay comes with it.
TEST_F(HostProgram, LockIsRefusedUnderX)
{
    const std::string program = xharness::program_path("hosttest");
    // In the second case both options are out of place, yet only the overlay line is expected; the
    // comparison with all of stderr fails if the --lock line is printed too.
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"--lock", "swaylock -f"},
         ": --lock needs --overlay on a Wayland compositor; under X the screen-saver daemon locks the "
         "screen.\n"},
        {{"--overlay", "--lock", "swaylock -f"},
         ": --overlay needs a Wayland compositor; under X a screen-saver daemon shows the saver.\n"},
    };
    for (const auto& c : cases) {
        auto program_run = start(c.args, {{"WAYLAND_DISPLAY", "wayland-none-here"}});
        xharness::RunResult result = program_run->wait(10);
        EXPECT_EQ(result.exit_status, 1) << c.line;
        EXPECT_EQ(result.err, program + c.line);
        EXPECT_TRUE(log_lines("init").empty()) << c.line;
    }
}

// A WAYLAND_DISPLAY that reaches no compositor leaves the saver on X.
TEST_F(HostProgram, UnreachableWaylandSocketFallsBackToX)
{
    auto program = start({}, {{"WAYLAND_DISPLAY", "wayland-none-here"}});
    ASSERT_TRUE(wait_for_log("draw ", 10, 3));
    // The search goes through the X server, so finding the window proves that the X back end is
    // the one running.
    EXPECT_NE(xharness::find_window("hosttest"), 0u);
    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(10).exit_status, 0);
}

// The usage text goes to stdout, not stderr, although the status is 1. It is compared whole, so
// adding, renaming or reordering an option means changing this text too.
TEST_F(HostProgram, HelpPrintsUsageAndExitsOne)
{
    for (const char* flag : {"-h", "--help"}) {
        auto program = start({flag});
        xharness::RunResult result = program->wait(10);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.out, xharness::program_path("hosttest") +
                                  ":\n\t--root/-r\n\t--maxfps/-x <arg>\n\t--vsync/-y <arg>\n"
                                  "\t--dpms/-M <arg>\n\t--colour/-c <arg>\n\t--overlay/-O\n\t--lock/-K <arg>\n");
        EXPECT_TRUE(log_lines("init").empty());
    }
}

TEST_F(HostProgram, CommonOptionWarningsReachStderr)
{
    auto program = start({"--maxfps", "20000", "--vsync", "-3", "--dpms", "5"});
    ASSERT_TRUE(wait_for_log("draw ", 10, 2));
    program->signal(SIGTERM);
    xharness::RunResult result = program->wait(10);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    // The warnings must come in the order of the options on the command line, and --dpms 5 gives
    // two lines: one for the range, one for the missing DPMS support.
    EXPECT_EQ(result.err,
              "--maxfps:  20000 > 10000, using 10000 instead.\n"
              "--vsync:  -3 < 0, using 0 instead.\n"
              "--dpms:  5 > 1, using 1 instead.\n"
              "Not compiled with DPMS, idling on DPMS not supported.\n");
    // The effect must see the corrected values: 10000 frames per second is an interval of 1000000
    // / 10000 = 100 microseconds, and the vsync of -3 has become 0.
    EXPECT_EQ(log_lines("settings root=0 interval=100 vsync=0 dpms=1").size(), 1u);
}

// "-root" with one dash, as some daemons write it, is --root: it leaves the
// vector before the effect's options are parsed (getopt would read it as
// -r -o -o -t), and the program draws into the root.
TEST_F(HostProgram, OneDashRootMeansRoot)
{
    Window root = DefaultRootWindow(xharness::display());
    auto program = start({"-root", "-x", "30"});
    ASSERT_TRUE(wait_for_log("draw ", 10, 3));
    // The three are the program name, -x and 30; with -root still there the count would be 4.
    EXPECT_EQ(log_lines("handle_opts 3").size(), 1u) << "-root still in the vector";
    EXPECT_TRUE(log_lines("arg -root").empty());
    EXPECT_EQ(log_lines("settings root=1").size(), 1u);
    EXPECT_EQ(log_lines("init 1920 1080 window=" + hex(root)).size(), 1u);
    program->signal(SIGTERM);
    xharness::RunResult result = program->wait(10);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "") << "getopt complained";
}

// Window ids of more than 32 bits would be cut by Xlib to their low bits
// (0x50d is the root): refused with one line and status 1, before anything is
// drawn. A value that is no number says so and opens the program's own window.
struct BadWindowIdCase {
    // It becomes part of the test's name, so it must be unique in the table and made of letters
    // and digits only.
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int status;           // 1: refused; 0: runs in its own window until SIGTERM
    std::string message;  // after "PROGRAM: "
};

class HostBadWindowId : public HostProgram, public testing::WithParamInterface<BadWindowIdCase> {};

TEST_P(HostBadWindowId, IsRefusedOrNamed)
{
    const BadWindowIdCase& c = GetParam();
    auto program = start(c.args, c.env);
    // A program that runs in its own window does not end by itself, so it has to be seen drawing
    // and then signalled before the common wait below. Signalling only after the checks keeps the
    // window there while it is looked for.
    if (c.status == 0) {
        EXPECT_NE(xharness::find_window("hosttest"), 0u) << "no own window";
        ASSERT_TRUE(wait_for_log("draw ", 10, 2));
        program->signal(SIGTERM);
    }
    xharness::RunResult result = program->wait(10);
    // A signal of 0 means that the program exited by itself, in the SIGTERM case too, and was not
    // killed.
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, c.status);
    EXPECT_EQ(result.err, xharness::program_path("hosttest") + ": " + c.message + "\n");
    if (c.status != 0) {
        EXPECT_TRUE(log_lines("init").empty()) << "drew after all";
    }
}

// The oversized ids all have 0x50d in their low 32 bits: 4294968589 is 4294967296 + 1293, and 1293
// is 0x50d. If one were cut instead of refused, the program would draw into the root and the
// "init" check would notice. The message names the source of the value, the option or the
// environment variable, and spells the option with one dash even when two were given.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostBadWindowId,
    testing::Values(
        BadWindowIdCase{"HexOver32Bits", {"-window-id", "0x100000000000050d"}, {}, 1,
                        "-window-id 0x100000000000050d is not a window id (more than 32 bits)."},
        BadWindowIdCase{"DecimalOver32Bits", {"--window-id", "4294968589"}, {}, 1,
                        "-window-id 4294968589 is not a window id (more than 32 bits)."},
        BadWindowIdCase{"RootModeOver32Bits", {"-r", "-window-id", "0x10000050d"}, {}, 1,
                        "-window-id 0x10000050d is not a window id (more than 32 bits)."},
        BadWindowIdCase{"EnvironmentOver32Bits", {"--root"},
                        {{"XSCREENSAVER_WINDOW", "0x100000000000050d"}}, 1,
                        "XSCREENSAVER_WINDOW=0x100000000000050d is not a window id (more than 32 "
                        "bits)."},
        BadWindowIdCase{"EnvironmentDecimalOver32Bits", {},
                        {{"XSCREENSAVER_WINDOW", "4294968589"}}, 1,
                        "XSCREENSAVER_WINDOW=4294968589 is not a window id (more than 32 bits)."},
        BadWindowIdCase{"NotANumber", {"-window-id", "zz"}, {}, 0,
                        "-window-id zz is not a window id, ignored."}),
    [](const auto& info) { return std::string(info.param.name); });

// Two programs started in the same second draw different random numbers: the
// seed is not the start second alone. Pairs are started until one shares its
// start second.
TEST_F(HostProgram, ProgramsStartedInTheSameSecondDrawDifferentNumbers)
{
    // The second program writes to a log of its own; in a shared one the two "seeded" lines could
    // not be told apart.
    std::string second_log = log_path + ".second";
    bool compared = false;
    // A pair can straddle the change of a second, and then its numbers prove nothing, so up to
    // five pairs are tried.
    for (int attempt = 0; attempt < 5 && !compared; ++attempt) {
        auto first = start({});
        auto second = std::make_unique<xharness::Process>(
            std::vector<std::string>{xharness::program_path("hosttest")},
            std::map<std::string, std::string>{{"HOSTTEST_LOG", second_log}},
            std::vector<std::string>{"XSCREENSAVER_WINDOW"});
        ASSERT_TRUE(wait_for_log("seeded ", 10));
        // This waits up to 500 * 0.02 = 10 seconds, as long as for the first program. Each pass
        // opens the file afresh and looks for "seeded" at the start of its second line. Running
        // out of passes is not an error here; the check on second_second below reports it.
        for (int i = 0; i < 500; ++i) {
            std::ifstream file(second_log);
            std::string line;
            if (std::getline(file, line) && std::getline(file, line) && line.rfind("seeded", 0) == 0)
                break;
            xharness::sleep_for(0.02);
        }
        long first_second = 0, first_number = 0, second_second = 0, second_number = 0;
        std::sscanf(log_lines("seeded ").at(0).c_str(), "seeded %ld %ld", &first_second, &first_number);
        std::ifstream file(second_log);
        // Lines that do not begin with "seeded" match nothing in sscanf and leave both variables
        // as they were, so they stay 0 if no seed was logged.
        for (std::string line; std::getline(file, line);)
            std::sscanf(line.c_str(), "seeded %ld %ld", &second_second, &second_number);
        ASSERT_NE(second_second, 0) << "the second program logged no seed";
        // Only a shared start second makes the comparison meaningful: a seed taken from the second
        // alone would give both programs the same number here, while different seconds would hide
        // that.
        if (first_second == second_second) {
            compared = true;
            EXPECT_NE(first_number, second_number) << "the same seed in the same second";
        }
        // Both programs are ended in every round, whether or not the pair could be compared, so
        // none is still running when the next pair starts.
        first->signal(SIGTERM);
        second->signal(SIGTERM);
        EXPECT_EQ(first->wait(10).exit_status, 0);
        EXPECT_EQ(second->wait(10).exit_status, 0);
    }
    std::remove(second_log.c_str());
    // Without this check, five pairs that all missed a shared second would pass the test with
    // nothing compared.
    EXPECT_TRUE(compared) << "no pair started in the same second";
}

}  // namespace
