// The withdrawal driver behind `make withdraw-test` (scripts/withdraw-test.sh):
// starts each program many times the way a screen-saver daemon does, lets it
// draw for a random while, then takes its window away in one of two orders
//   signal-first:  SIGTERM, then the window destroyed 0-50 ms later (the
//                  order of XScreenSaver and MATE Screensaver's preview);
//   destroy-first: the window destroyed, then SIGTERM 0-200 ms later;
// and counts how each run ended. The window is handed over in turn as the
// daemon's window to a --root saver (XSCREENSAVER_WINDOW), as a -window-id
// guest, and as the parent of the program's own window (XSCREENSAVER_WINDOW
// without --root). Workers run in parallel, each on a private Xvfb.
// Start reading at main.
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/harness/xharness.h"

namespace {

// ---- settings of this run ----
int runs_per_case = 200;      // runs per program and order
int worker_count = 4;         // parallel workers, one Xvfb each
double slow_after_s = 1.0;    // an end later than this after SIGTERM is slow
double hang_after_s = 10.0;   // still running this long after SIGTERM: killed, "hung"
std::vector<std::string> programs = xharness::saver_programs();

const char* const orders[] = {"signal-first", "destroy-first"};
const char* const placements[] = {"daemon-root", "guest", "own-child"};

double monotonic_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string hex(Window w)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(w));
    return text;
}

struct Run {
    std::string program;
    int order;       // index into orders
    int placement;   // index into placements
    unsigned seed;   // of this run's random delays
};

// How one run ended: one line on the worker's output,
// "program order placement outcome seconds-after-signal first-line-of-stderr".
struct Outcome {
    std::string kind;     // "status0", "status1", "statusN", "signalN", "hung"
    double after_signal;  // seconds from SIGTERM to the end (negative: ended before it)
    std::string message;  // first line of standard error, or "-"
};

// One run: start, draw for a while, withdraw, wait.
Outcome withdraw_once(const Run& run)
{
    std::mt19937 random(run.seed);
    std::uniform_real_distribution<double> drawing_s(0.3, 2.5);
    std::uniform_real_distribution<double> gap_s(0.0, run.order == 0 ? 0.050 : 0.200);

    Display* display = xharness::display();
    const Window window = xharness::create_window(WidthOfScreen(DefaultScreenOfDisplay(display)),
                                                  HeightOfScreen(DefaultScreenOfDisplay(display)));
    std::vector<std::string> argv = {xharness::program_path(run.program)};
    std::map<std::string, std::string> env;
    std::vector<std::string> unset;
    switch (run.placement) {
    case 0:
        argv.push_back("--root");
        env["XSCREENSAVER_WINDOW"] = hex(window);
        break;
    case 1:
        argv.insert(argv.end(), {"-window-id", hex(window)});
        unset.push_back("XSCREENSAVER_WINDOW");
        break;
    default:
        env["XSCREENSAVER_WINDOW"] = hex(window);
        break;
    }
    xharness::Process process(argv, env, unset);
    xharness::sleep_for(drawing_s(random));

    double signalled;
    if (run.order == 0) {
        process.signal(SIGTERM);
        signalled = monotonic_seconds();
        xharness::sleep_for(gap_s(random));
        xharness::destroy_window(window);
    } else {
        xharness::destroy_window(window);
        xharness::sleep_for(gap_s(random));
        bool ran_on = process.running();
        signalled = monotonic_seconds();
        if (ran_on)
            process.signal(SIGTERM);
    }
    // Polled every 20 ms; the end is known to that precision.
    while (process.running() && monotonic_seconds() - signalled < hang_after_s)
        process.wait_for_output("\n-never-\n", 0.02, true);
    const double ended = monotonic_seconds();
    xharness::RunResult result = process.wait(0);

    Outcome outcome;
    outcome.after_signal = ended - signalled;
    if (result.timed_out)
        outcome.kind = "hung";
    else if (result.signal)
        outcome.kind = "signal" + std::to_string(result.signal);
    else
        outcome.kind = "status" + std::to_string(result.exit_status);
    std::string first = result.err.substr(0, result.err.find('\n'));
    for (char& c : first)
        if (c == ' ' || c == '\t')
            c = '_';
    outcome.message = first.empty() ? "-" : first;
    return outcome;
}

// A worker: its share of the runs on a private server, one line per run on
// fd, each in one write (shorter than PIPE_BUF, so lines of workers sharing
// the pipe never mix).
void work(const std::vector<Run>& runs, int fd)
{
    for (const Run& run : runs) {
        Outcome o = withdraw_once(run);
        char line[512];
        int n = std::snprintf(line, sizeof line, "%s %s %s %s %.3f %.200s\n", run.program.c_str(),
                              orders[run.order], placements[run.placement], o.kind.c_str(),
                              o.after_signal, o.message.c_str());
        if (write(fd, line, static_cast<size_t>(std::min(n, int(sizeof line) - 1))) < 0)
            break;
    }
    close(fd);
}

struct Tally {
    int status0 = 0, status1 = 0, other_status = 0, signalled = 0, hung = 0, slow = 0;
    int status0_with_output = 0, status1_without_x_message = 0;
    double slowest_s = 0;
    int total() const { return status0 + status1 + other_status + signalled + hung; }
};

void usage(const char* name)
{
    std::fprintf(stderr,
                 "usage: %s [--runs N] [--workers N] [--programs a,b,...] [--seed N]\n"
                 "  N runs per program and order (default 200), in parallel workers\n",
                 name);
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv)
{
    unsigned seed = static_cast<unsigned>(time(nullptr));
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc)
            usage(argv[0]);
        if (a == "--runs")
            runs_per_case = std::atoi(argv[++i]);
        else if (a == "--workers")
            worker_count = std::atoi(argv[++i]);
        else if (a == "--seed")
            seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--programs") {
            programs.clear();
            std::string list = argv[++i];
            for (size_t at = 0; at <= list.size();) {
                size_t comma = list.find(',', at);
                if (comma == std::string::npos)
                    comma = list.size();
                if (comma > at)
                    programs.push_back(list.substr(at, comma - at));
                at = comma + 1;
            }
        } else
            usage(argv[0]);
    }
    if (runs_per_case < 1 || worker_count < 1 || programs.empty())
        usage(argv[0]);

    // A crash must not leave a core of hundreds of megabytes per run.
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);

    // Runs dealt round-robin so that each worker sees every program and order.
    std::vector<std::vector<Run>> shares(worker_count);
    std::mt19937 random(seed);
    int n = 0;
    for (int r = 0; r < runs_per_case; ++r)
        for (const auto& program : programs)
            for (int order = 0; order < 2; ++order, ++n)
                shares[n % worker_count].push_back(
                    Run{program, order, r % 3, static_cast<unsigned>(random())});
    std::printf("withdraw: %d runs per program and order, %d workers, seed %u\n", runs_per_case,
                worker_count, seed);
    std::fflush(stdout);

    // All workers write to one pipe; the lines are read as they come.
    int fds[2];
    if (pipe(fds) != 0)
        return 2;
    std::vector<pid_t> workers;
    for (int w = 0; w < worker_count; ++w) {
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            work(shares[w], fds[1]);
            std::exit(0);  // stops the worker's Xvfb
        }
        workers.push_back(pid);
    }
    close(fds[1]);

    // Every run's line, as it comes, on standard error; the counts at the end.
    std::map<std::pair<std::string, std::string>, Tally> tallies;
    std::vector<std::string> odd_ends;
    FILE* lines = fdopen(fds[0], "r");
    char line[4096];
    while (std::fgets(line, sizeof line, lines)) {
        char program[64], order[64], placement[64], kind[64], message[3000];
        double after;
        if (std::sscanf(line, "%63s %63s %63s %63s %lf %2999s", program, order, placement, kind,
                        &after, message) != 6)
            continue;
        std::fputs(line, stderr);
        Tally& t = tallies[{program, order}];
        std::string k = kind;
        bool has_message = std::strcmp(message, "-") != 0;
        if (k == "status0") {
            ++t.status0;
            t.status0_with_output += has_message;
        } else if (k == "status1") {
            ++t.status1;
            t.status1_without_x_message += !std::strstr(message, "X_Error");
        } else if (k.rfind("status", 0) == 0) {
            ++t.other_status;
        } else if (k == "hung") {
            ++t.hung;
        } else {
            ++t.signalled;
        }
        if (after > slow_after_s)
            ++t.slow;
        if (after > t.slowest_s)
            t.slowest_s = after;
        // Expected: a silent status 0; in the window-first order also
        // Xlib's message with status 1. Both within the bound.
        bool signal_first = std::strcmp(order, orders[0]) == 0;
        bool expected = (k == "status0" && !has_message) ||
                        (!signal_first && k == "status1" && std::strstr(message, "X_Error"));
        if (!expected || after > slow_after_s)
            odd_ends.push_back(line);
    }
    std::fclose(lines);
    for (pid_t pid : workers)
        waitpid(pid, nullptr, 0);

    std::printf("\n%-10s %-14s %5s %8s %8s %6s %7s %5s %5s %9s\n", "program", "order", "runs",
                "status0", "status1", "other", "signal", "hung", "slow", "slowest_s");
    bool goals_met = true;
    for (const auto& program : programs)
        for (const char* order : orders) {
            const Tally& t = tallies[{program, order}];
            std::printf("%-10s %-14s %5d %8d %8d %6d %7d %5d %5d %9.2f\n", program.c_str(), order,
                        t.total(), t.status0, t.status1, t.other_status, t.signalled, t.hung,
                        t.slow, t.slowest_s);
            if (t.status0_with_output)
                std::printf("%-10s %-14s   %d of the status-0 ends printed on stderr\n",
                            program.c_str(), order, t.status0_with_output);
            if (t.status1_without_x_message)
                std::printf("%-10s %-14s   %d of the status-1 ends without Xlib's message\n",
                            program.c_str(), order, t.status1_without_x_message);
            bool signal_first = std::strcmp(order, orders[0]) == 0;
            if (t.other_status || t.signalled || t.hung || t.slow ||
                t.status1_without_x_message || (signal_first && (t.status1 || t.status0_with_output)))
                goals_met = false;
        }
    if (!odd_ends.empty()) {
        std::printf("\nruns that did not end as they should (silent status 0, or in the window-first\n"
                    "order Xlib's message and status 1) within %.1f s of the signal:\n",
                    slow_after_s);
        for (const auto& line : odd_ends)
            std::printf("  %s", line.c_str());
    }
    std::printf("\n%s\n", goals_met ? "goals met" : "goals NOT met");
    return goals_met ? 0 : 1;
}
