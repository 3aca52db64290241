// The shared helpers of saver_files.h.
#include "tests/install/saver_files.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/harness/xharness.h"
#include "tests/install/run_program.h"

// Finds the build's savers and the files that belong to them, and picks the option names out of a
// saver's --help text; usage_options() and SaverTest::SetUp() both locate the program through
// saver_binary().
std::vector<const char*> saver_names()
{
    std::vector<const char*> names;
    for (const std::string& name : xharness::saver_programs())  // alive to the end
        names.push_back(name.c_str());
    return names;
}

std::string saver_binary(const std::string& name)
{
    const char* dir = std::getenv("SAVERS_BIN_DIR");
    return std::string(dir ? dir : "bin") + "/" + name;
}

std::string source_file(const std::string& relative)
{
    const char* dir = std::getenv("SAVERS_SOURCE_DIR");
    return std::string(dir ? dir : ".") + "/" + relative;
}

std::string read_text(const std::string& path)
{
    // A file that cannot be opened puts nothing into the stream, so callers cannot tell it from an
    // empty one.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> usage_options(const std::string& name)
{
    ProgramRun run = run_without_display({saver_binary(name), "--help"});
    EXPECT_EQ(run.exit_status, 1) << name << " --help";
    std::vector<std::string> options;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("\t--", 0) != 0)
            continue;
        // The search starts after the tab: in "\t--blur/-b" the slash is at 7, so six characters
        // from 1 give "--blur".
        size_t end = line.find_first_of("/ ", 1);
        options.push_back(line.substr(1, end == std::string::npos ? std::string::npos : end - 1));
    }
    EXPECT_FALSE(options.empty()) << name << " --help printed no options:\n" << run.out;
    return options;
}

void SaverTest::SetUp()
{
    name = GetParam();
    binary = saver_binary(name);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on without its
    // program.
    ASSERT_EQ(access(binary.c_str(), X_OK), 0) << "the build defines " << name << " but "
                                               << binary << " is missing";
}
