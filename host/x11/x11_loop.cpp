// The X back end's part of the frame loop: clearing, the window's events
// (keys, the close request, resizes, destruction) and the wait while the
// window cannot be seen (host/x11/visibility.h). The loop itself is shared
// (host/main_loop.cpp).
#include <epoxy/glx.h>

#include <X11/Xutil.h>
#include <poll.h>

#include "host/host.h"
#include "host/options.h"
#include "host/x11/visibility.h"
#include "host/x11/x11_host.h"

// ---- module state ----
static bool window_destroyed = false;  // DestroyNotify of the window came during clearing
static Atom wm_protocols = 0;          // "WM_PROTOCOLS"
static Atom wm_delete_window = 0;      // "WM_DELETE_WINDOW"

// A quit signal interrupts the wait at once; the timeout bounds the delay
// when one lands just before the wait begins.
constexpr int kIdleWaitMs = 50;

void clear_frames()
{
    // Events that arrive while clearing are dropped, key presses included, but
    // the newest configure event of the window goes back into the queue: a
    // resize that came in meanwhile would otherwise be lost, and the effect
    // would go on drawing at the old size. What they say about the window
    // being seen or destroyed is kept as well.
    XEvent configure;
    bool configured = false;
    for (int i = 0; i < 4; ++i) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT |
                GL_ACCUM_BUFFER_BIT);
        glXSwapBuffers(x11_state.display, x11_state.window);
        while (XPending(x11_state.display)) {
            XEvent event;
            XNextEvent(x11_state.display, &event);
            note_visibility_event(event);
            if (event.type == ConfigureNotify && event.xconfigure.window == x11_state.window) {
                configure = event;
                configured = true;
            }
            if (event.type == DestroyNotify && event.xdestroywindow.window == x11_state.window)
                window_destroyed = true;
        }
    }
    if (configured)
        XPutBackEvent(x11_state.display, &configure);
}

bool x11_handle_events()
{
    Display* display = x11_state.display;
    while (XPending(display)) {
        if (window_destroyed)
            return false;
        char key[1] = {0};
        XEvent event;
        XNextEvent(display, &event);
        // Structure events come from the window's ancestors too (they tell
        // whether it can be seen): only its own resize or destruction counts.
        note_visibility_event(event);
        switch (event.type) {
        case KeyPress:
            XLookupString(&event.xkey, key, 1, nullptr, nullptr);
            if (!loop_key(key[0]))
                return false;
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == x11_state.window)
                return false;
            break;
        case ConfigureNotify:
            if (event.xconfigure.window == x11_state.window)
                loop_resize(event.xconfigure.width, event.xconfigure.height);
            break;
        case ClientMessage:
            if (event.xclient.message_type == wm_protocols &&
                static_cast<Atom>(event.xclient.data.l[0]) == wm_delete_window)
                return false;
            break;
        default:
            break;
        }
    }
    return !window_destroyed;
}

// While the window cannot be seen: no frames, only events, each wait on the
// X connection bounded so that a quit signal is seen promptly.
bool x11_wait_until_seen()
{
    pollfd connection = {ConnectionNumber(x11_state.display), POLLIN, 0};
    for (;;) {
        if (quit_requested)
            return false;
        // XPending first: events already read into Xlib's queue would not
        // wake the poll.
        if (!x11_handle_events())
            return false;
        if (window_seen())
            return true;
        poll(&connection, 1, kIdleWaitMs);  // a signal cuts it short
    }
}

void x11_start_loop()
{
    Display* display = x11_state.display;
    wm_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    wm_delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    if (!root_mode)
        XSetWMProtocols(display, x11_state.window, &wm_delete_window, 1);

    watch_window_visibility();
    clear_frames();
    if (glew_ok && vsync_interval > 0 &&
        epoxy_has_glx_extension(display, x11_state.screen, "GLX_SGI_swap_control"))
        request_swap_interval(display, vsync_interval);
}
