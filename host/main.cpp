// main() of every saver: the host's start-up sequence around one effect
// (host/effect.h), the same for both back ends (host/back_end.h). Each
// program compiles this file with its own effect.
#include <epoxy/gl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "host/arguments.h"
#include "host/back_end_choice.h"
#include "host/host.h"
#include "host/options.h"
#include "host/seed.h"

HostState host_state;

// ---- module state ----
static std::vector<char*> received_arguments;  // argv as main() received it, for the whole run

void handle_quit_signal(int) { quit_requested = 1; }

// The -window-id pair taken out of the vector. A value of more than 32 bits
// would be cut by Xlib to some other window: refused. A value that is no
// number at all is ignored, as if no window had been named, with a word.
// *given tells whether the pair was there at all.
static WindowId window_id_from_arguments(int* argc, char** argv, bool* given)
{
    WindowIdArgument argument = take_window_id_argument(argc, argv);
    *given = argument.kind != WindowIdText::absent;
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
    WindowId id;
    if (value && parse_window_id_env(value, &id) == WindowIdText::out_of_range) {
        std::fprintf(stderr, "%s: XSCREENSAVER_WINDOW=%s is not a window id (more than 32 bits).\n",
                     host_state.program_name, value);
        std::exit(1);
    }
}

// A daemon may have started the saver with SIGCHLD ignored: the kernel would
// then reap its children (texwarp's decoder, the processes drawing per
// output) before their status could be read. Set once, before any thread
// starts, as every disposition is.
static void default_child_signal()
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGCHLD, &action, nullptr);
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

// The back end that reaches its window system: Wayland when the environment
// asks for it and a compositor answers, else X. Null when X cannot be reached
// either (its one line is printed).
static const BackEnd* connect_back_end(const StartUp& start)
{
    if (wayland_wanted(start.window_id_given, std::getenv("XSCREENSAVER_WINDOW"),
                       std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY")) &&
        wayland_back_end.connect())
        return &wayland_back_end;
    return x11_back_end.connect() ? &x11_back_end : nullptr;
}

// The host's own arguments taken out of the vector (-window-id, -root), the
// whole vector kept, and whether a supervising process started this one.
static StartUp take_start_up(int argc, char** argv)
{
    StartUp start{};
    received_arguments.assign(argv, argv + argc + 1);  // the null too
    start.all_arguments = received_arguments.data();
    start.window_id = window_id_from_arguments(&argc, argv, &start.window_id_given);
    if (take_root_argument(&argc, argv))
        handle_common_option('r');
    start.argc = argc;
    start.argv = argv;
    start.output = std::getenv(kOutputVariable);
    return start;
}

// The effect's option handler. In a process started for one output the
// warnings about the options (and getopt_long's own) would repeat, once per
// output, what the process the user started has said: they go nowhere there.
static void parse_options(const StartUp& start)
{
    if (!start.output) {
        effect_handle_opts(start.argc, start.argv);
        return;
    }
    std::fflush(stderr);
    int saved_stderr = dup(STDERR_FILENO);
    int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0) {
        dup2(quiet, STDERR_FILENO);
        close(quiet);
    }
    effect_handle_opts(start.argc, start.argv);
    std::fflush(stderr);
    if (saved_stderr >= 0) {
        dup2(saved_stderr, STDERR_FILENO);
        close(saved_stderr);
    }
}

int main(int argc, char** argv)
{
    host_state = HostState{};
    host_state.program_name = argv[0];
    srandom(random_seed(time(nullptr), getpid()));

    StartUp start = take_start_up(argc, argv);
    parse_options(start);
    check_daemon_window_variable();

    default_child_signal();
    install_quit_signals();
    const BackEnd* back_end = connect_back_end(start);
    if (!back_end)
        return 1;
    // Wayland's --root and --overlay: one drawing process per output.
    if (back_end->supervises(start))
        return back_end->supervise(start);

    back_end->open(start);
    // The loader resolves GL functions on first call; what effects need to
    // know is whether it can read the current context (its version).
    if (epoxy_gl_version() > 0)
        gl_loader_ready = true;

    effect_init(&host_state);
    run_main_loop(*back_end, system_frame_clock);
    back_end->stop();

    effect_cleanup(&host_state);
    return back_end->close();
}
