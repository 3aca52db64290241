// Shared by the host's X tests: runs the test effect program with a log file
// and reads back what it recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/harness/scratch_folder.h"
#include "tests/harness/xharness.h"

class HostProgram : public testing::Test {
protected:
    void SetUp() override { xharness::display(); }

    std::unique_ptr<xharness::Process> start(std::vector<std::string> args,
                                             std::map<std::string, std::string> env = {})
    {
        args.insert(args.begin(), xharness::program_path("hosttest"));
        env["HOSTTEST_LOG"] = log_path;
        return std::make_unique<xharness::Process>(args, env,
                                                   std::vector<std::string>{"XSCREENSAVER_WINDOW"});
    }

    std::vector<std::string> log_lines() const
    {
        std::ifstream file(log_path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }

    // Lines that begin with prefix.
    std::vector<std::string> log_lines(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const auto& line : log_lines())
            if (line.compare(0, prefix.size(), prefix) == 0)
                found.push_back(line);
        return found;
    }

    // Waits until at least count lines begin with prefix.
    bool wait_for_log(const std::string& prefix, double timeout_s, size_t count = 1) const
    {
        return xharness::wait_until([&] { return log_lines(prefix).size() >= count; }, timeout_s, 0.02);
    }

    // What each effect_draw was handed, in order.
    struct DrawLine {
        double now;         // the time effect_draw was given, seconds since the epoch
        double frame_time;  // seconds
    };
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

    // Frame times handed to effect_draw, in order.
    std::vector<double> frame_times() const
    {
        std::vector<double> times;
        for (const DrawLine& d : draws())
            times.push_back(d.frame_time);
        return times;
    }

    const scratch::Folder folder;  // the log, and whatever else a test writes
    const std::string log_path = folder.file("log");
};

// The test effect's clear colour.
inline bool is_test_colour(const unsigned char* p)
{
    return std::abs(p[0] - 51) <= 1 && std::abs(p[1] - 102) <= 1 && std::abs(p[2] - 153) <= 1;
}
