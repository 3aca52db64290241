// The lock benchmark behind `make lock-bench`: how the overlay saver hands
// the screen to swaylock on a private headless sway, beside a window that
// has the focus and logs every key it is given (wev). For each road, each
// way the saver is woken (a key; SIGSEGV to the process drawing on the
// output; SIGTERM to the saver) and each delay, a key typed that many ms
// after the waking one (in the same stream of keys for a key): in how many
// tries a key reached the window. The roads: `texwarp --overlay --lock
// "swaylock -f"`, and with --before DIR the old `texwarp --overlay;
// swaylock` with DIR/texwarp. Then the time from the waking key to the lock
// holding (the lock command's return), median and worst. Start at main.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/harness/scratch_folder.h"
#include "tests/harness/wlharness.h"

namespace {

int tries = 5;         // per road, waking and delay
int timing_runs = 10;  // waking key -> lock held
const char* only_waking = nullptr;  // --waking: that row alone
const int delays_ms[] = {0, 10, 20, 40, 60, 80, 120};

enum class Waking { key, crash, quit_signal };
const char* waking_name(Waking w) { return w == Waking::key ? "key" : w == Waking::crash ? "SIGSEGV" : "SIGTERM"; }

struct Road {
    const char* name;
    std::string command;  // for /bin/sh -c; its output goes nowhere (a daemonised
                          // swaylock would hold a pipe open)
};

int64_t now_ns()
{
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The saver that the user started: the first texwarp below the shell.
pid_t saver_of(pid_t shell)
{
    for (pid_t pid : wlharness::process_tree(shell))
        if (xharness::process_stat(pid).name == "texwarp")
            return pid;
    return 0;
}

// A child of the saver: the process drawing on the output (started through
// /proc/self/exe, it goes by another name).
pid_t drawing_process(pid_t shell)
{
    const pid_t saver = saver_of(shell);
    for (pid_t pid : wlharness::process_tree(shell))
        if (saver > 0 && xharness::process_stat(pid).ppid == saver)
            return pid;
    return 0;
}

bool covered(const wlharness::Sway& sway)
{
    return xharness::wait_until([&] {
        const xharness::Image picture = sway.screenshot("HEADLESS-1");
        return !picture.rgb.empty() && wlharness::share_of_colour(picture, wlharness::bare_output) <= 0.01;
    }, 30, 0.1);
}

bool lock_holds(const wlharness::Sway& sway)
{
    const unsigned char white[3] = {255, 255, 255};
    return xharness::wait_until([&] {
        return !sway.clients_named("swaylock").empty() &&
               wlharness::share_of_colour(sway.screenshot("HEADLESS-1"), white) >= 0.99;
    }, 15);
}

// One try: the key presses that reached the window; -1 when the try itself
// failed (no cover, no lock).
int keys_through(const Road& road, Waking waking, int delay_ms)
{
    wlharness::Sway sway;
    if (!sway.ok())
        return -1;
    wlharness::KeyWindow window(sway);
    if (!window.ok())
        return -1;
    auto shell = sway.start({"/bin/sh", "-c", road.command});
    if (!covered(sway))
        return -1;
    xharness::sleep_for(0.5);
    std::vector<std::string> next_key = {"-k", "b"};
    if (delay_ms > 0)
        next_key.insert(next_key.begin(), {"-s", std::to_string(delay_ms)});
    if (waking == Waking::key) {
        next_key.insert(next_key.begin(), {"-k", "a"});
    } else {
        const pid_t target = waking == Waking::crash ? drawing_process(shell->pid()) : saver_of(shell->pid());
        if (target <= 0)
            return -1;
        kill(target, waking == Waking::crash ? SIGSEGV : SIGTERM);
    }
    sway.type(next_key);
    if (!lock_holds(sway))
        return -1;
    xharness::sleep_for(0.3);
    return window.presses();
}

// Milliseconds from the waking key to the lock command's return; -1 on failure.
double ms_to_lock(const std::string& texwarp)
{
    scratch::Folder folder("lock-bench");
    const std::string mark = folder.file("locked");
    wlharness::Sway sway;
    if (!sway.ok())
        return -1;
    auto saver = sway.start({"/bin/sh", "-c",
                             "exec >/dev/null 2>&1; exec '" + texwarp + "' --overlay --lock \"swaylock -f && date +%s%N > '" +
                                 mark + "'\""});
    if (!covered(sway))
        return -1;
    xharness::sleep_for(0.5);
    const int64_t start = now_ns();
    sway.type({"-k", "a"});
    long long at = 0;
    if (!xharness::wait_until([&] { return bool(std::ifstream(mark) >> at); }, 15, 0.005))
        return -1;
    return (at - start) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("SAVERS_BIN_DIR", SAVERS_BIN_DIR_DEFAULT, 0);
    std::string before_dir;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--before"))
            before_dir = argv[i + 1];
        else if (!std::strcmp(argv[i], "--tries"))
            tries = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--timing-runs"))
            timing_runs = std::max(0, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--waking"))
            only_waking = argv[i + 1];
    }
    for (const std::string& why : {wlharness::unavailable(), wlharness::key_window_unavailable()})
        if (!why.empty()) {
            std::printf("cannot run: %s\n", why.c_str());
            return 1;
        }
    const std::string texwarp = xharness::program_path("texwarp");
    std::vector<Road> roads;
    if (!before_dir.empty())
        roads.push_back({"texwarp --overlay; swaylock",
                         "exec >/dev/null 2>&1; '" + before_dir + "/texwarp' --overlay; swaylock"});
    roads.push_back({"texwarp --overlay --lock \"swaylock -f\"",
                     "exec >/dev/null 2>&1; exec '" + texwarp + "' --overlay --lock \"swaylock -f\""});

    std::printf("Tries (of %d) in which a key reached the focused window, by the delay of the key after\n"
                "the waking event; \"x\" counts tries that failed by themselves (no cover or no lock).\n\n",
                tries);
    std::printf("%-42s %-8s", "road", "woken by");
    for (int delay : delays_ms)
        std::printf(" %6d ms", delay);
    std::printf("\n");
    for (const Road& road : roads) {
        for (Waking waking : {Waking::key, Waking::crash, Waking::quit_signal}) {
            if (only_waking && std::strcmp(only_waking, waking_name(waking)) != 0)
                continue;
            std::printf("%-42s %-8s", road.name, waking_name(waking));
            for (int delay : delays_ms) {
                int reached = 0, failed = 0;
                for (int t = 0; t < tries; ++t) {
                    const int keys = keys_through(road, waking, delay);
                    failed += keys < 0;
                    reached += keys > 0;
                }
                char cell[32];
                std::snprintf(cell, sizeof cell, "%d/%d%s", reached, tries, failed ? "x" : "");
                std::printf(" %9s", cell);
                std::fflush(stdout);
            }
            std::printf("\n");
        }
    }

    std::vector<double> ms;
    int failed = 0;
    if (timing_runs == 0)
        return 0;
    for (int r = 0; r < timing_runs; ++r) {
        const double t = ms_to_lock(texwarp);
        if (t < 0)
            ++failed;
        else
            ms.push_back(t);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("\nWaking key (wtype started) -> \"swaylock -f\" returned, %zu runs", ms.size());
    if (failed)
        std::printf(" (%d failed)", failed);
    if (!ms.empty())
        std::printf(": median %.0f ms, worst %.0f ms", ms[ms.size() / 2], ms.back());
    std::printf("\n");
    return failed ? 1 : 0;
}
