// The README's Wayland roads, each line taken from the README as it is
// written there and put into the sway configuration (the idle timeout
// shortened to a few seconds, the only change): the wallpaper lies under the
// windows and moves; the idle-time saver covers the windows once idle, the
// first key ends it and it comes back after the next idle spell; with the
// lock, the key brings swaylock up and the saver ends once it holds.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include "tests/harness/scratch_folder.h"
#include "tests/wayland/wayland_fixture.h"

namespace {

// The README's configuration lines for sway: indented code lines that
// begin with "exec " in its Wayland section.
std::vector<std::string> readme_sway_lines()
{
    const char* source = std::getenv("SAVERS_SOURCE_DIR");
    std::ifstream readme(std::string(source ? source : ".") + "/README.md");
    std::vector<std::string> lines;
    bool in_section = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.compare(0, 3, "## ") == 0)
            in_section = line.find("Wayland") != std::string::npos;
        else if (in_section && line.compare(0, 9, "    exec ") == 0)
            lines.push_back(line.substr(4));
    }
    return lines;
}

// The one README line that the predicate picks; "" (and a failure) unless
// exactly one does.
template <class Pick>
std::string readme_line(Pick pick, const char* what)
{
    std::vector<std::string> picked;
    for (const auto& line : readme_sway_lines())
        if (pick(line))
            picked.push_back(line);
    EXPECT_EQ(picked.size(), 1u) << "README lines for " << what;
    return picked.size() == 1 ? picked[0] : "";
}

bool has(const std::string& line, const char* word) { return line.find(word) != std::string::npos; }

// The idle timeout of a swayidle line, shortened.
std::string shortened(const std::string& line, int seconds)
{
    return std::regex_replace(line, std::regex("timeout [0-9]+ "), "timeout " + std::to_string(seconds) + " ");
}

class Road : public OnSway {
protected:
    // Each test starts the compositor with its road (start_sway).
    void SetUp() override { wlharness::CompositorTest::SetUp(); }
    void TearDown() override { sway.reset(); }  // before the folder of its programs goes
    // What sway starts runs as user 65534, who may not reach the build
    // tree (a checkout under /root): texwarp is copied where it can.
    void start_sway(const std::string& line)
    {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(chmod(programs_.path().c_str(), 0755), 0);
        const std::string copy =
            "cp '" + xharness::program_path("texwarp") + "' '" + programs_.path() + "/'";
        ASSERT_EQ(std::system(copy.c_str()), 0) << copy;
        sway = std::make_unique<wlharness::Sway>(line, programs_.path());
        ASSERT_TRUE(sway->ok()) << sway->failure();
    }
    // Waits until a process of this name runs on the compositor, or is gone.
    bool wait_for_client(const std::string& name, bool running, double timeout_s = 30) const
    {
        return xharness::wait_until([&] { return sway->clients_named(name).empty() != running; },
                                    timeout_s);
    }
    // Waits until the whole output shows the colour.
    bool wait_colour(const unsigned char rgb[3], double timeout_s = 20) const
    {
        return xharness::wait_until(
            [&] { return wlharness::share_of_colour(sway->screenshot("HEADLESS-1"), rgb) >= 0.99; },
            timeout_s);
    }
    // A window of the test effect's colour, to see what lies over or under it.
    std::unique_ptr<xharness::Process> start_window(const HostLog& log) const
    {
        return sway->start({xharness::program_path("hosttest")}, log.env());
    }

    const scratch::Folder programs_;  // the copy of the programs on sway's PATH
};

TEST_F(Road, Quick_SwayWallpaperLiesUnderTheWindowsAndMoves)
{
    start_sway(readme_line([](const std::string& l) { return has(l, "--root"); }, "the wallpaper"));
    ASSERT_TRUE(wait_for_client("texwarp", true)) << sway->log();
    expect_moving_picture();
    HostLog log;
    auto window = start_window(log);
    EXPECT_TRUE(wait_colour(test_colour)) << "the wallpaper is not under the window";
    window->signal(SIGTERM);
    expect_clean_end(window->wait(20));
    expect_moving_picture();
}

TEST_F(Road, Quick_SwayidleSaverCoversTheWindowsEndsOnAKeyAndComesBack)
{
    const std::string line = readme_line(
        [](const std::string& l) { return has(l, "swayidle") && !has(l, "swaylock"); }, "the idle-time saver");
    HostLog log;
    // The window first: the idle spell starts with the compositor.
    start_sway(shortened(line, 3));
    auto window = start_window(log);
    ASSERT_TRUE(wait_colour(test_colour, 3)) << "the window did not show before the saver";
    ASSERT_TRUE(wait_for_client("texwarp", true)) << "swayidle did not start the saver";
    expect_moving_picture();
    EXPECT_EQ(wlharness::share_of_colour(sway->screenshot("HEADLESS-1"), test_colour), 0)
        << "the saver does not cover the window";
    ASSERT_TRUE(sway->key("a"));
    EXPECT_TRUE(wait_for_client("texwarp", false, 10)) << "the key did not end the saver";
    EXPECT_TRUE(wait_colour(test_colour, 3)) << "the window is not seen again after the saver";
    EXPECT_TRUE(wait_for_client("texwarp", true)) << "the saver did not come back after the next idle spell";
    window->signal(SIGTERM);
    expect_clean_end(window->wait(20));
}

TEST_F(Road, SwayidleSaverHandsOverToSwaylock)
{
    const std::string line = readme_line(
        [](const std::string& l) { return has(l, "swayidle") && has(l, "swaylock"); }, "the saver with the lock");
    start_sway(shortened(line, 1));
    ASSERT_TRUE(wait_for_client("texwarp", true)) << "swayidle did not start the saver";
    expect_moving_picture();
    EXPECT_TRUE(sway->clients_named("swaylock").empty()) << "locked before the key";
    ASSERT_TRUE(sway->key("a"));
    EXPECT_TRUE(wait_for_client("swaylock", true, 10)) << "the key did not bring the lock";
    // The saver lets go only once the lock holds: swaylock is there before
    // the saver's end, and stays after it.
    EXPECT_TRUE(wait_for_client("texwarp", false, 10)) << "the saver did not end once locked";
    EXPECT_FALSE(sway->clients_named("swaylock").empty()) << "the lock went with the saver";
    // swaylock's own white, over the whole output.
    const unsigned char white[3] = {255, 255, 255};
    EXPECT_TRUE(wait_colour(white)) << "the lock does not cover the output";
}

}  // namespace

namespace {

// GNOME's compositor offers no layer-shell: a window works there (also
// found through the default socket when neither WAYLAND_DISPLAY nor DISPLAY
// is set), --root and --overlay end at once with one line and status 1.
class Gnome : public testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = wlharness::mutter_unavailable(); !why.empty())
            GTEST_SKIP() << why;
        mutter = std::make_unique<wlharness::Mutter>();
        ASSERT_TRUE(mutter->ok()) << mutter->failure();
    }
    std::unique_ptr<wlharness::Mutter> mutter;
};

TEST_F(Gnome, AWindowOnlyTheLayersRefusedWithOneLine)
{
    HostLog log;
    wlharness::Trace trace;
    std::map<std::string, std::string> env = log.env();
    for (const auto& [name, value] : trace.env())
        env[name] = value;
    auto window = mutter->start(trace.wrap({xharness::program_path("hosttest")}), env);
    EXPECT_TRUE(log.wait_for("draw ", 20, 5)) << mutter->log();
    EXPECT_GE(trace.commits(), 5u);
    EXPECT_GE(trace.lines_with("xdg_toplevel@"), 1u) << "not an xdg_toplevel window";
    window->signal(SIGTERM);
    expect_clean_end(window->wait(20));
    // With neither WAYLAND_DISPLAY nor DISPLAY: the default socket.
    HostLog default_log;
    std::map<std::string, std::string> no_display = default_log.env();
    no_display["XDG_RUNTIME_DIR"] = mutter->env().at("XDG_RUNTIME_DIR");
    xharness::Process by_default({xharness::program_path("hosttest")}, no_display,
                                 {"WAYLAND_DISPLAY", "DISPLAY", "XSCREENSAVER_WINDOW"});
    EXPECT_TRUE(default_log.wait_for("draw ", 20, 5)) << "not drawn through the default socket";
    by_default.signal(SIGTERM);
    expect_clean_end(by_default.wait(20));
    for (const char* placement : {"--root", "--overlay"}) {
        SCOPED_TRACE(placement);
        const xharness::RunResult result = mutter->run({xharness::program_path("texwarp"), placement});
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
}

}  // namespace
