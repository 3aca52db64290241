// printable(): what a terminal would act on is escaped, readable text stays.

#include <gtest/gtest.h>

#include <string>

#include "effects/texwarp/printable.h"

namespace {

TEST(Printable, EscapesWhatSteersATerminalAndKeepsText)
{
    struct Case {
        std::string text, expected;
    };
    const Case cases[] = {
        {"plain/name-1.png", "plain/name-1.png"},
        {"line\nforged", "line\\x0Aforged"},
        {"\x1b]0;title\x07", "\\x1B]0;title\\x07"},
        {"\x1b[2J\x1b[31mred", "\\x1B[2J\\x1B[31mred"},
        {"cr\rtab\tdel\x7f", "cr\\x0Dtab\\x09del\\x7F"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"back\\slash", "back\\\\slash"},
        {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80"},
        {"c1 \xc2\x9b" "31m", "c1 \\xC2\\x9B31m"},        // CSI as UTF-8
        {"raw \x9b" "31m", "raw \\x9B31m"},                 // CSI as one byte
        {"cut \xe6\x97", "cut \\xE6\\x97"},                 // sequence cut short
        {"overlong \xc0\xaf", "overlong \\xC0\\xAF"},
        {"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(printable(c.text), c.expected) << c.expected;
}

}  // namespace
