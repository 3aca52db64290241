// Where a program under test draws, and ways to take that window out of
// sight and bring it back, the way daemons, dialogs and other windows do.
// Used by the resize and idle tests and the idle benchmark.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace xharness {

enum class Placement {
    own,           // a window of the program's own
    guest,         // -window-id, a window inside a larger "dialog" window
    daemon,        // --root with XSCREENSAVER_WINDOW naming the daemon's window
    virtual_root,  // --root with a window that carries __SWM_VROOT
    root,          // --root on the screen's root (cannot be hidden or resized)
};
const char* placement_name(Placement placement);

struct Stage {
    Placement placement;
    std::vector<std::string> args;            // arguments that choose the placement
    std::map<std::string, std::string> env;   // XSCREENSAVER_WINDOW for the daemon's window
    Window window = 0;                        // drawn into; own: 0 until found_own_window()
    Window dialog = 0;                        // guest: the window that holds it
};

// Creates the windows a placement needs (guest and daemon windows of
// width × height; a virtual root of the screen's size). The harness's
// connection owns them, as a daemon's would.
Stage make_stage(Placement placement, int width, int height);
// For Placement::own: waits for the program's window named name.
bool find_own_window(Stage* stage, const std::string& name, double timeout_s = 20);
// Destroys the windows make_stage created.
void clear_stage(const Stage& stage);

enum class Hiding {
    unmapped,         // the window drawn into is unmapped
    covered,          // a window of the screen's size is mapped over it
    dialog_unmapped,  // guest only: the window that holds it is unmapped
};
const char* hiding_name(Hiding hiding);

// Takes stage's window out of sight; returns the covering window (or 0).
Window hide(const Stage& stage, Hiding hiding);
// Undoes hide.
void show(const Stage& stage, Hiding hiding, Window cover);

// After hide: waits until count() (frames drawn, buffers swapped, output
// written) has not changed for quiet_s, so that a frame under way when the
// window went, however slow a loaded machine makes it, is over. At most
// timeout_s; false when it still changes then. *still is the count reached.
bool wait_until_still(const std::function<uint64_t()>& count, double quiet_s, double timeout_s,
                      uint64_t* still);

}  // namespace xharness
