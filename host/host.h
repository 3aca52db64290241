// The shared host's own stages, in the order main() runs them. Effects never
// call these; back ends reach the host only through what their entry table's
// calls are given (host/back_end.h).
#pragma once

#include "host/back_end.h"
#include "host/effect.h"
#include "host/pacing.h"

// The process's one HostState, set up by main() before anything else.
extern HostState host_state;

// Stores 1 into quit_requested and nothing else.
void handle_quit_signal(int signum);

// Installs handle_quit_signal for SIGINT, SIGPIPE, SIGQUIT, SIGTERM, SIGHUP
// and SIGUSR1, without SA_RESTART so that sleeps end early.
void install_quit_signals();

// Draws frames until a quit key, the close request, the surface's end or a
// quit signal; while the surface cannot be seen it draws none and waits.
// Paces by clock (system_frame_clock but in tests).
void run_main_loop(const BackEnd& back_end, const FrameClock& clock);
