// The Wayland back end's decisions that need no compositor: placement, EGL
// config, the own window's size, the buffer scale, the buffer's size at a
// fractional scale and the end of a drawing process.
#include <gtest/gtest.h>

#include <vector>

#include "host/wayland/rules.h"

namespace {

// Checks the pure decision functions of the Wayland back end with plain values, so no display or
// compositor is needed. Most tests walk a table whose rows hold the inputs and the expected
// answer, and print the row's label or input when a check fails. The functions report through
// return values, output pointers or a caller's buffer, and the tests share no state, so their
// order does not matter.
TEST(WaylandPlacement, OverlayWinsOverRoot)
{
    EXPECT_EQ(placement_for(false, false), Placement::window);
    EXPECT_EQ(placement_for(true, false), Placement::background);
    EXPECT_EQ(placement_for(false, true), Placement::overlay);
    EXPECT_EQ(placement_for(true, true), Placement::overlay);
}

// chosen is an index into configs, or -1 when none fits. The order of configs matters, because the
// first of equal candidates wins.
struct ConfigCase {
    const char* what;
    std::vector<EglConfigBits> configs;
    int chosen;
};

TEST(EglConfig, ExactlyEightBitsOpaqueFirst)
{
    const ConfigCase cases[] = {
        {"10-bit listed first is passed over", {{10, 10, 10, 2}, {8, 8, 8, 0}}, 1},
        {"no alpha channel preferred", {{8, 8, 8, 8}, {8, 8, 8, 0}}, 1},
        {"with alpha when that is all", {{10, 10, 10, 2}, {8, 8, 8, 8}}, 1},
        {"first of equals", {{8, 8, 8, 0}, {8, 8, 8, 0}}, 0},
        {"16-bit colour is no match", {{5, 6, 5, 0}}, -1},
        {"none at all", {}, -1},
    };
    for (const ConfigCase& c : cases)
        EXPECT_EQ(pick_egl_config(c.configs.data(), static_cast<int>(c.configs.size())), c.chosen)
            << c.what;
}

// scale_120 counts 120ths, so 120 is scale 1, 150 is 1.25 and 180 is 1.5. Output sizes are in
// pixels, the expected width and height in surface units. A configured side of 0 leaves that side
// to the client.
struct SizeCase {
    const char* what;
    int configured_width, configured_height, output_width, output_height, scale_120;
    int width, height;
};

TEST(OwnWindowSize, ConfiguredElseAThirdOfTheOutput)
{
    // The output is converted to surface units before it is divided: 2880 pixels at 180 are 2880 *
    // 120 / 180 = 1920 units, a third of which is 640. Each side is settled by itself, so 500 x 0
    // keeps its width and takes 1080 / 3 = 360 as height. A third of 2 would round down to 0,
    // hence the minimum of 1.
    const SizeCase cases[] = {
        {"the compositor's size holds", 800, 600, 1920, 1080, 120, 800, 600},
        {"client's choice: a third", 0, 0, 1920, 1080, 120, 640, 360},
        {"a third in surface units at scale 2", 0, 0, 3840, 2160, 240, 640, 360},
        {"a third in surface units at scale 1.5", 0, 0, 2880, 1620, 180, 640, 360},
        {"a third in surface units at scale 1.25", 0, 0, 2400, 1350, 150, 640, 360},
        {"one side given, the other chosen", 500, 0, 1920, 1080, 120, 500, 360},
        {"no output told its size", 0, 0, 0, 0, 120, 640, 480},
        {"a tiny output keeps a pixel", 0, 0, 2, 2, 120, 1, 1},
    };
    for (const SizeCase& c : cases) {
        // No row expects 0, so a side the function fails to write shows up as a mismatch.
        int width = 0, height = 0;
        own_window_size(c.configured_width, c.configured_height, c.output_width, c.output_height,
                        c.scale_120, &width, &height);
        EXPECT_EQ(width, c.width) << c.what;
        EXPECT_EQ(height, c.height) << c.what;
    }
}

TEST(BufferScale, LargestOfTheOutputsElseFallback)
{
    // The last argument counts only when the list is empty: {1} with fallback 2 still gives 1. A
    // fallback of 0 is raised to 1, so the result stays usable as a scale.
    const int one[] = {1}, mixed[] = {1, 2, 1}, three[] = {3, 2};
    EXPECT_EQ(buffer_scale_for(one, 1, 2), 1);
    EXPECT_EQ(buffer_scale_for(mixed, 3, 1), 2);
    EXPECT_EQ(buffer_scale_for(three, 2, 1), 3);
    EXPECT_EQ(buffer_scale_for(nullptr, 0, 2), 2);
    EXPECT_EQ(buffer_scale_for(nullptr, 0, 0), 1);
}

TEST(ScaledLength, SurfaceUnitsTimesTheScaleRoundedHalfwayUp)
{
    // 683 * 180 / 120 is 1024.5 and goes up to 1025, while 5 * 150 / 120 is 6.25 and goes down to
    // 6. A length of 0 still gives 1 pixel.
    const struct {
        int length, scale_120, pixels;
    } cases[] = {
        {1920, 180, 2880}, {1080, 180, 1620},  // 1.5
        {1920, 150, 2400}, {1080, 150, 1350},  // 1.25
        {100, 180, 150},   {50, 180, 75},      // the protocol's own example
        {1, 180, 2},       {683, 180, 1025},   // exactly halfway: up
        {5, 150, 6},       {3, 150, 4},        // a quarter down, three quarters up
        {512, 240, 1024},  {341, 120, 341},    // integer scales
        {0, 180, 1},                           // never an empty buffer
        {1 << 20, 360, 3 << 20},               // no overflow on the way
    };
    for (const auto& c : cases)
        EXPECT_EQ(scaled_length(c.length, c.scale_120), c.pixels) << c.length << " at " << c.scale_120 << "/120";
}

// status has two meanings: the exit status when exited is true, otherwise the number of the signal
// that ended the process, such as 11 or 9.
struct EndCase {
    const char* what;
    Placement placement;
    bool locking;
    bool exited;
    int status;
    ChildEnd action;
};

TEST(DrawingProcessEnd, OnlyAnOverlaysInputEndsTheRestCleanlyAndUnderALockEveryEndIsReplaced)
{
    // A vanished output is forgotten even while locking, as there is nothing left to draw on; this
    // case has to be decided before the rule that replaces a process under a lock. Status 0
    // depends on both other inputs: without a lock it ends everything for an overlay but only
    // drops a wallpaper, and with a lock the overlay is started anew.
    const EndCase cases[] = {
        {"overlay ended by input", Placement::overlay, false, true, 0, ChildEnd::end_all},
        {"wallpaper ended alone", Placement::background, false, true, 0, ChildEnd::forget},
        {"its output went away (overlay)", Placement::overlay, false, true, kOutputGoneStatus,
         ChildEnd::forget},
        {"its output went away (wallpaper)", Placement::background, false, true, kOutputGoneStatus,
         ChildEnd::forget},
        {"a start-up failure", Placement::background, false, true, 1, ChildEnd::end_all_failed},
        {"a crash", Placement::overlay, false, false, 11, ChildEnd::end_all_failed},
        {"killed", Placement::background, false, false, 9, ChildEnd::end_all_failed},
        {"locking: ended cleanly (a signal to it alone)", Placement::overlay, true, true, 0,
         ChildEnd::replace},
        {"locking: a failure", Placement::overlay, true, true, 1, ChildEnd::replace},
        {"locking: a crash", Placement::overlay, true, false, 11, ChildEnd::replace},
        {"locking: killed", Placement::overlay, true, false, 9, ChildEnd::replace},
        {"locking: its output went away", Placement::overlay, true, true, kOutputGoneStatus,
         ChildEnd::forget},
    };
    for (const EndCase& c : cases)
        EXPECT_EQ(child_end_action(c.placement, c.locking, c.exited, c.status), c.action) << c.what;
}

TEST(LockCommandEnd, SaysWhatHappenedInWords)
{
    // Shells report a command killed by signal n as status 128 + n, so 139 reads as signal 11. 128
    // would mean signal 0 and 200 signal 72, neither of which is a signal on Linux, so both stay
    // plain failures. With exited false, the code is the signal number itself.
    const struct {
        bool exited;
        int code;
        const char* text;
    } cases[] = {
        {true, 127, "was not found (status 127)"},
        {true, 126, "could not be run (status 126)"},
        {true, 2, "failed with status 2"},
        {true, 128, "failed with status 128"},
        {true, 139, "ended by signal 11 (status 139)"},
        {true, 200, "failed with status 200"},
        {false, 9, "ended by signal 9"},
    };
    for (const auto& c : cases) {
        char text[64];
        describe_lock_end(c.exited, c.code, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

TEST(LockCommandText, BlankIsNoCommand)
{
    // The empty string counts as blank, as do tabs and newlines. One other character makes it a
    // command, even with spaces around it.
    for (const char* blank : {"", " ", "\t \n"})
        EXPECT_TRUE(is_blank(blank)) << '"' << blank << '"';
    for (const char* command : {"swaylock -f", " x "})
        EXPECT_FALSE(is_blank(command)) << command;
}

}  // namespace
