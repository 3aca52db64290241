// orbitrail's option handler: defaults, the bounds table with its warning
// lines, conversions of the percentages, and the usage text.
#include <getopt.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "effects/orbitrail/settings.h"
#include "host/effect.h"
#include "host/options.h"

namespace {

// Runs argument lists through effect_handle_opts and compares the settings globals and the stderr
// text it leaves behind. The settings are shared by the whole process, so the fixture resets them
// before each test, and the table tests call SetUp again for each row. Tests that expect the
// handler to return go through parse, which captures stderr around run_handler. The help test
// calls run_handler directly in a child process, because the handler exits there.
class OrbitrailOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_orbitrail_settings();
        reset_host_settings();
    }

    // Runs the handler on "orbitrail" + args.
    static void run_handler(std::vector<std::string> args)
    {
        // The name has to go in before the pointers are taken: argv points into the strings of
        // args, and a later insert could move them.
        args.insert(args.begin(), "orbitrail");
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        // The terminating null that main's argv also has; it is not counted in the size passed on.
        argv.push_back(nullptr);
        optind = 0;  // full getopt reset between runs in one process
        effect_handle_opts(static_cast<int>(args.size()), argv.data());
    }

    // The same, returning what the handler wrote to stderr.
    static std::string parse(std::vector<std::string> args)
    {
        testing::internal::CaptureStderr();
        run_handler(std::move(args));
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(OrbitrailOptions, NoOptionsLeaveTheDefaults)
{
    EXPECT_EQ(parse({}), "");
    EXPECT_EQ(point_count, 100000);
    EXPECT_EQ(satellite_count, 25);
    EXPECT_FLOAT_EQ(camera_speed_factor, 0.3f);
    EXPECT_EQ(field_of_view, 45.0f);
    EXPECT_FLOAT_EQ(field_of_view_rate, 0.1f);
    EXPECT_EQ(curve_line_width, 2);
    EXPECT_EQ(satellite_line_width, 16);
    EXPECT_FLOAT_EQ(simplify_cutoff, 0.2f);
    EXPECT_STREQ(effect_name, "orbitrail");
}

// One row: setting points at the global the option writes, and warning is the whole stderr text,
// empty when the value is within bounds.
struct IntCase {
    std::vector<std::string> args;
    int* setting;
    int expected;
    std::string warning;
};

TEST_F(OrbitrailOptions, IntegerOptionsClampWithTheirWarnings)
{
    // Both bounds are themselves allowed, so 100 and 1000000 pass silently. Text that is no number
    // counts as 0 and is then clamped like one: abc warns 0 < 1. Warnings give the long name even
    // when the short option was used.
    const IntCase cases[] = {
        {{"--num-points", "50"}, &point_count, 100, "--num-points:  50 < 100, using 100 instead.\n"},
        {{"-n", "2000000"}, &point_count, 1000000,
         "--num-points:  2000000 > 1000000, using 1000000 instead.\n"},
        {{"-n", "100"}, &point_count, 100, ""},
        {{"--num-points=1000000"}, &point_count, 1000000, ""},
        {{"-s", "0"}, &satellite_count, 0, ""},
        {{"--num-satellites", "51"}, &satellite_count, 50,
         "--num-satellites:  51 > 50, using 50 instead.\n"},
        {{"-s", "-1"}, &satellite_count, 0, "--num-satellites:  -1 < 0, using 0 instead.\n"},
        {{"--line-width", "abc"}, &curve_line_width, 1, "--line-width:  0 < 1, using 1 instead.\n"},
        {{"-l", "101"}, &curve_line_width, 100, "--line-width:  101 > 100, using 100 instead.\n"},
        {{"--line-width-sat", "0"}, &satellite_line_width, 1,
         "--line-width-sat:  0 < 1, using 1 instead.\n"},
        {{"-w", "7"}, &satellite_line_width, 7, ""},
        {{"-n", "500", "-n", "700"}, &point_count, 700, ""},  // the later one wins
    };
    for (const IntCase& c : cases) {
        SetUp();
        const std::string err = parse(c.args);
        EXPECT_EQ(*c.setting, c.expected) << c.args[0];
        EXPECT_EQ(err, c.warning) << c.args[0];
    }
}

struct FloatCase {
    std::vector<std::string> args;
    float* setting;
    float expected;
    std::string warning;
};

TEST_F(OrbitrailOptions, PercentOptionsScaleByAHundredth)
{
    // Clamping comes before scaling, so the warnings quote whole percentages: 150 becomes 100,
    // then 1.0. The comparison is exact, so the expected values are also multiplied as double and
    // only then narrowed to float.
    const FloatCase cases[] = {
        {{"--camera-speed", "150"}, &camera_speed_factor, 1.0f,
         "--camera-speed:  150 > 100, using 100 instead.\n"},
        {{"-c", "0"}, &camera_speed_factor, 0.0f, ""},
        {{"-c", "-5"}, &camera_speed_factor, 0.0f, "--camera-speed:  -5 < 0, using 0 instead.\n"},
        {{"-c", "7"}, &camera_speed_factor, static_cast<float>(7 * 0.01), ""},
        {{"--line-cutoff", "35"}, &simplify_cutoff, static_cast<float>(35 * 0.01), ""},
        {{"-o", "0"}, &simplify_cutoff, 0.0f, ""},
        {{"-o", "20000"}, &simplify_cutoff, 100.0f,
         "--line-cutoff:  20000 > 10000, using 10000 instead.\n"},
    };
    for (const FloatCase& c : cases) {
        // The rows -c 0 and -c -5 both expect 0; without the reset to 0.3 the second could pass on
        // what the first left.
        SetUp();
        const std::string err = parse(c.args);
        EXPECT_EQ(*c.setting, c.expected) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(err, c.warning) << c.args[0] << " " << c.args[1];
    }
}

TEST_F(OrbitrailOptions, CameraAngleFreezesTheFieldOfView)
{
    // 45 is also the default angle, so in that row only the rate of 0 shows that the option took
    // effect.
    const struct {
        const char* value;
        float angle;
        std::string warning;
    } cases[] = {
        {"45", 45.0f, ""},
        {"90", 90.0f, ""},
        {"200", 179.0f, "--camera-angle:  200 > 179, using 179 instead.\n"},
        {"1", 5.0f, "--camera-angle:  1 < 5, using 5 instead.\n"},
    };
    for (const auto& c : cases) {
        SetUp();
        EXPECT_EQ(parse({"--camera-angle", c.value}), c.warning);
        EXPECT_EQ(field_of_view, c.angle) << c.value;
        EXPECT_EQ(field_of_view_rate, 0.0f) << c.value;
    }
}

TEST_F(OrbitrailOptions, CommonOptionsReachTheHostAndUnknownOnesAreSkipped)
{
    // The -y 0 stands behind a plain word, so it counts only if parsing does not stop at the first
    // argument that is no option.
    const std::string err = parse({"-r", "--maxfps", "30", "--bogus", "-s", "3", "stray", "-y", "0"});
    EXPECT_TRUE(root_mode);
    // 1000000 / 30 microseconds, with the fraction dropped.
    EXPECT_EQ(frame_interval_us, 33333);
    EXPECT_EQ(vsync_interval, 0);
    EXPECT_EQ(satellite_count, 3);  // parsing went on past the unknown option
    EXPECT_NE(err.find("bogus"), std::string::npos);  // getopt's own diagnostic
}

TEST_F(OrbitrailOptions, HelpPrintsTheUsageTextAndExitsWithOne)
{
    const std::string usage =
        "orbitrail:\n\t--root/-r\n\t--maxfps/-x <arg>\n\t--vsync/-y <arg>\n\t--dpms/-M <arg>\n"
        "\t--num-points/-n <arg>\n\t--num-satellites/-s <arg>\n\t--camera-speed/-c <arg>\n"
        "\t--camera-angle/-a <arg>\n\t--line-width/-l <arg>\n\t--line-width-sat/-w <arg>\n"
        "\t--line-cutoff/-o <arg>\n\t--overlay/-O\n\t--lock/-K <arg>\n";
    // Each flag needs its own child, since the handler ends the process. parse would not do here:
    // it would capture the stderr that the death test has to match.
    for (const char* flag : {"-h", "--help"}) {
        // The child's stdout goes to its stderr, which the death test matches.
        EXPECT_EXIT(
            {
                dup2(STDERR_FILENO, STDOUT_FILENO);
                run_handler({"-s", "3", flag, "-s", "4"});
            },
            testing::ExitedWithCode(1), testing::HasSubstr(usage))
            << flag;
    }
}

}  // namespace
