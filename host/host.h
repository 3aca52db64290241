// The host's own stages, in the order main() runs them: window and context,
// then the frame loop. Effects never call these.
#pragma once

#include "host/effect.h"

// The process's one HostState, set up by main() before anything else.
extern HostState host_state;

// Stores 1 into quit_requested and nothing else.
void handle_quit_signal(int signum);

// Installs handle_quit_signal for SIGINT, SIGPIPE, SIGQUIT, SIGTERM, SIGHUP
// and SIGUSR1, without SA_RESTART so that sleeps end early.
void install_quit_signals();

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

// Four rounds of clearing all buffers and swapping, discarding pending events
// but for what they say about the window's size, sight and destruction.
void clear_frames();

// Draws frames until a quit key, the close request, the window's destruction
// or a quit signal; while the window cannot be seen it draws none and waits
// for events.
void run_main_loop();
