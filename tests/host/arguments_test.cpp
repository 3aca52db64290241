// -window-id extraction and the XSCREENSAVER_WINDOW format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/arguments.h"

namespace {

struct WindowIdCase {
    std::vector<std::string> args;
    Window expected;
    std::vector<std::string> left;
};

class TakeWindowId : public testing::TestWithParam<WindowIdCase> {};

TEST_P(TakeWindowId, ExtractsAndRemoves)
{
    const WindowIdCase& c = GetParam();
    std::vector<std::string> storage = c.args;
    std::vector<char*> argv;
    for (auto& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(storage.size());

    EXPECT_EQ(take_window_id_argument(&argc, argv.data()), c.expected);
    ASSERT_EQ(argc, static_cast<int>(c.left.size()));
    for (int i = 0; i < argc; ++i)
        EXPECT_EQ(argv[i], c.left[i]) << "argument " << i;
    EXPECT_EQ(argv[argc], nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TakeWindowId,
    testing::Values(
        WindowIdCase{{"prog", "-window-id", "0x600004", "-r"}, 0x600004, {"prog", "-r"}},
        WindowIdCase{{"prog", "-x", "30", "-window-id", "6291460"}, 0x600004, {"prog", "-x", "30"}},
        WindowIdCase{{"prog", "-window-id", "0X1F"}, 0x1f, {"prog"}},
        WindowIdCase{{"prog", "-window-id", "5", "a", "-window-id", "7"},
                     5,
                     {"prog", "a", "-window-id", "7"}},
        WindowIdCase{{"prog", "--root", "--window-id", "0x5"}, 5, {"prog", "--root"}},
        WindowIdCase{{"prog", "-window-idx", "5"}, 0, {"prog", "-window-idx", "5"}},
        WindowIdCase{{"prog", "-y", "0"}, 0, {"prog", "-y", "0"}},
        // No value after the flag: the flag goes, no window is named.
        WindowIdCase{{"prog", "-r", "-window-id"}, 0, {"prog", "-r"}}));

struct EnvCase {
    const char* text;
    bool accepted;
    Window id;
};

class WindowIdEnv : public testing::TestWithParam<EnvCase> {};

TEST_P(WindowIdEnv, AcceptsOnlyOneNumber)
{
    Window id = 12345;
    EXPECT_EQ(parse_window_id_env(GetParam().text, &id), GetParam().accepted) << GetParam().text;
    EXPECT_EQ(id, GetParam().accepted ? GetParam().id : 12345);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowIdEnv,
                         testing::Values(EnvCase{" 0x600004 ", true, 0x600004},
                                         EnvCase{"0x600004", true, 0x600004},
                                         EnvCase{"6291460", true, 0x600004},
                                         EnvCase{"\t42\n", true, 42},
                                         EnvCase{"0x600004x", false, 0},
                                         EnvCase{"12abc", false, 0},
                                         EnvCase{"0X600004", false, 0},
                                         EnvCase{"", false, 0},
                                         EnvCase{"window", false, 0},
                                         // 0 names no window; "0x0x" is glibc's
                                         // empty hex number after the prefix
                                         EnvCase{"0", false, 0}, EnvCase{"0x0", false, 0},
                                         EnvCase{"0x0x", false, 0}));

}  // namespace
