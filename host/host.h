// The shared host's own stages, in the order main() runs them, and what the
// back ends (host/back_end.h) report to the frame loop. Effects never call
// these.
#pragma once

#include "host/back_end.h"
#include "host/effect.h"

// The process's one HostState, set up by main() before anything else.
extern HostState host_state;

// The value of -window-id (an X window id); 0 when it was not given.
extern unsigned long window_id_argument;

// The argument vector as main() received it (a copy, null-terminated), for a
// back end that starts the program again (one process per output).
extern char** start_arguments;

// Stores 1 into quit_requested and nothing else.
void handle_quit_signal(int signum);

// Installs handle_quit_signal for SIGINT, SIGPIPE, SIGQUIT, SIGTERM, SIGHUP
// and SIGUSR1, without SA_RESTART so that sleeps end early.
void install_quit_signals();

// Draws frames until a quit key, the close request, the surface's end or a
// quit signal; while the surface cannot be seen it draws none and waits.
void run_main_loop(const BackEnd& back_end);

// A key typed into the program's own window, as one character: "f" switches
// the frame-rate report; q, Q, Escape and Ctrl-C give false (end the program).
bool loop_key(char key);

// The drawable's size in pixels as the window system now gives it. A new size
// is stored and reshaped at once while the surface is seen, else once it is
// seen again.
void loop_resize(int width, int height);
