// The Wayland harness's own promises: its sway runs unprivileged on an output
// of the configured size, grim sees what a client draws there and the trace
// counts that client's commits; nothing it started outlives it, not even when
// the test process dies without its destructors.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/harness/wlharness.h"

namespace {

using WaylandHarness = wlharness::CompositorTest;

// The effective user of a live process, -1 once it is gone or a zombie.
long user_of(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    long uid = -1;
    bool zombie = false;
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, 6, "State:") == 0)
            zombie = line.find('Z') != std::string::npos;
        if (line.compare(0, 4, "Uid:") == 0) {
            std::istringstream ids(line.substr(4));
            long real = -1;
            ids >> real >> uid;
        }
    }
    return zombie ? -1 : uid;
}

bool gone_within(pid_t pid, double timeout_s)
{
    return xharness::wait_until([&] { return user_of(pid) < 0; }, timeout_s);
}

// The first live process whose command line is exactly argv_nul, or 0.
pid_t find_command(const std::string& argv_nul)
{
    pid_t found = 0;
    DIR* proc = opendir("/proc");
    while (proc && !found)
        if (const dirent* entry = readdir(proc); !entry)
            break;
        else if (const pid_t pid = std::atoi(entry->d_name); pid > 0 && user_of(pid) >= 0) {
            // Read by hand: a stream throws when the process ends meanwhile.
            std::string cmdline;
            if (std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), "rb")) {
                char buffer[4096];
                for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
                    cmdline.append(buffer, n);
                std::fclose(file);
            }
            if (cmdline == argv_nul)
                found = pid;
        }
    if (proc)
        closedir(proc);
    return found;
}

TEST_F(WaylandHarness, ShowsAClientsPictureAndCountsItsCommits)
{
    wlharness::Sway sway;
    ASSERT_TRUE(sway.ok()) << sway.failure();
    if (geteuid() == 0) {
        EXPECT_EQ(user_of(sway.pid()), 65534) << "sway runs as root";
    }
    xharness::Image bare = sway.screenshot();
    ASSERT_EQ(bare.width, 1024);
    ASSERT_EQ(bare.height, 768);
    EXPECT_EQ(wlharness::share_of_colour(bare, wlharness::bare_output), 1.0);

    wlharness::Trace trace;
    auto client = sway.start(trace.wrap({"/usr/bin/swaybg", "-c", "#ff0000"}), trace.env());
    const unsigned char red[3] = {255, 0, 0};
    double red_share = 0;
    xharness::wait_until([&] {
        red_share = wlharness::share_of_colour(sway.screenshot("HEADLESS-1"), red);
        return red_share == 1;
    }, 10, 0.1);
    EXPECT_EQ(red_share, 1.0) << "the wallpaper client's colour never covered the output";
    EXPECT_GE(trace.commits(), 1u);
    // The client's own log line is told apart from the trace around it.
    const auto messages = trace.messages();
    EXPECT_NE(std::find_if(messages.begin(), messages.end(),
                           [](const std::string& line) { return line.find("Found config") != std::string::npos; }),
              messages.end());
}

TEST_F(WaylandHarness, EndsWhatItStartedAndWhatSwayStarted)
{
    pid_t started_by_sway = 0, sway_pid = 0;
    {
        wlharness::Sway sway("exec /bin/sleep 601");
        ASSERT_TRUE(sway.ok()) << sway.failure();
        sway_pid = sway.pid();
        xharness::wait_until([&] {
            started_by_sway = find_command(std::string("/bin/sleep\0" "601\0", 15));
            return started_by_sway > 0;
        }, 5);
        ASSERT_GT(started_by_sway, 0) << "sway did not run its configuration's exec line";
    }
    const bool sway_gone = gone_within(sway_pid, 5);
    const bool child_gone = gone_within(started_by_sway, 5);
    kill(started_by_sway, SIGKILL);
    EXPECT_TRUE(sway_gone);
    EXPECT_TRUE(child_gone) << "a program sway started outlived the harness's sway";
}

TEST_F(WaylandHarness, SwayEndsWithATestProcessThatDiesAbruptly)
{
    struct Started {
        pid_t pid;
        char dir[64];  // its runtime directory, for the parent to remove
    };
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t test_process = fork();
    ASSERT_GE(test_process, 0);
    if (test_process == 0) {
        close(fds[0]);
        auto* sway = new wlharness::Sway;
        Started started{sway->ok() ? sway->pid() : 0, {}};
        if (sway->ok())
            std::snprintf(started.dir, sizeof started.dir, "%s", sway->env().at("XDG_RUNTIME_DIR").c_str());
        if (write(fds[1], &started, sizeof started) != sizeof started)
            _exit(2);
        _exit(0);  // no destructor: only the kernel can end sway now
    }
    close(fds[1]);
    Started started{};
    const bool read_it = read(fds[0], &started, sizeof started) == sizeof started;
    const pid_t sway_pid = started.pid;
    close(fds[0]);
    int status = 0;
    waitpid(test_process, &status, 0);
    ASSERT_TRUE(read_it);
    ASSERT_GT(sway_pid, 0) << "sway did not start in the test process";
    const bool gone = gone_within(sway_pid, 10);
    kill(sway_pid, SIGKILL);
    if (started.dir[0] && std::system(("rm -rf '" + std::string(started.dir) + "'").c_str()) != 0)
        ADD_FAILURE() << "could not remove " << started.dir;
    EXPECT_TRUE(gone) << "sway outlived the test process";
}

}  // namespace
