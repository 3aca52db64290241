// The X back end's entry table (host/back_end.h): the display connection, its
// error handling, and the window and context set up in window.cpp. Start at
// x11_back_end at the bottom.
#include <epoxy/glx.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "host/host.h"
#include "host/options.h"
#include "host/x11/visibility.h"
#include "host/x11/x11_host.h"

X11State x11_state;

// ---- X errors ----
// A screen-saver daemon takes its window away around the moment it signals
// the saver to stop, in either order and without waiting for it: requests on
// the window then fail. Returning from the handler would not make them
// harmless: the GL driver does not look at the status of what it asked for
// and would run on with a drawable size the server never sent. So an error
// ends the process where it is met, with the status of a normal end and
// nothing more touching the window, once the program is ending (a quit signal
// has come, or the loop is over and only teardown is left) or when the error
// says that the window drawn into is gone (the same news as its DestroyNotify,
// only sooner). Any other error, and every error during start-up (a window id
// that names no window), takes Xlib's default action: its message, status 1.
static XErrorHandler default_x_error_handler;  // Xlib's own: prints and exits
static bool window_adopted = false;            // start-up has drawn into x11_state.window
static bool tearing_down = false;              // the main loop has returned

static bool is_window_gone(const XErrorEvent* error)
{
    return window_adopted && error->resourceid == x11_state.window &&
           (error->error_code == BadWindow || error->error_code == BadDrawable);
}

static int handle_x_error(Display* display, XErrorEvent* error)
{
    if (quit_requested || tearing_down || is_window_gone(error)) {
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(0);  // no exit handlers: they would run inside the driver's call
    }
    return default_x_error_handler(display, error);
}

// ---- entry points ----
static bool x11_connect()
{
    // X has no layer above every window for a client to take: the saver's
    // place under X is the window a screen-saver daemon hands over, and a
    // grab of our own would fight the daemon's or the locker's.
    if (overlay_mode) {
        std::fprintf(stderr,
                     "%s: --overlay needs a Wayland compositor; under X a screen-saver daemon "
                     "shows the saver.\n",
                     host_state.program_name);
        return false;
    }
    if (lock_command) {
        std::fprintf(stderr,
                     "%s: --lock needs --overlay on a Wayland compositor; under X the "
                     "screen-saver daemon locks the screen.\n",
                     host_state.program_name);
        return false;
    }
    x11_state = X11State{};
    x11_state.display = XOpenDisplay(nullptr);
    if (!x11_state.display) {
        std::fprintf(stderr, "%s: can't connect to X server %s\n", host_state.program_name,
                     XDisplayName(nullptr));
        return false;
    }
    // No program the saver starts (texwarp's picture decoder) inherits the
    // connection to the screen.
    fcntl(ConnectionNumber(x11_state.display), F_SETFD, FD_CLOEXEC);
    default_x_error_handler = XSetErrorHandler(handle_x_error);
    return true;
}

// X draws in this process in every placement.
static bool x11_supervises(const StartUp&) { return false; }

static void x11_open(const StartUp& start)
{
    x11_state.window_id = start.window_id;
    create_window_and_context(start.argc, start.argv);
    XSync(x11_state.display, False);  // errors of the set-up are start-up errors
    window_adopted = true;
}

static void x11_swap() { glXSwapBuffers(x11_state.display, x11_state.window); }

static void x11_stop() { tearing_down = true; }

static int x11_close()
{
    if (!root_mode && !x11_state.window_id)
        XDestroyWindow(x11_state.display, x11_state.window);
    XCloseDisplay(x11_state.display);
    return 0;
}

const BackEnd x11_back_end = {
    "x11",          x11_connect,        x11_supervises, nullptr,
    x11_open,       x11_start_loop,     clear_frames,   x11_wait_for_frame,
    x11_swap,       x11_handle_events,  x11_stop,       x11_close,
};
