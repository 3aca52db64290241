// What the install checks share: which savers this build makes, where their
// binaries, settings files and pages are, and the options a program's usage
// text lists. SaverTest is the fixture: it skips, with the reason, a saver
// whose effect has not landed in this tree yet, and fails when one that the
// build makes has no binary.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern const char* const saver_names[3];  // texwarp, feedback, orbitrail

bool saver_in_build(const std::string& name);      // the build defines its program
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
