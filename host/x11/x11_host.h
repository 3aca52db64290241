// The X back end's own state and stages: the display, the window drawn into
// and its GL context (window.cpp), the virtual root (virtual_root.cpp), whether
// the window can be seen (visibility.h) and its events (x11_loop.cpp). The
// shared host reaches it only through x11_back_end (host/back_end.h).
#pragma once

#include <X11/Xlib.h>

#include "host/back_end.h"

// What the X back end knows of the display and the window drawn into.
struct X11State {
    Display* display;  // open connection; null until opened
    int screen;        // the display's default screen number
    Window root;       // daemon window, virtual root or real root
    Window window;     // the window drawn into; 0 until set
    Window window_id;  // value of -window-id; 0 when not given
};

// The process's one X state, filled by the X back end's start-up.
extern X11State x11_state;

// Chooses the placement (guest window, root, own window), finds a GL visual,
// creates a direct context, makes it current and maps the window. argc/argv
// become the own window's command property. Ends the process on failure.
void create_window_and_context(int argc, char** argv);

// The window to treat as root for a screen: XSCREENSAVER_WINDOW when it names
// one, else the child of the real root that carries __SWM_VROOT, else the real
// root. Looked up once per screen and cached.
Window find_virtual_root(Screen* screen);

// Forgets the cached root (for tests that look it up more than once).
void reset_virtual_root_cache();

// Asks for a swap interval, tolerating a server that refuses the request.
void request_swap_interval(Display* display, int interval);

// Before the first frame: announces the delete protocol on the window drawn
// into, own or a daemon's, unless -r was given; watches whether the window can be seen,
// clears the buffers and asks for the swap interval of --vsync.
void x11_start_loop();

// Four rounds of clearing all buffers and swapping; no event is read.
void clear_frames();

// Reads every pending event (keys, the close request, resizes, the window's
// destruction) into *events, with whether the window can be seen.
void x11_handle_events(WindowEvents* events);

// At once when the window can be seen; otherwise waits, reading events,
// until it can, or keys or the window's end come, or a quit signal.
FrameWait x11_wait_for_frame(WindowEvents* events);
