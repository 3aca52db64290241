// Shared by the Wayland tests: a fresh private sway for each test, programs
// started on it, waits for what a person would see on its outputs, and the
// checks of how a program ends that hold on every compositor.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/harness/scratch_folder.h"
#include "tests/harness/stage.h"
#include "tests/harness/wlharness.h"

// The three ways a program is placed on Wayland, by its arguments.
enum class Placement { window, root, overlay };
inline const char* placement_name(Placement p)
{
    return p == Placement::window ? "window" : p == Placement::root ? "root" : "overlay";
}
// A test case's name for a table of placements.
inline std::string placement_case_name(const testing::TestParamInfo<Placement>& info)
{
    return placement_name(info.param);
}
inline std::vector<std::string> placement_args(Placement p)
{
    if (p == Placement::root)
        return {"--root"};
    if (p == Placement::overlay)
        return {"--overlay"};
    return {};
}
// A program of the build in a placement: its path and arguments.
inline std::vector<std::string> placement_command(const std::string& program, Placement p)
{
    std::vector<std::string> argv = placement_args(p);
    argv.insert(argv.begin(), xharness::program_path(program));
    return argv;
}

// The test effect's log (HOSTTEST_LOG of tests/host/test_effect.cpp): one
// line per entry-point call, read back at any moment.
class HostLog {
public:
    HostLog() = default;
    HostLog(const HostLog&) = delete;
    HostLog& operator=(const HostLog&) = delete;

    std::map<std::string, std::string> env() const { return {{"HOSTTEST_LOG", path_}}; }
    // Lines that begin with prefix.
    std::vector<std::string> lines(const std::string& prefix = "") const
    {
        std::ifstream file(path_);
        std::vector<std::string> found;
        for (std::string line; std::getline(file, line);)
            if (line.compare(0, prefix.size(), prefix) == 0)
                found.push_back(line);
        return found;
    }
    size_t count(const std::string& prefix) const { return lines(prefix).size(); }
    // Waits until at least n lines begin with prefix.
    bool wait_for(const std::string& prefix, double timeout_s, size_t n = 1) const
    {
        return xharness::wait_until([&] { return count(prefix) >= n; }, timeout_s, 0.02);
    }
    // The size of the last init or reshape line ("W H"), "" before the first.
    std::string last_size() const
    {
        std::string size;
        for (const auto& line : lines()) {
            int w, h;
            if (std::sscanf(line.c_str(), "init %d %d", &w, &h) == 2 ||
                std::sscanf(line.c_str(), "reshape %d %d", &w, &h) == 2)
                size = std::to_string(w) + " " + std::to_string(h);
        }
        return size;
    }
    // Waits until the last size is size ("W H").
    bool wait_last_size(const std::string& size, double timeout_s = 20) const
    {
        return xharness::wait_until([&] { return last_size() == size; }, timeout_s);
    }

private:
    const scratch::Folder folder_;
    const std::string path_ = folder_.file("log");
};

// Ended by itself, with status 0.
inline void expect_clean_end(const xharness::RunResult& result)
{
    EXPECT_FALSE(result.timed_out) << "still running";
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 0) << result.err;
}

// Ended by the compositor's going away: status 1 and one line, naming the
// program ("PATH: ...\n").
inline void expect_lost_compositor_end(const xharness::RunResult& result, const std::string& program)
{
    EXPECT_FALSE(result.timed_out) << "still running 20 s after the compositor went";
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 1);
    const std::string path = xharness::program_path(program);
    EXPECT_EQ(result.err.compare(0, path.size() + 2, path + ": "), 0) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(result.err.back(), '\n') << result.err;
}

// Whether every one of these processes has ended within timeout_s.
inline bool all_gone(const std::vector<pid_t>& pids, double timeout_s = 5)
{
    return xharness::wait_until([&] {
        for (pid_t pid : pids)
            if (!wlharness::process_tree(pid).empty())
                return false;
        return true;
    }, timeout_s);
}

// Hidden twice by hide(): once shown again by show() (frames and commits
// come back), once ended by SIGTERM while hidden. While hidden, once a frame
// under way when it went is over, a second passes with no commit and no
// frame drawn.
inline void expect_idle_while_hidden(xharness::Process& program, const HostLog& log,
                                     const wlharness::Trace& trace, const std::function<void()>& hide,
                                     const std::function<void()>& show)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "hidden, then shown" : "hidden, then ended");
        ASSERT_NO_FATAL_FAILURE(hide());
        uint64_t still_commits = 0;
        ASSERT_TRUE(xharness::wait_until_still([&] { return uint64_t(trace.commits()); }, 0.5, 20, &still_commits))
            << "still committing 20 s after being hidden";
        const size_t still_draws = log.count("draw ");
        xharness::sleep_for(1);
        EXPECT_EQ(trace.commits(), still_commits) << "commits while hidden";
        EXPECT_EQ(log.count("draw "), still_draws) << "frames drawn while hidden";
        if (round == 1) {
            program.signal(SIGTERM);
            expect_clean_end(program.wait(20));
            return;
        }
        ASSERT_NO_FATAL_FAILURE(show());
        EXPECT_TRUE(log.wait_for("draw ", 20, still_draws + 3)) << "no frames once shown again";
        EXPECT_GT(trace.commits(), still_commits);
    }
}

// A case of the compositor's going away: a program in a placement on so
// many outputs, and its test's name.
struct GoneCase {
    const char* program;
    Placement placement;
    int outputs;
};
inline std::string gone_case_name(const testing::TestParamInfo<GoneCase>& info)
{
    return std::string(info.param.program) + "_" + placement_name(info.param.placement) + "_" +
           std::to_string(info.param.outputs) + "_outputs";
}

// The test effect's clear colour.
constexpr unsigned char test_colour[3] = {51, 102, 153};

class OnSway : public wlharness::CompositorTest {
protected:
    void SetUp() override
    {
        wlharness::CompositorTest::SetUp();
        if (IsSkipped())
            return;
        sway = std::make_unique<wlharness::Sway>(config(), bin_dir());
        ASSERT_TRUE(sway->ok()) << sway->failure();
    }
    // Lines added to the compositor's configuration.
    virtual std::string config() const { return ""; }

    // The build's programs, for sway's and swayidle's PATH.
    static std::string bin_dir()
    {
        const std::string path = xharness::program_path("texwarp");
        return path.substr(0, path.rfind('/'));
    }
    std::unique_ptr<xharness::Process> start(const std::string& program, std::vector<std::string> args,
                                             const std::map<std::string, std::string>& env = {}) const
    {
        args.insert(args.begin(), xharness::program_path(program));
        return sway->start(args, env);
    }

    // The output's picture once no more than 1 % of it is sway's bare
    // colour, within timeout_s; the last picture taken otherwise (ok false).
    xharness::Image wait_covered(const std::string& output, bool* ok, double timeout_s = 30) const
    {
        xharness::Image picture;
        *ok = xharness::wait_until([&] {
            picture = sway->screenshot(output);
            return !picture.rgb.empty() && wlharness::share_of_colour(picture, wlharness::bare_output) <= 0.01;
        }, timeout_s, 0.1);
        return picture;
    }
    // Whether the output's picture changes from before in more than 0.1 % of
    // its pixels within timeout_s.
    bool wait_moving(const std::string& output, const xharness::Image& before, double timeout_s = 20) const
    {
        return xharness::wait_until(
            [&] { return wlharness::share_changed(before, sway->screenshot(output)) > 0.001; }, timeout_s,
            0.1);
    }
    // Covered, then moving.
    void expect_moving_picture(const std::string& output = "HEADLESS-1") const
    {
        bool covered = false;
        const xharness::Image first = wait_covered(output, &covered);
        EXPECT_TRUE(covered) << output << ": " << 100 * wlharness::share_of_colour(first, wlharness::bare_output)
                             << " % of the output still bare";
        EXPECT_TRUE(wait_moving(output, first)) << output << ": the picture does not move";
    }

    std::unique_ptr<wlharness::Sway> sway;
};
