// What the install checks share: which savers this build makes, where their
// binaries, settings files and pages are, and the options a program's usage
// text lists. SaverTest is the fixture: it fails when a saver of the build
// has no binary.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The savers of the build (xharness::saver_programs()), as test parameters.
std::vector<const char*> saver_names();

std::string saver_binary(const std::string& name);  // bin/NAME of the build tree
std::string source_file(const std::string& relative);
std::string read_text(const std::string& path);  // "" when unreadable

// The long options ("--blur") that `NAME --help` lists, in its order.
std::vector<std::string> usage_options(const std::string& name);

// Names the parametrised cases after the saver ("Savers/SettingsFile.X/feedback").
inline std::string saver_test_name(const testing::TestParamInfo<const char*>& info) { return info.param; }

class SaverTest : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override;
    std::string name;    // the saver under test
    std::string binary;  // its program
};
