// main() of every saver: the host's start-up sequence around one effect
// (host/effect.h). Each program compiles this file with its own effect.
#include <GL/glew.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "host/arguments.h"
#include "host/host.h"
#include "host/options.h"

HostState host_state;

void handle_quit_signal(int) { quit_requested = 1; }

// A screen-saver daemon takes its window away right after it has signalled
// the saver to stop, without waiting for it: errors about the vanished window
// once a quit signal has come are no reason to end with a message and status
// 1. Any other error takes Xlib's default action.
static XErrorHandler default_x_error_handler;  // Xlib's own: prints and exits

static int handle_x_error(Display* display, XErrorEvent* error)
{
    if (quit_requested)
        return 0;
    return default_x_error_handler(display, error);
}

void install_quit_signals()
{
    struct sigaction action {};
    action.sa_handler = handle_quit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: sleeps end early and the loop sees the flag
    static const int quit_signals[] = {SIGINT, SIGPIPE, SIGQUIT, SIGTERM};
    for (int signum : quit_signals)
        sigaction(signum, &action, nullptr);
}

int main(int argc, char** argv)
{
    host_state = HostState{};
    host_state.program_name = argv[0];
    srandom(static_cast<unsigned>(time(nullptr)));

    host_state.window_id = take_window_id_argument(&argc, argv);
    effect_handle_opts(argc, argv);

    host_state.display = nullptr;
    host_state.window = 0;
    install_quit_signals();

    host_state.display = XOpenDisplay(nullptr);
    if (!host_state.display) {
        std::fprintf(stderr, "%s: can't connect to X server %s\n", host_state.program_name,
                     XDisplayName(nullptr));
        return 1;
    }
    default_x_error_handler = XSetErrorHandler(handle_x_error);

    create_window_and_context(argc, argv);
    if (glewInit() == GLEW_OK)
        glew_ok = true;

    effect_init(&host_state);
    run_main_loop();

    effect_cleanup(&host_state);
    if (!root_mode && !host_state.window_id)
        XDestroyWindow(host_state.display, host_state.window);
    XCloseDisplay(host_state.display);
    return 0;
}
