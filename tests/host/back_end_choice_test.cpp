// The start-up choice between X and Wayland, over the arguments and the
// environment a saver can meet.
#include <gtest/gtest.h>

#include "host/back_end_choice.h"

namespace {

// One start-up situation. Null and "" are kept apart in the three variables, because unset and
// empty can lead to different choices.
struct Case {
    const char* what;
    bool window_id_given;
    const char* daemon_window;    // XSCREENSAVER_WINDOW, null = unset
    const char* wayland_display;  // WAYLAND_DISPLAY, null = unset
    const char* x_display;        // DISPLAY, null = unset
    bool wayland;
};

// A window from the daemon outranks a Wayland display, even when its text is no number. The two
// rows with ":0" and no usable WAYLAND_DISPLAY choose X, while an empty DISPLAY counts as none and
// leaves Wayland.
const Case cases[] = {
    {"Wayland session", false, nullptr, "wayland-1", nullptr, true},
    {"Wayland session with XWayland", false, nullptr, "wayland-0", ":0", true},
    {"daemon's -window-id under a Wayland session", true, nullptr, "wayland-0", ":0", false},
    {"daemon's variable under a Wayland session", false, "0x600004", "wayland-0", ":0", false},
    {"daemon's variable not even a number", false, "zz", "wayland-0", ":0", false},
    {"empty daemon variable does not count", false, "", "wayland-0", nullptr, true},
    {"empty WAYLAND_DISPLAY asks for X", false, nullptr, "", ":0", false},
    {"WAYLAND_DISPLAY unset under X", false, nullptr, nullptr, ":0", false},
    {"nothing set: the default socket", false, nullptr, nullptr, nullptr, true},
    {"nothing but an empty DISPLAY", false, nullptr, nullptr, "", true},
};

TEST(BackEndChoice, FollowsArgumentsAndEnvironment)
{
    // All rows share one expectation, so the row's description is what identifies a failure.
    for (const Case& c : cases)
        EXPECT_EQ(wayland_wanted(c.window_id_given, c.daemon_window, c.wayland_display, c.x_display),
                  c.wayland)
            << c.what;
}

}  // namespace
