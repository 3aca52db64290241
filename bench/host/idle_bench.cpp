// The idle benchmark behind `make idle-bench`: what a saver costs while nobody
// can see it. Each program draws into a screen-sized daemon window
// (XSCREENSAVER_WINDOW with --root) on a private Xvfb at its default
// settings; the window is hidden (unmapped, or covered by another window)
// and for 10 s the driver measures the CPU time of all the program's threads
// (from /proc) and the buffer swaps (through the preloaded swap counter).
// Then, five times, it shows the window and measures the time to the next
// swap, hiding it again in between; last, a SIGTERM while hidden, and the
// time until the program has ended. For comparison the CPU use and frame
// rate while shown. Prints one table row per program and way of hiding.
// Start reading at main.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/stage.h"
#include "tests/harness/swap_count.h"
#include "tests/harness/xharness.h"

namespace {

using xharness::Hiding;
using xharness::Placement;

double hidden_seconds = 10;  // the CPU measurement while hidden
double shown_seconds = 3;    // the comparison while shown
int show_rounds = 5;         // shown-to-frame measurements per run

struct Row {
    std::string failure;           // empty when every step worked
    double shown_cpu_percent = 0;  // of one core, while shown
    double shown_fps = 0;
    double hidden_cpu_percent = 0; // of one core, over hidden_seconds
    uint64_t hidden_swaps = 0;     // swaps during hidden_seconds
    double show_ms_median = 0;     // shown → next swap
    double show_ms_worst = 0;
    double quit_ms = 0;            // SIGTERM while hidden → ended
    int exit_status = -1;
};

// Waits until the swap count passes count; the time of that swap (monotonic s), or 0.
double next_swap_after(const xharness::SwapCount& swaps, uint64_t count, double timeout_s)
{
    double deadline = xharness::monotonic_s() + timeout_s;
    while (xharness::monotonic_s() < deadline) {
        if (swaps.swaps() > count)
            return swaps.last_swap_s();
        usleep(500);
    }
    return 0;
}

Row measure(const std::string& program, Hiding hiding)
{
    Row row;
    Display* d = xharness::display();
    xharness::Stage stage =
        xharness::make_stage(Placement::daemon, DisplayWidth(d, 0), DisplayHeight(d, 0));
    xharness::SwapCount swaps;
    std::vector<std::string> argv = {xharness::program_path(program)};
    argv.insert(argv.end(), stage.args.begin(), stage.args.end());
    std::map<std::string, std::string> env = stage.env;
    for (const auto& [name, value] : swaps.env())
        env[name] = value;
    xharness::Process process(argv, env);

    // Warm-up: texwarp's first image, the GL driver's start.
    xharness::sleep_for(3);
    if (!process.running() || swaps.swaps() == 0) {
        row.failure = "no frames: " + process.err();
        xharness::clear_stage(stage);
        return row;
    }
    double cpu0 = xharness::cpu_seconds(process.pid());
    uint64_t swaps0 = swaps.swaps();
    double t0 = xharness::monotonic_s();
    xharness::sleep_for(shown_seconds);
    double elapsed = xharness::monotonic_s() - t0;
    row.shown_cpu_percent = 100 * (xharness::cpu_seconds(process.pid()) - cpu0) / elapsed;
    row.shown_fps = (swaps.swaps() - swaps0) / elapsed;

    Window cover = xharness::hide(stage, hiding);
    xharness::sleep_for(1);  // a frame or a texture production under way
    cpu0 = xharness::cpu_seconds(process.pid());
    swaps0 = swaps.swaps();
    t0 = xharness::monotonic_s();
    xharness::sleep_for(hidden_seconds);
    elapsed = xharness::monotonic_s() - t0;
    row.hidden_cpu_percent = 100 * (xharness::cpu_seconds(process.pid()) - cpu0) / elapsed;
    row.hidden_swaps = swaps.swaps() - swaps0;

    std::vector<double> show_ms;
    for (int round = 0; round < show_rounds; ++round) {
        uint64_t before = swaps.swaps();
        double shown_at = xharness::monotonic_s();
        xharness::show(stage, hiding, cover);  // returns once the server has done it
        double frame_at = next_swap_after(swaps, before, 10);
        if (frame_at == 0) {
            row.failure = "no frame after being shown";
            break;
        }
        show_ms.push_back(1000 * (frame_at - shown_at));
        xharness::sleep_for(0.5);
        cover = xharness::hide(stage, hiding);
        xharness::sleep_for(0.5);
    }
    if (!show_ms.empty()) {
        std::sort(show_ms.begin(), show_ms.end());
        row.show_ms_median = show_ms[show_ms.size() / 2];
        row.show_ms_worst = show_ms.back();
    }

    double signalled_at = xharness::monotonic_s();
    process.signal(SIGTERM);
    while (process.running() && xharness::monotonic_s() < signalled_at + 10)
        usleep(200);
    row.quit_ms = 1000 * (xharness::monotonic_s() - signalled_at);
    xharness::RunResult result = process.wait(10);
    row.exit_status = result.exit_status;
    if (result.exit_status != 0 && row.failure.empty())
        row.failure = "ended with status " + std::to_string(result.exit_status) + ": " + result.err;
    xharness::show(stage, hiding, cover);
    xharness::clear_stage(stage);
    return row;
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("SAVERS_BIN_DIR", SAVERS_BIN_DIR_DEFAULT, 0);
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--hidden-seconds"))
            hidden_seconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--rounds"))
            show_rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    Display* d = xharness::display();
    std::printf("Each program in a %d x %d daemon window, default settings (100 frames a second at most).\n"
                "CPU: all threads, percent of one core. Shown -> frame: from the window being shown to\n"
                "the next buffer swap (median and worst of %d). Quit: SIGTERM while hidden to the end.\n\n",
                DisplayWidth(d, 0), DisplayHeight(d, 0), show_rounds);
    std::printf("%-10s %-9s %9s %9s | %9s %13s | %15s %9s %7s\n", "program", "hidden", "shown CPU",
                "shown fps", "idle CPU", "idle swaps", "shown->frame ms", "quit ms", "status");
    bool failed = false;
    for (const std::string& name : xharness::saver_programs()) {
        const char* program = name.c_str();
        for (Hiding hiding : {Hiding::unmapped, Hiding::covered}) {
            Row row = measure(program, hiding);
            std::printf("%-10s %-9s %8.1f%% %9.1f | %8.2f%% %6llu in %2.0fs | %6.1f / %6.1f %9.1f %7d\n",
                        program, xharness::hiding_name(hiding), row.shown_cpu_percent, row.shown_fps,
                        row.hidden_cpu_percent, static_cast<unsigned long long>(row.hidden_swaps),
                        hidden_seconds, row.show_ms_median, row.show_ms_worst, row.quit_ms,
                        row.exit_status);
            if (!row.failure.empty()) {
                std::printf("  failed: %s\n", row.failure.c_str());
                failed = true;
            }
            std::fflush(stdout);
        }
    }
    return failed ? 1 : 0;
}
