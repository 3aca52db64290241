// Checks each saver's usage text against its option parser: every line reads
// "--long/-x", with " <arg>" exactly when the option takes a value, which is
// learnt by giving the option with nothing after it (getopt_long then says
// that it requires an argument).
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "tests/install/run_program.h"
#include "tests/install/saver_files.h"

namespace {

class UsageText : public SaverTest {};

TEST_P(UsageText, ShowsTheDashedLetterAndArgOfEveryOption)
{
    const ProgramRun help = run_without_display({binary, "--help"});
    ASSERT_EQ(help.exit_status, 1) << help.err;
    const std::regex line_form("\t(--[a-z][a-z-]*)/(-[A-Za-z])( <arg>)?");
    std::istringstream lines(help.out);
    std::string line;
    int options = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("\t", 0) != 0)
            continue;
        std::smatch m;
        if (!std::regex_match(line, m, line_form)) {
            ADD_FAILURE() << name << " --help: \"" << line << "\" is not \"--long/-x\" or \"--long/-x <arg>\"";
            continue;
        }
        ++options;
        const bool shows_arg = m[3].matched;
        for (const std::string& spelling : {m[1].str(), m[2].str()}) {
            // The option last, with no value: the parser complains exactly
            // when it wants one.
            const ProgramRun run = run_without_display({binary, spelling});
            const bool wants_value = run.err.find("requires an argument") != std::string::npos;
            EXPECT_EQ(wants_value, shows_arg)
                << name << " " << spelling << (shows_arg ? " is listed with <arg> but takes none"
                                                         : " takes a value but is listed without <arg>")
                << "\n" << run.err;
        }
    }
    EXPECT_GT(options, 0) << name << " --help listed no options:\n" << help.out;
}

INSTANTIATE_TEST_SUITE_P(Savers, UsageText, testing::ValuesIn(saver_names()), saver_test_name);

}  // namespace
