// -window-id and -root extraction and the XSCREENSAVER_WINDOW format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/arguments.h"

namespace {

// Runs a helper that takes arguments out of a vector, and checks what is left.
template <typename Take>
auto take_from(const std::vector<std::string>& args, const std::vector<std::string>& left, Take take)
{
    // The helper edits its arguments in place, so it gets pointers into this writable copy and the
    // case's own strings stay as they were. The copy must not grow or shrink once the pointers are
    // taken, since its strings would move and leave them dangling.
    std::vector<std::string> storage = args;
    std::vector<char*> argv;
    for (auto& a : storage)
        argv.push_back(a.data());
    // As in main, a null follows the last argument. It is not counted in argc, so two arguments
    // give argc 2 and three entries.
    argv.push_back(nullptr);
    int argc = static_cast<int>(storage.size());
    auto result = take(&argc, argv.data());
    EXPECT_EQ(argc, static_cast<int>(left.size()));
    // Bounded by both counts, so a helper that leaves too many arguments fails the count check
    // above without this loop reading past the end of left. Comparing with a std::string compares
    // the text, not the pointers.
    for (int i = 0; i < argc && i < static_cast<int>(left.size()); ++i)
        EXPECT_EQ(argv[i], left[i]) << "argument " << i;
    // The closing null has to move down with the arguments. For prog -window-id 0x600004 -r, argc
    // drops from 4 to 2, and argv[2], which held the number, must now be null.
    EXPECT_EQ(argv[argc], nullptr);
    // Both vectors die here, so a result must not point into the arguments.
    return result;
}

// One command line and what must come of it. In rows whose kind is not valid, expected is 0: a
// refused or missing number must not leak a partial value into the id.
struct WindowIdCase {
    std::vector<std::string> args;
    WindowIdText kind;
    WindowId expected;
    std::vector<std::string> left;
};

class TakeWindowId : public testing::TestWithParam<WindowIdCase> {};

TEST_P(TakeWindowId, ExtractsAndRemoves)
{
    const WindowIdCase& c = GetParam();
    // The checks on the remaining arguments run inside this call, so only the returned kind and id
    // are left to compare.
    WindowIdArgument got = take_from(c.args, c.left, take_window_id_argument);
    // Compared as int, so that a mismatch prints as plain numbers.
    EXPECT_EQ(static_cast<int>(got.kind), static_cast<int>(c.kind));
    EXPECT_EQ(got.id, c.expected);
}

using K = WindowIdText;
// The first two rows name the same window in both notations: 0x600004 is 6 * 1048576 + 4 =
// 6291460. Only the first flag and its value are taken, so the row with two flags goes from six
// arguments to four and keeps the second pair. The flag must match as a whole word, with one dash
// or two. Likewise 4294968589 is 2^32 + 1293, whose low 32 bits are 0x50d.
INSTANTIATE_TEST_SUITE_P(
    Cases, TakeWindowId,
    testing::Values(
        WindowIdCase{{"prog", "-window-id", "0x600004", "-r"}, K::valid, 0x600004, {"prog", "-r"}},
        WindowIdCase{{"prog", "-x", "30", "-window-id", "6291460"}, K::valid, 0x600004, {"prog", "-x", "30"}},
        WindowIdCase{{"prog", "-window-id", "0X1F"}, K::valid, 0x1f, {"prog"}},
        WindowIdCase{{"prog", "-window-id", "5", "a", "-window-id", "7"},
                     K::valid,
                     5,
                     {"prog", "a", "-window-id", "7"}},
        WindowIdCase{{"prog", "--root", "--window-id", "0x5"}, K::valid, 5, {"prog", "--root"}},
        WindowIdCase{{"prog", "-window-idx", "5"}, K::absent, 0, {"prog", "-window-idx", "5"}},
        WindowIdCase{{"prog", "-y", "0"}, K::absent, 0, {"prog", "-y", "0"}},
        // No value after the flag: the flag goes, no window is named.
        WindowIdCase{{"prog", "-r", "-window-id"}, K::absent, 0, {"prog", "-r"}},
        // The largest 32-bit id, both ways.
        WindowIdCase{{"prog", "-window-id", "0xffffffff"}, K::valid, 0xffffffff, {"prog"}},
        WindowIdCase{{"prog", "-window-id", "4294967295"}, K::valid, 0xffffffff, {"prog"}},
        // Over 32 bits: refused, never cut to the low bits (0x50d, the root).
        WindowIdCase{{"prog", "-window-id", "0x100000000000050d"}, K::out_of_range, 0, {"prog"}},
        WindowIdCase{{"prog", "-window-id", "4294968589"}, K::out_of_range, 0, {"prog"}},
        WindowIdCase{{"prog", "-window-id", "0x100000000"}, K::out_of_range, 0, {"prog"}},
        WindowIdCase{{"prog", "-window-id", "99999999999999999999999"}, K::out_of_range, 0, {"prog"}},
        // Read as strtol reads: white space before the number and anything
        // after it do not matter; a negative number is no 32-bit id.
        WindowIdCase{{"prog", "-window-id", "12abc"}, K::valid, 12, {"prog"}},
        WindowIdCase{{"prog", "-window-id", " 42"}, K::valid, 42, {"prog"}},
        WindowIdCase{{"prog", "-window-id", "0x1fz"}, K::valid, 0x1f, {"prog"}},
        WindowIdCase{{"prog", "-window-id", "-5"}, K::out_of_range, 0, {"prog"}},
        // No number at all: named as such, no window taken from it.
        WindowIdCase{{"prog", "-window-id", "zz", "-x", "5"}, K::not_a_number, 0, {"prog", "-x", "5"}},
        WindowIdCase{{"prog", "-window-id", "0x"}, K::not_a_number, 0, {"prog"}},
        WindowIdCase{{"prog", "-window-id", "0xzz"}, K::not_a_number, 0, {"prog"}},
        WindowIdCase{{"prog", "-window-id", ""}, K::not_a_number, 0, {"prog"}}));

// found tells whether at least one flag was removed. When it is false, left repeats args
// unchanged.
struct RootCase {
    std::vector<std::string> args;
    bool found;
    std::vector<std::string> left;
};

class TakeRoot : public testing::TestWithParam<RootCase> {};

TEST_P(TakeRoot, RemovesEveryOneDashRoot)
{
    const RootCase& c = GetParam();
    // One row checks two things: take_from compares the arguments left over, and this line the
    // returned flag.
    EXPECT_EQ(take_from(c.args, c.left, take_root_argument), c.found);
}

// Unlike the window id flag, each repeat goes: the second row shrinks from five arguments to
// three. The two-dash spelling, a longer word and a bare "root" all stay in place.
INSTANTIATE_TEST_SUITE_P(
    Cases, TakeRoot,
    testing::Values(RootCase{{"saver", "-root"}, true, {"saver"}},
                    RootCase{{"saver", "-root", "-x", "30", "-root"}, true, {"saver", "-x", "30"}},
                    RootCase{{"saver", "--root", "-r"}, false, {"saver", "--root", "-r"}},
                    RootCase{{"saver", "-rootx", "root"}, false, {"saver", "-rootx", "root"}},
                    RootCase{{"saver"}, false, {"saver"}}));

// In rows that are refused, id is only a filler: the test does not compare against it.
struct EnvCase {
    const char* text;
    WindowIdText kind;
    WindowId id;
};

class WindowIdEnv : public testing::TestWithParam<EnvCase> {};

TEST_P(WindowIdEnv, AcceptsOnlyOneNumberOfAtMost32Bits)
{
    // A marker that no row uses as its id, so an untouched output can be told from a written one.
    WindowId id = 12345;
    EXPECT_EQ(static_cast<int>(parse_window_id_env(GetParam().text, &id)),
              static_cast<int>(GetParam().kind))
        << GetParam().text;
    // The output is written only on success: " 0x600004 " must store 0x600004, while "12abc" must
    // leave 12345 standing.
    EXPECT_EQ(id, GetParam().kind == K::valid ? GetParam().id : 12345);
}

// Stricter than the command line above: "12abc" gives 12 there but is no number here, and an
// upper-case 0X prefix is refused. White space is accepted on both sides of the number.
INSTANTIATE_TEST_SUITE_P(Cases, WindowIdEnv,
                         testing::Values(EnvCase{" 0x600004 ", K::valid, 0x600004},
                                         EnvCase{"0x600004", K::valid, 0x600004},
                                         EnvCase{"6291460", K::valid, 0x600004},
                                         EnvCase{"\t42\n", K::valid, 42},
                                         EnvCase{"0xffffffff", K::valid, 0xffffffff},
                                         EnvCase{"0x600004x", K::not_a_number, 0},
                                         EnvCase{"12abc", K::not_a_number, 0},
                                         EnvCase{"0X600004", K::not_a_number, 0},
                                         EnvCase{"", K::not_a_number, 0},
                                         EnvCase{"window", K::not_a_number, 0},
                                         // 0 names no window; "0x0x" is glibc's
                                         // empty hex number after the prefix
                                         EnvCase{"0", K::not_a_number, 0},
                                         EnvCase{"0x0", K::not_a_number, 0},
                                         EnvCase{"0x0x", K::not_a_number, 0},
                                         // Over 32 bits, or negative: no window id
                                         EnvCase{"0x100000000000050d", K::out_of_range, 0},
                                         EnvCase{"4294968589", K::out_of_range, 0},
                                         EnvCase{" 0x100000000 ", K::out_of_range, 0},
                                         EnvCase{"-5", K::out_of_range, 0}));

}  // namespace
