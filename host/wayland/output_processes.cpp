// --root and --overlay on Wayland: the process the user started draws
// nothing itself. It starts the program once more per output (each process
// with its own effect state and seed, as one saver per monitor), starts one
// for an output added later, and lets the rest go on when an output goes
// away. A quit signal to it ends them all; so does the end of an overlay by
// input on any output. With --lock the overlay ends only once the lock
// holds (hand_over.cpp): input, a quit signal or a drawing process's end
// runs the lock command, an output that lost its process gets a new one,
// and the starter's guard (guard.cpp) covers it meanwhile. Start at
// run_output_processes.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host.h"
#include "host/options.h"
#include "host/pacing.h"
#include "host/wayland/wayland_host.h"

// One drawing process and the output it draws on.
struct OutputProcess {
    pid_t pid;          // 0: the slot is free (under --lock it still names the last output)
    uint32_t output;    // the output global's name
    bool output_gone;   // its output went away: however it ends, the rest go on
    timeval started;    // when it was started
};

// ---- module state ----
static OutputProcess processes[kMaxOutputs];

// How long the drawing processes get to end after SIGTERM before SIGKILL.
constexpr int64_t kEndGraceUs = 2000000;

// Under --lock, an output's process is started again at most this often (one
// that cannot start would otherwise be started without pause).
constexpr int64_t kRestartUs = 1000000;

static void start_process(char** argv, uint32_t output)
{
    OutputProcess* slot = nullptr;
    for (OutputProcess& p : processes)
        if (p.pid == 0 && (!slot || p.output == output))
            slot = &p;
    if (!slot)
        return;
    char name[16];
    std::snprintf(name, sizeof name, "%u", output);
    pid_t starter = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        std::fprintf(stderr, "%s: can't start a process for an output: %s\n",
                     host_state.program_name, std::strerror(errno));
        return;
    }
    if (pid == 0) {
        // Ends with its starter even when that is killed outright.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != starter)
            _exit(1);
        setenv(kOutputVariable, name, 1);
        if (wayland_state.locking)
            pass_reports_on();
        execv("/proc/self/exe", argv);
        std::fprintf(stderr, "%s: can't start a process for an output: %s\n",
                     host_state.program_name, std::strerror(errno));
        _exit(1);
    }
    *slot = OutputProcess{pid, output, false, {}};
    system_frame_clock.read(&slot->started);
}

static OutputProcess* find_process(uint32_t output)
{
    for (OutputProcess& p : processes)
        if (p.pid != 0 && p.output == output)
            return &p;
    return nullptr;
}

// Whether the output's last process was started too recently to start
// another (under --lock; the slot of an ended one keeps its output).
static bool started_lately(uint32_t output)
{
    timeval now;
    system_frame_clock.read(&now);
    for (const OutputProcess& p : processes)
        if (p.pid == 0 && p.output == output && time_diff_us(now, p.started) < kRestartUs)
            return true;
    return false;
}

// A process for every output that has none; an output that went away marks
// its process, which ends by itself (its layer surface is closed).
static void follow_outputs(char** argv)
{
    for (const OutputInfo& info : wayland_state.outputs)
        if (info.output && !find_process(info.name) && !started_lately(info.name))
            start_process(argv, info.name);
    for (OutputProcess& p : processes)
        if (p.pid != 0 && !find_output(p.output))
            p.output_gone = true;
}

static bool any_process()
{
    for (const OutputProcess& p : processes)
        if (p.pid != 0)
            return true;
    return false;
}

// Sends SIGTERM to every process and reaps them, SIGKILL after the grace.
[[noreturn]] static void end_all(int status)
{
    for (const OutputProcess& p : processes)
        if (p.pid != 0)
            kill(p.pid, SIGTERM);
    timeval start, now;
    system_frame_clock.read(&start);
    while (any_process()) {
        int child_status;
        pid_t pid = waitpid(-1, &child_status, WNOHANG);
        for (OutputProcess& p : processes)
            if (pid > 0 && p.pid == pid)
                p = OutputProcess{};
        if (pid > 0)
            continue;
        if (pid < 0 && errno == ECHILD)
            break;
        system_frame_clock.read(&now);
        if (time_diff_us(now, start) > kEndGraceUs) {
            for (OutputProcess& p : processes)
                if (p.pid != 0)
                    kill(p.pid, SIGKILL);
        }
        system_frame_clock.sleep_us(10000);
    }
    std::fflush(stdout);
    std::exit(status);
}

// Reaps the processes that have ended and acts on how they ended.
static void reap_processes()
{
    for (;;) {
        int status;
        pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid <= 0)
            return;
        bool locked = false;
        if (lock_command_ended(pid, status, &locked)) {
            if (locked)
                end_all(0);
            continue;
        }
        for (OutputProcess& p : processes) {
            if (p.pid != pid)
                continue;
            bool gone = p.output_gone;
            p.pid = 0;
            if (!wayland_state.locking)
                p = OutputProcess{};
            if (gone)
                break;
            bool exited = WIFEXITED(status);
            switch (child_end_action(wayland_state.placement, wayland_state.locking, exited,
                                     exited ? WEXITSTATUS(status) : WTERMSIG(status))) {
            case ChildEnd::forget:
                break;
            case ChildEnd::replace:
                // A lost compositor ends this process here, with its one line.
                pump_events(0);
                ask_for_lock();
                break;
            case ChildEnd::end_all:
                end_all(0);
            case ChildEnd::end_all_failed:
                // A drawing process that lost the compositor ends quietly:
                // if that is why, it is said here, once.
                pump_events(0);
                if (!exited)
                    std::fprintf(stderr, "%s: the process drawing on an output ended by signal %d\n",
                                 host_state.program_name, WTERMSIG(status));
                end_all(1);
            }
            break;
        }
    }
}

// Under --lock: what the drawing processes reported, and input over the
// starter's own guard.
static void follow_reports()
{
    ReportMessage message;
    while (take_report(&message)) {
        if (message.kind == Report::covering)
            guard_output(message.output);
        else if (message.kind == Report::input)
            ask_for_lock();
    }
    if (take_overlay_input())
        ask_for_lock();
}

void run_output_processes(char** argv)
{
    WaylandState& s = wayland_state;
    bind_globals();
    if (!s.layer_shell) {
        std::fprintf(stderr, "%s: the compositor offers no layer shell, which --%s needs.\n",
                     host_state.program_name,
                     s.placement == Placement::overlay ? "overlay" : "root");
        std::exit(1);
    }
    if (s.locking && !open_reports()) {
        std::fprintf(stderr, "%s: can't open a pipe for the processes drawing on the outputs: %s\n",
                     host_state.program_name, std::strerror(errno));
        std::exit(1);
    }
    for (;;) {
        if (quit_requested && !s.locking)
            end_all(0);
        if (quit_requested) {
            quit_requested = 0;
            ask_for_lock();
        }
        follow_outputs(argv);
        reap_processes();
        if (s.locking) {
            follow_reports();
            follow_lock();
        }
        // A signal (a quit, a child's end) or a report cuts it short.
        pump_events(50, report_fd());
    }
}
