// The bounded integer parser and the common options.
#include <getopt.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "host/options.h"

namespace {

// Tables of cases run parse_int_option and handle_common_option directly, with no window or
// server, and compare both the number that results and the exact text on stderr. The option tests
// read their results from global settings such as frame_interval_us and overlay_mode, so they call
// reset_host_settings before handling an option. A value reaches handle_common_option through
// getopt's global optarg, which the table test sets by hand and the --lock test lets getopt_long
// fill in.
struct ParseCase {
    const char* text;
    int lower, upper;
    bool clamp;
    int fallback;
    int expected;
    const char* warning;  // exact stderr, "" for none
};

class ParseIntOption : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseIntOption, BoundsClampAndFallback)
{
    const ParseCase& c = GetParam();
    testing::internal::CaptureStderr();
    int value = parse_int_option(c.text, 10, c.lower, c.upper, c.clamp, c.fallback, "--opt: ");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
    EXPECT_EQ(value, c.expected);
}

// With the range 0 to 10, "11" gives the bound 10 when clamping and the fallback 7 when not. Text
// without leading digits counts as 0, so "abc" passes silently where 0 is allowed and is reported
// as "0 < 1" where it is not. Numbers too big for an int are cut to INT_MAX or INT_MIN before the
// range check, which is why the warning shows 2147483647 and an upper bound of INT_MAX gives no
// warning.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseIntOption,
    testing::Values(ParseCase{"5", 0, 10, true, 7, 5, ""},
                    ParseCase{"0", 0, 10, true, 7, 0, ""},
                    ParseCase{"10", 0, 10, true, 7, 10, ""},
                    ParseCase{"11", 0, 10, true, 7, 10, "--opt:  11 > 10, using 10 instead.\n"},
                    ParseCase{"11", 0, 10, false, 7, 7, "--opt:  11 > 10, using 7 instead.\n"},
                    ParseCase{"-1", 0, 10, true, 7, 0, "--opt:  -1 < 0, using 0 instead.\n"},
                    ParseCase{"-1", 0, 10, false, 7, 7, "--opt:  -1 < 0, using 7 instead.\n"},
                    ParseCase{"abc", 1, 10, true, 7, 1, "--opt:  0 < 1, using 1 instead.\n"},
                    ParseCase{"abc", 0, 10, true, 7, 0, ""},
                    ParseCase{"12abc", 0, 100, true, 7, 12, ""},
                    ParseCase{"99999999999", 0, INT_MAX, true, 7, INT_MAX, ""},
                    ParseCase{"99999999999", 0, 10, true, 7, 10,
                              "--opt:  2147483647 > 10, using 10 instead.\n"},
                    ParseCase{"-99999999999", 0, 10, true, 7, 0,
                              "--opt:  -2147483648 < 0, using 0 instead.\n"}));

// A null label silences the warning but not the check: 50 is still clamped to 10, and the fallback
// of 0 would show if clamping were skipped.
TEST(ParseIntOptionLabel, NoLabelNoWarning)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(parse_int_option("50", 10, 0, 10, true, 0, nullptr), 10);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The three numbers are the whole expected state, not just the setting the option changes;
// untouched ones must keep their reset values of 10000, 1 and 1.
struct CommonCase {
    char option;
    const char* value;
    int interval_us, vsync, dpms;
    const char* warning;
};

class CommonOption : public testing::TestWithParam<CommonCase> {};

TEST_P(CommonOption, StoresAndWarns)
{
    const CommonCase& c = GetParam();
    reset_host_settings();
    optarg = const_cast<char*>(c.value);
    testing::internal::CaptureStderr();
    handle_common_option(c.option);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
    EXPECT_EQ(frame_interval_us, c.interval_us);
    EXPECT_EQ(vsync_interval, c.vsync);
    EXPECT_EQ(dpms_setting, c.dpms);
    EXPECT_FALSE(root_mode);
    EXPECT_FALSE(overlay_mode);
}

// --maxfps is stored as an interval in whole microseconds: 30 gives 1000000 / 30 = 33333, and
// 20000 is first cut to 10000, giving 100. A value of 0 stays 0 and is not divided by. --dpms
// differs from the others: -2 ends as 1, not as the lower bound 0. The unknown letter 'q' changes
// nothing and prints nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommonOption,
    testing::Values(
        CommonCase{'x', "0", 0, 1, 1, ""}, CommonCase{'x', "30", 33333, 1, 1, ""},
        CommonCase{'x', "100", 10000, 1, 1, ""},
        CommonCase{'x', "20000", 100, 1, 1, "--maxfps:  20000 > 10000, using 10000 instead.\n"},
        CommonCase{'x', "abc", 0, 1, 1, ""},
        CommonCase{'x', "-5", 0, 1, 1, "--maxfps:  -5 < 0, using 0 instead.\n"},
        CommonCase{'y', "-3", 10000, 0, 1, "--vsync:  -3 < 0, using 0 instead.\n"},
        CommonCase{'y', "2", 10000, 2, 1, ""},
        CommonCase{'y', "101", 10000, 100, 1, "--vsync:  101 > 100, using 100 instead.\n"},
        CommonCase{'M', "5", 10000, 1, 1,
                   "--dpms:  5 > 1, using 1 instead.\n"
                   "Not compiled with DPMS, idling on DPMS not supported.\n"},
        CommonCase{'M', "-2", 10000, 1, 1,
                   "--dpms:  -2 < 0, using 1 instead.\n"
                   "Not compiled with DPMS, idling on DPMS not supported.\n"},
        CommonCase{'M', "1", 10000, 1, 1, "Not compiled with DPMS, idling on DPMS not supported.\n"},
        CommonCase{'M', "0", 10000, 1, 0, ""},
        CommonCase{'q', "7", 10000, 1, 1, ""}));

TEST(CommonOptionRoot, SetsRootMode)
{
    reset_host_settings();
    handle_common_option('r');
    EXPECT_TRUE(root_mode);
    EXPECT_FALSE(overlay_mode);
}

// --lock has a long form only; its value is the argument's own text.
TEST(CommonOptionLock, TakesTheCommandAndResetClearsIt)
{
    reset_host_settings();
    char program[] = "saver", overlay[] = "--overlay", lock[] = "--lock", command[] = "swaylock -f";
    char* argv[] = {program, overlay, lock, command, nullptr};
    static const option long_options[] = {COMMON_LONG_OPTIONS, {nullptr, 0, nullptr, 0}};
    // getopt_long keeps its position in this global between scans, so it is set to the first
    // argument after the program name.
    optind = 1;
    for (int c; (c = getopt_long(4, argv, COMMON_SHORT_OPTIONS WAYLAND_SHORT_OPTIONS, long_options, nullptr)) != -1;)
        handle_common_option(c);
    EXPECT_TRUE(overlay_mode);
    // Both sides are C strings, so EXPECT_EQ compares addresses: the setting must point into argv,
    // and a copy with equal text would fail.
    EXPECT_EQ(lock_command, command);
    reset_host_settings();
    EXPECT_EQ(lock_command, nullptr);
}

TEST(CommonOptionOverlay, SetsOverlayModeAloneAndResetClearsIt)
{
    reset_host_settings();
    handle_common_option('O');
    EXPECT_TRUE(overlay_mode);
    EXPECT_FALSE(root_mode);
    reset_host_settings();
    EXPECT_FALSE(overlay_mode);
}

}  // namespace
