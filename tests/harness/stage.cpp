// Placements and hiding for the resize and idle tests (stage.h).
#include "tests/harness/stage.h"

#include "tests/harness/xharness.h"

#include <algorithm>
#include <cstdio>

namespace xharness {

// Sets up the windows a program under test draws into, then hides, shows and destroys them over
// the harness's X connection. make_stage() fills in the windows together with the arguments and
// environment that lead the program to them; for Placement::own the window stays 0 until
// find_own_window() has run with the program started. show() needs the same Hiding value that
// hide() got, and the cover it returned. wait_until_still() serves between the two, to let drawing
// settle.
const char* placement_name(Placement placement)
{
    switch (placement) {
    case Placement::own: return "own";
    case Placement::guest: return "guest";
    case Placement::daemon: return "daemon";
    case Placement::virtual_root: return "virtual_root";
    case Placement::root: return "root";
    }
    return "?";
}

const char* hiding_name(Hiding hiding)
{
    switch (hiding) {
    case Hiding::unmapped: return "unmapped";
    case Hiding::covered: return "covered";
    case Hiding::dialog_unmapped: return "dialog_unmapped";
    }
    return "?";
}

static std::string hex(Window w)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", w);
    return text;
}

Stage make_stage(Placement placement, int width, int height)
{
    Display* d = display();
    Stage stage{placement, {}, {}, 0, 0};
    switch (placement) {
    case Placement::own:
        break;
    case Placement::guest:
        // Room for the guest to grow without being clipped by its dialog.
        stage.dialog = create_window(std::max(width, 1024) + 40, std::max(height, 768) + 40, 0, 20, 20);
        // A 640 x 480 guest sits in a 1064 x 808 dialog, so at 20, 20 it can grow to 1024 x 768
        // and keep a margin of 20 on each side.
        stage.window = create_window(width, height, stage.dialog, 20, 20);
        stage.args = {"-window-id", hex(stage.window)};
        break;
    case Placement::daemon:
        stage.window = create_window(width, height);
        stage.args = {"--root"};
        stage.env = {{"XSCREENSAVER_WINDOW", hex(stage.window)}};
        break;
    case Placement::virtual_root:
        stage.window = create_window(DisplayWidth(d, 0), DisplayHeight(d, 0));
        set_vroot(stage.window, stage.window);
        // The arguments are the same as for the plain root; only the property on the window leads
        // the program to it.
        stage.args = {"--root"};
        break;
    case Placement::root:
        stage.window = DefaultRootWindow(d);
        stage.args = {"--root"};
        break;
    }
    return stage;
}

bool find_own_window(Stage* stage, const std::string& name, double timeout_s)
{
    stage->window = find_window(name, timeout_s);
    return stage->window != 0;
}

void clear_stage(const Stage& stage)
{
    switch (stage.placement) {
    case Placement::guest:
        // X destroys subwindows with their parent, so the guest window goes too.
        destroy_window(stage.dialog);
        break;
    case Placement::daemon:
    case Placement::virtual_root:
        destroy_window(stage.window);
        break;
    // An own window belongs to the program and the root to the server, so neither is destroyed
    // here.
    default:
        break;
    }
}

Window hide(const Stage& stage, Hiding hiding)
{
    Display* d = display();
    Window cover = 0;
    switch (hiding) {
    case Hiding::unmapped:
        XUnmapWindow(d, stage.window);
        break;
    case Hiding::covered:
        cover = create_window(DisplayWidth(d, 0), DisplayHeight(d, 0));
        break;
    case Hiding::dialog_unmapped:
        // The guest stays mapped but is no longer viewable, and gets no UnmapNotify of its own.
        XUnmapWindow(d, stage.dialog);
        break;
    }
    // Waits until the server has handled the request, so the caller's next measurement starts with
    // the window already hidden.
    XSync(d, False);
    return cover;
}

void show(const Stage& stage, Hiding hiding, Window cover)
{
    Display* d = display();
    switch (hiding) {
    case Hiding::unmapped:
        XMapWindow(d, stage.window);
        break;
    case Hiding::covered:
        XDestroyWindow(d, cover);
        break;
    case Hiding::dialog_unmapped:
        XMapWindow(d, stage.dialog);
        break;
    }
    XSync(d, False);
}

bool wait_until_still(const std::function<uint64_t()>& count, double quiet_s, double timeout_s,
                      uint64_t* still)
{
    const double step_s = 0.05;
    uint64_t last = count();
    double quiet = 0;
    for (double waited = 0; waited < timeout_s; waited += step_s) {
        sleep_for(step_s);
        const uint64_t now = count();
        // One change starts the quiet time afresh: with quiet_s 0.1, an initial count of 7
        // followed by 8, 8, 8 ends the wait at the third 8.
        quiet = now == last ? quiet + step_s : 0;
        last = now;
        if (quiet >= quiet_s)
            break;
    }
    *still = last;
    return quiet >= quiet_s;
}

}  // namespace xharness
