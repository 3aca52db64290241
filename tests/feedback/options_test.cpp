// feedback's option handler: bounds and conversions, the warnings of
// out-of-range values, combined flags and the usage text.
#include <getopt.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "effects/feedback/settings.h"
#include "host/effect.h"
#include "host/options.h"
#include "tests/harness/scratch_folder.h"

namespace {

// Runs the handler on "feedback" plus args, from a clean state.
void run_handler(std::vector<std::string> args)
{
    // The settings are globals that outlive a call, so without both resets a flag set by one parse
    // would still be set in the next: --grid after --grey would find grey_mode true.
    reset_feedback_settings();
    reset_host_settings();
    optind = 0;  // full getopt reset between calls
    args.insert(args.begin(), "feedback");
    // These pointers lead into the strings of args, so they are taken only after the insert, which
    // may move the strings. getopt may reorder the pointers; the caller's list stays as it was,
    // since args is a copy.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // argv ends in a null pointer as it does in main; the count passed on comes from args and
    // leaves it out.
    argv.push_back(nullptr);
    effect_handle_opts(static_cast<int>(args.size()), argv.data());
}

// The same, returning what the handler printed on standard error.
std::string parse(const std::vector<std::string>& args)
{
    // Only standard error is caught, and the capture has to begin before the handler runs.
    // Fetching the text also ends the capture, so each call stands alone.
    testing::internal::CaptureStderr();
    run_handler(args);
    return testing::internal::GetCapturedStderr();
}

TEST(FeedbackOptions, DefaultsWithoutArguments)
{
    EXPECT_EQ(parse({}), "");
    EXPECT_FALSE(grey_mode);
    EXPECT_FLOAT_EQ(saturation, 1.0f);
    EXPECT_FLOAT_EQ(lightness, 1.0f);
    EXPECT_EQ(period, 5);
    EXPECT_FLOAT_EQ(speed, 1.0f);
    EXPECT_EQ(grid_cols, 8);
    EXPECT_EQ(grid_rows, 8);
    EXPECT_EQ(texsize, 8);
    EXPECT_FALSE(show_grid);
    EXPECT_STREQ(effect_name, "feedback");
}

struct FloatCase {
    std::vector<std::string> args;
    // Points at the global itself, so the test reads the value after the parse; a copy would hold
    // the one from before it.
    const float* setting;
    float expected;  // computed as the program must: in single precision
    const char* warning;
};

TEST(FeedbackOptions, DividedSettingsAndTheirBounds)
{
    // The bounds are expected to act on the whole number, before the division: 300 becomes 255 and
    // gives 1.0, 0 becomes 1 and gives 1/255. Speed is divided by 10, so 25 gives 2.5. Text
    // without digits counts as 0 and draws the same warning.
    const FloatCase cases[] = {
        {{"-S", "128"}, &saturation, 128.0f / 255.0f, ""},
        {{"--saturation", "0"}, &saturation, 1.0f / 255.0f, "--saturation:  0 < 1, using 1 instead.\n"},
        {{"--saturation=300"}, &saturation, 1.0f, "--saturation:  300 > 255, using 255 instead.\n"},
        {{"-L", "51"}, &lightness, 51.0f / 255.0f, ""},
        {{"--lightness", "abc"}, &lightness, 1.0f / 255.0f, "--lightness:  0 < 1, using 1 instead.\n"},
        {{"--speed", "25"}, &speed, 2.5f, ""},
        {{"-s", "0"}, &speed, 0.1f, "--speed:  0 < 1, using 1 instead.\n"},
        {{"-s", "101"}, &speed, 10.0f, "--speed:  101 > 100, using 100 instead.\n"},
    };
    for (const FloatCase& c : cases) {
        // The --saturation=300 case is a single argument, so args[1] exists only in the others.
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        EXPECT_EQ(parse(c.args), c.warning);
        EXPECT_EQ(*c.setting, c.expected);  // exact: the same float division
    }
    // Parsed afresh because the last case reset saturation to its default.
    parse({"-S", "128"});
    EXPECT_NEAR(saturation, 0.50196, 1e-5);
}

struct IntCase {
    std::vector<std::string> args;
    const int* setting;
    int expected;
    const char* warning;
};

TEST(FeedbackOptions, IntegerSettingsAndTheirBounds)
{
    // --cells is an exponent that sets both columns and rows: 3 gives 8, 6 gives 64, and -2 is
    // raised to 0 and gives 1. Here "x" counts as 0, which is within range, so no warning comes.
    // --texsize is kept as the exponent itself.
    const IntCase cases[] = {
        {{"-p", "1"}, &period, 1, ""},
        {{"--period", "0"}, &period, 1, "--period:  0 < 1, using 1 instead.\n"},
        {{"--period", "250"}, &period, 100, "--period:  250 > 100, using 100 instead.\n"},
        {{"-c", "0"}, &grid_cols, 1, ""},
        {{"-c", "0"}, &grid_rows, 1, ""},
        {{"-c", "3"}, &grid_cols, 8, ""},
        {{"-c", "6"}, &grid_cols, 64, ""},
        {{"-c", "6"}, &grid_rows, 64, ""},
        {{"--cells", "9"}, &grid_rows, 64, "--cells:  9 > 6, using 6 instead.\n"},
        {{"--cells", "-2"}, &grid_cols, 1, "--cells:  -2 < 0, using 0 instead.\n"},
        {{"--cells", "x"}, &grid_cols, 1, ""},
        {{"-t", "6"}, &texsize, 6, ""},
        {{"--texsize", "13"}, &texsize, 12, "--texsize:  13 > 12, using 12 instead.\n"},
        {{"--texsize", "5"}, &texsize, 6, "--texsize:  5 < 6, using 6 instead.\n"},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        EXPECT_EQ(parse(c.args), c.warning);
        EXPECT_EQ(*c.setting, c.expected);
    }
}

TEST(FeedbackOptions, FlagsAloneAndCombined)
{
    parse({"-gi"});
    EXPECT_TRUE(grey_mode);
    EXPECT_TRUE(show_grid);
    parse({"--grey"});
    EXPECT_TRUE(grey_mode);
    EXPECT_FALSE(show_grid);
    parse({"--grid"});
    EXPECT_FALSE(grey_mode);
    EXPECT_TRUE(show_grid);
}

TEST(FeedbackOptions, CommonOptionsReachTheHost)
{
    EXPECT_EQ(parse({"-r", "--maxfps", "30", "-y", "0", "-c", "2"}), "");
    EXPECT_TRUE(root_mode);
    // A million microseconds over 30 frames is 33333.3, cut to a whole number.
    EXPECT_EQ(frame_interval_us, 33333);
    EXPECT_EQ(vsync_interval, 0);
    EXPECT_EQ(grid_cols, 4);
    EXPECT_EQ(parse({"--dpms", "5"}),
              "--dpms:  5 > 1, using 1 instead.\nNot compiled with DPMS, idling on DPMS not supported.\n");
}

TEST(FeedbackOptions, UnknownOptionsAndMissingValuesAreSkipped)
{
    // getopt_long reports these itself; parsing goes on after them.
    std::string err = parse({"--bogus", "-g", "stray", "-Z", "-p", "7", "-c"});
    // Only the option's name is looked for, as the rest of the message is the C library's wording.
    // The closing -c has to stay last, or it would take the next argument as its value; without
    // one, the grid keeps its default of 8.
    EXPECT_NE(err.find("bogus"), std::string::npos);
    EXPECT_TRUE(grey_mode);
    EXPECT_EQ(period, 7);
    EXPECT_EQ(grid_cols, 8);
}

using FeedbackOptionsDeathTest = testing::Test;

TEST_F(FeedbackOptionsDeathTest, HelpPrintsTheUsageTextAndExitsWithOne)
{
    const scratch::Folder folder;
    const std::string path = folder.file("usage.txt");
    for (const char* flag : {"-h", "--help"}) {
        SCOPED_TRACE(flag);
        std::remove(path.c_str());
        // The statement runs in a child process, so neither the redirected stdout nor the exit
        // reaches the test itself. EXPECT_EXIT matches only standard error, hence the file that
        // carries the usage text back. Status 2 tells a failed redirection from the expected 1.
        EXPECT_EXIT(
            {
                if (!std::freopen(path.c_str(), "w", stdout))
                    std::_Exit(2);
                run_handler({flag, "-g"});
            },
            testing::ExitedWithCode(1), "");
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(),
                  "feedback:\n\t--root/-r\n\t--maxfps/-x <arg>\n\t--vsync/-y <arg>\n\t--dpms/-M <arg>\n"
                  "\t--grey/-g\n\t--saturation/-S <arg>\n\t--lightness/-L <arg>\n\t--period/-p <arg>\n"
                  "\t--speed/-s <arg>\n\t--cells/-c <arg>\n\t--texsize/-t <arg>\n\t--grid/-i\n"
                  "\t--overlay/-O\n\t--lock/-K <arg>\n");
    }
}

}  // namespace
