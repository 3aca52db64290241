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
static Atom wm_protocols = 0;          // "WM_PROTOCOLS"
static Atom wm_delete_window = 0;      // "WM_DELETE_WINDOW"

// A quit signal interrupts the wait at once; the timeout bounds the delay
// when one lands just before the wait begins.
constexpr int kIdleWaitMs = 50;

void clear_frames()
{
    // Events that arrive meanwhile stay queued for the next report.
    for (int i = 0; i < 4; ++i) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT |
                GL_ACCUM_BUFFER_BIT);
        glXSwapBuffers(x11_state.display, x11_state.window);
    }
}

// Adds the pending events to *events, up to the window's end or a full key
// buffer (the rest stay queued).
static void read_events(WindowEvents* events)
{
    Display* display = x11_state.display;
    while (!events->end && events->key_count < kMaxEventKeys && XPending(display)) {
        char key[1] = {0};
        XEvent event;
        XNextEvent(display, &event);
        // Structure events come from the window's ancestors too (they tell
        // whether it can be seen): only its own resize or destruction counts.
        note_visibility_event(event);
        switch (event.type) {
        case KeyPress:
            XLookupString(&event.xkey, key, 1, nullptr, nullptr);
            if (key[0])
                events->keys[events->key_count++] = key[0];
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == x11_state.window)
                events->end = true;
            break;
        case ConfigureNotify:
            if (event.xconfigure.window == x11_state.window) {
                events->resized = true;
                events->width = event.xconfigure.width;
                events->height = event.xconfigure.height;
            }
            break;
        case ClientMessage:
            if (event.xclient.message_type == wm_protocols &&
                static_cast<Atom>(event.xclient.data.l[0]) == wm_delete_window)
                events->end = true;
            break;
        default:
            break;
        }
    }
}

void x11_handle_events(WindowEvents* events)
{
    read_events(events);
    events->seen = window_seen();
}

// While the window cannot be seen: no frames, only events, each wait on the
// X connection bounded so that a quit signal is seen promptly. Keys and the
// window's end go to the loop at once; sizes wait for the window to be seen.
static FrameWait wait_until_seen(WindowEvents* events)
{
    pollfd connection = {ConnectionNumber(x11_state.display), POLLIN, 0};
    for (;;) {
        if (quit_requested)
            return FrameWait::events;
        // XPending first: events already read into Xlib's queue would not
        // wake the poll.
        read_events(events);
        if (events->end || events->key_count > 0)
            return FrameWait::events;
        if (window_seen())
            return FrameWait::after_pause;
        poll(&connection, 1, kIdleWaitMs);  // a signal cuts it short
    }
}

FrameWait x11_wait_for_frame(WindowEvents* events)
{
    FrameWait wait = window_seen() ? FrameWait::draw : wait_until_seen(events);
    events->seen = window_seen();
    return wait;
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
    if (gl_loader_ready && vsync_interval > 0 &&
        epoxy_has_glx_extension(display, x11_state.screen, "GLX_SGI_swap_control"))
        request_swap_interval(display, vsync_interval);
}
