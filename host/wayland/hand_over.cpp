// --lock on Wayland: the process the user started runs the lock command
// (/bin/sh -c COMMAND) while every output stays covered, and the saver ends
// only once the command has returned 0 (a locker such as swaylock -f returns
// once its lock holds). A command that cannot run or fails leaves the screen
// covered, says so in one line, and is run again at the next input, at most
// once a second. The drawing processes never run it: no GL driver runs here.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/host.h"
#include "host/options.h"
#include "host/pacing.h"
#include "host/wayland/wayland_host.h"

// ---- module state ----
static bool lock_asked = false;    // a reason to lock came that no run has taken yet
static pid_t lock_pid = 0;         // the running command's shell; 0 when none runs
static bool ever_run = false;      // a run has started
static timeval run_started;        // when the last run started
static bool slow_said = false;     // the not-returned line said for this run

constexpr int64_t kRetryUs = 1000000;     // between the starts of two runs, at least
constexpr int64_t kSlowLockUs = 5000000;  // a run still going after this is said once

static int64_t since_run_started_us()
{
    timeval now;
    system_frame_clock.read(&now);
    return time_diff_us(now, run_started);
}

static void say_still_covered(const char* what)
{
    std::fprintf(stderr,
                 "%s: lock command \"%s\" %s; the screen stays covered and the lock is tried "
                 "again at the next input\n",
                 host_state.program_name, lock_command, what);
}

static void start_lock()
{
    lock_asked = false;
    ever_run = true;
    system_frame_clock.read(&run_started);
    slow_said = false;
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        char what[128];
        std::snprintf(what, sizeof what, "could not be started (%s)", std::strerror(errno));
        say_still_covered(what);
        return;
    }
    if (pid == 0) {
        // The quit handlers go with exec; a signal blocked here would stay
        // blocked in the locker.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execl("/bin/sh", "sh", "-c", lock_command, static_cast<char*>(nullptr));
        _exit(127);
    }
    lock_pid = pid;
}

void ask_for_lock() { lock_asked = true; }

void follow_lock()
{
    if (lock_pid != 0) {
        if (!slow_said && since_run_started_us() >= kSlowLockUs) {
            slow_said = true;
            std::fprintf(stderr,
                         "%s: lock command \"%s\" has not returned after 5 s; the screen stays "
                         "covered until it does (a lock command should return once locked, as "
                         "swaylock -f does)\n",
                         host_state.program_name, lock_command);
        }
        return;
    }
    if (lock_asked && (!ever_run || since_run_started_us() >= kRetryUs))
        start_lock();
}

bool lock_command_ended(pid_t pid, int wait_status, bool* locked)
{
    if (pid != lock_pid || pid == 0)
        return false;
    lock_pid = 0;
    bool exited = WIFEXITED(wait_status);
    *locked = exited && WEXITSTATUS(wait_status) == 0;
    if (!*locked) {
        lock_asked = false;  // what came during the run is behind it: the next input tries again
        char what[64];
        describe_lock_end(exited, exited ? WEXITSTATUS(wait_status) : WTERMSIG(wait_status), what,
                          sizeof what);
        say_still_covered(what);
    }
    return true;
}
