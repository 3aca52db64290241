// main() of every saver: the host's start-up sequence around one effect
// (host/effect.h). Each program compiles this file with its own effect.
#include <epoxy/gl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include "host/arguments.h"
#include "host/host.h"
#include "host/options.h"
#include "host/seed.h"

HostState host_state;

void handle_quit_signal(int) { quit_requested = 1; }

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
static bool window_adopted = false;            // start-up has drawn into host_state.window
static bool tearing_down = false;              // the main loop has returned

static bool is_window_gone(const XErrorEvent* error)
{
    return window_adopted && error->resourceid == host_state.window &&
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

// The -window-id pair taken out of the vector. A value of more than 32 bits
// would be cut by Xlib to some other window: refused. A value that is no
// number at all is ignored, as if no window had been named, with a word.
static Window window_id_from_arguments(int* argc, char** argv)
{
    WindowIdArgument argument = take_window_id_argument(argc, argv);
    switch (argument.kind) {
    case WindowIdText::out_of_range:
        std::fprintf(stderr, "%s: -window-id %s is not a window id (more than 32 bits).\n",
                     host_state.program_name, argument.value);
        std::exit(1);
    case WindowIdText::not_a_number:
        std::fprintf(stderr, "%s: -window-id %s is not a window id, ignored.\n",
                     host_state.program_name, argument.value);
        return 0;
    case WindowIdText::valid:
        return argument.id;
    case WindowIdText::absent:
        break;
    }
    return 0;
}

// XSCREENSAVER_WINDOW of more than 32 bits: refused for the same reason. Any
// other value that is no window id leaves the root to be searched for.
static void check_daemon_window_variable()
{
    const char* value = std::getenv("XSCREENSAVER_WINDOW");
    Window id;
    if (value && parse_window_id_env(value, &id) == WindowIdText::out_of_range) {
        std::fprintf(stderr, "%s: XSCREENSAVER_WINDOW=%s is not a window id (more than 32 bits).\n",
                     host_state.program_name, value);
        std::exit(1);
    }
}

void install_quit_signals()
{
    struct sigaction action {};
    action.sa_handler = handle_quit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: sleeps end early and the loop sees the flag
    // SIGHUP and SIGUSR1 too: a daemon may send them (a locker sends SIGUSR1
    // when its password prompt closes), and by default they would kill the
    // saver without its cleanup.
    static const int quit_signals[] = {SIGINT, SIGPIPE, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1};
    for (int signum : quit_signals)
        sigaction(signum, &action, nullptr);
}

int main(int argc, char** argv)
{
    host_state = HostState{};
    host_state.program_name = argv[0];
    srandom(random_seed(time(nullptr), getpid()));

    host_state.window_id = window_id_from_arguments(&argc, argv);
    if (take_root_argument(&argc, argv))
        handle_common_option('r');
    effect_handle_opts(argc, argv);
    check_daemon_window_variable();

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
    XSync(host_state.display, False);  // errors of the set-up are start-up errors
    window_adopted = true;
    // The loader resolves GL functions on first call; what effects need to
    // know is whether it can read the current context (its version).
    if (epoxy_gl_version() > 0)
        glew_ok = true;

    effect_init(&host_state);
    run_main_loop();
    tearing_down = true;

    effect_cleanup(&host_state);
    if (!root_mode && !host_state.window_id)
        XDestroyWindow(host_state.display, host_state.window);
    XCloseDisplay(host_state.display);
    return 0;
}
