// The Wayland benchmark behind `make wayland-bench`: what a saver costs on
// Wayland against X on the same machine at the same size, and how it idles
// and ends there. Each program at its default settings draws 1024 x 768
// pixels: on X into a daemon window of that size on a private Xvfb, on
// Wayland as --root on a private headless sway's 1024 x 768 output. Rounds
// alternate X and Wayland (the machine is shared: its load changes); each
// measures the CPU time of all the program's threads per buffer swap (the
// preloaded swap counter counts glXSwapBuffers and eglSwapBuffers alike).
// Then on Wayland only: the CPU use and swaps while hidden (a window on
// another workspace, a wallpaper under an overlay), the time from shown to
// the next swap, and the time to the end after SIGTERM (shown and hidden), a
// key on the overlay, and the compositor killed. Start reading at main.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/wayland/frame_cost.h"
#include "tests/harness/wlharness.h"
// After gtest (through wlharness.h): Xlib's macros would break its headers.
#include "tests/harness/stage.h"
#include "tests/harness/swap_count.h"

namespace {

int rounds = 3;              // X/Wayland pairs per program
double warm_seconds = 3;     // texwarp's first image, the driver's start
double shown_seconds = 4;    // per cost measurement
double hidden_seconds = 10;  // the CPU measurement while hidden
int show_rounds = 5;         // shown-to-frame measurements

using frame_cost::median;
using frame_cost::with_swaps;

// CPU milliseconds per swap over shown_seconds, after the warm-up; 0 on failure.
double cost_per_frame(xharness::Process& process, const xharness::SwapCount& swaps, double* fps)
{
    return frame_cost::per_frame(process, swaps, warm_seconds, shown_seconds, fps);
}

double x_cost(const std::string& program, double* fps)
{
    xharness::Stage stage = xharness::make_stage(xharness::Placement::daemon, 1024, 768);
    xharness::SwapCount swaps;
    std::vector<std::string> argv = {xharness::program_path(program)};
    argv.insert(argv.end(), stage.args.begin(), stage.args.end());
    // The X side: no compositor to find.
    xharness::Process process(argv, with_swaps(swaps, stage.env), {"WAYLAND_DISPLAY"});
    const double ms = cost_per_frame(process, swaps, fps);
    process.signal(SIGTERM);
    process.wait(10);
    xharness::clear_stage(stage);
    return ms;
}

double wayland_cost(const std::string& program, double* fps)
{
    wlharness::Sway sway;
    if (!sway.ok())
        return 0;
    xharness::SwapCount swaps;
    auto process = sway.start({xharness::program_path(program), "--root"}, with_swaps(swaps));
    const double ms = cost_per_frame(*process, swaps, fps);
    process->signal(SIGTERM);
    process->wait(10);
    return ms;
}

// Waits until the swap count passes count; the time of that swap (monotonic s), or 0.
double next_swap_after(const xharness::SwapCount& swaps, uint64_t count, double timeout_s)
{
    const double deadline = xharness::monotonic_s() + timeout_s;
    while (xharness::monotonic_s() < deadline) {
        if (swaps.swaps() > count)
            return swaps.last_swap_s();
        usleep(500);
    }
    return 0;
}

// Milliseconds from now until process has ended (at most 10 s), and its status.
double ms_to_end(xharness::Process& process, double from, int* status)
{
    while (process.running() && xharness::monotonic_s() < from + 10)
        usleep(200);
    const double ms = 1000 * (xharness::monotonic_s() - from);
    const xharness::RunResult result = process.wait(10);
    *status = result.timed_out ? -2 : result.signal ? -result.signal : result.exit_status;
    return ms;
}

struct Idle {
    std::string failure;
    double cpu_percent = 0;  // of one core, over hidden_seconds
    uint64_t swaps = 0;      // during hidden_seconds
    double show_ms_median = 0, show_ms_worst = 0;
    double quit_ms = 0;  // SIGTERM while hidden
    int status = -1;
};

// A window on another workspace, or a wallpaper under an overlay.
Idle idle(const std::string& program, bool wallpaper)
{
    Idle row;
    wlharness::Sway sway;
    if (!sway.ok()) {
        row.failure = sway.failure();
        return row;
    }
    xharness::SwapCount swaps;
    std::vector<std::string> argv = {xharness::program_path(program)};
    if (wallpaper)
        argv.push_back("--root");
    auto process = sway.start(argv, with_swaps(swaps));
    xharness::sleep_for(warm_seconds);
    std::unique_ptr<xharness::Process> cover;
    auto hide = [&] {
        if (wallpaper)
            cover = sway.start({xharness::program_path("hosttest"), "--overlay"});
        else
            sway.msg({"workspace", "2"});
    };
    auto show = [&] {
        if (wallpaper) {
            cover->signal(SIGTERM);
            cover->wait(10);
        } else {
            sway.msg({"workspace", "1"});
        }
    };
    hide();
    xharness::sleep_for(2);  // the cover's start, a frame under way
    const std::vector<pid_t> tree = wlharness::process_tree(process->pid());
    const double cpu0 = wlharness::cpu_seconds(tree);
    const uint64_t swaps0 = swaps.swaps();
    const double t0 = xharness::monotonic_s();
    xharness::sleep_for(hidden_seconds);
    row.cpu_percent = 100 * (wlharness::cpu_seconds(tree) - cpu0) / (xharness::monotonic_s() - t0);
    row.swaps = swaps.swaps() - swaps0;
    std::vector<double> show_ms;
    for (int round = 0; round < show_rounds && row.failure.empty(); ++round) {
        const uint64_t before = swaps.swaps();
        const double shown_at = xharness::monotonic_s();
        show();
        const double frame_at = next_swap_after(swaps, before, 10);
        if (frame_at == 0)
            row.failure = "no frame after being shown";
        else
            show_ms.push_back(1000 * (frame_at - shown_at));
        xharness::sleep_for(0.5);
        hide();
        xharness::sleep_for(wallpaper ? 2 : 0.5);
    }
    if (!show_ms.empty()) {
        row.show_ms_median = median(show_ms);
        row.show_ms_worst = *std::max_element(show_ms.begin(), show_ms.end());
    }
    process->signal(SIGTERM);
    row.quit_ms = ms_to_end(*process, xharness::monotonic_s(), &row.status);
    if (cover && cover->running())
        cover->signal(SIGTERM);
    return row;
}

struct Quits {
    double sigterm_ms = 0, key_ms = 0, gone_ms = 0;
    int sigterm_status = -1, key_status = -1, gone_status = -1;
};

// On the overlay: SIGTERM, a key, the compositor killed.
Quits quits(const std::string& program)
{
    Quits q;
    for (int way = 0; way < 3; ++way) {
        wlharness::Sway sway;
        if (!sway.ok())
            return q;
        auto process = sway.start({xharness::program_path(program), "--overlay"});
        xharness::sleep_for(warm_seconds);
        const double from = xharness::monotonic_s();
        if (way == 0) {
            process->signal(SIGTERM);
            q.sigterm_ms = ms_to_end(*process, from, &q.sigterm_status);
        } else if (way == 1) {
            sway.key("a");
            q.key_ms = ms_to_end(*process, from, &q.key_status);
        } else {
            sway.kill_now();
            q.gone_ms = ms_to_end(*process, from, &q.gone_status);
        }
    }
    return q;
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("SAVERS_BIN_DIR", SAVERS_BIN_DIR_DEFAULT, 0);
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--hidden-seconds"))
            hidden_seconds = std::atof(argv[i + 1]);
    }
    if (const std::string why = wlharness::unavailable(); !why.empty()) {
        std::printf("no compositor: %s\n", why.c_str());
        return 1;
    }
    xharness::display();
    std::printf("Each program at its default settings (100 frames a second at most), 1024 x 768 pixels:\n"
                "X: a daemon window on Xvfb; Wayland: --root on headless sway. CPU of all threads per\n"
                "buffer swap, median of %d rounds each, X and Wayland alternating.\n\n", rounds);
    std::printf("%-10s %14s %14s %8s\n", "program", "X ms/frame", "Wayland", "ratio");
    bool failed = false;
    for (const std::string& name : xharness::saver_programs()) {  // the build's list
        const char* program = name.c_str();
        std::vector<double> x_ms, wl_ms, x_fps, wl_fps;
        for (int r = 0; r < rounds; ++r) {
            double fps = 0;
            x_ms.push_back(x_cost(program, &fps));
            x_fps.push_back(fps);
            wl_ms.push_back(wayland_cost(program, &fps));
            wl_fps.push_back(fps);
        }
        const double x = median(x_ms), wl = median(wl_ms);
        std::printf("%-10s %6.2f (%3.0f fps) %6.2f (%3.0f fps) %7.2fx\n", program, x, median(x_fps), wl,
                    median(wl_fps), x > 0 ? wl / x : 0);
        failed |= x == 0 || wl == 0;
        std::fflush(stdout);
    }
    std::printf("\nOn Wayland, hidden for %.0f s; shown -> next swap, median and worst of %d; SIGTERM while\n"
                "hidden -> end.\n\n", hidden_seconds, show_rounds);
    std::printf("%-10s %-22s %9s %7s | %15s | %8s %6s\n", "program", "hidden", "idle CPU", "swaps",
                "shown->frame ms", "quit ms", "status");
    for (const std::string& name : xharness::saver_programs()) {
        const char* program = name.c_str();
        for (bool wallpaper : {false, true}) {
            const Idle row = idle(program, wallpaper);
            std::printf("%-10s %-22s %8.2f%% %7llu | %6.1f / %6.1f | %8.1f %6d\n", program,
                        wallpaper ? "root under an overlay" : "window, other workspace", row.cpu_percent,
                        static_cast<unsigned long long>(row.swaps), row.show_ms_median, row.show_ms_worst,
                        row.quit_ms, row.status);
            if (!row.failure.empty()) {
                std::printf("  failed: %s\n", row.failure.c_str());
                failed = true;
            }
            std::fflush(stdout);
        }
    }
    std::printf("\nOn Wayland, --overlay: milliseconds to the end (status) after\n\n");
    std::printf("%-10s %16s %16s %20s\n", "program", "SIGTERM", "key (wtype)", "compositor killed");
    for (const std::string& name : xharness::saver_programs()) {
        const char* program = name.c_str();
        const Quits q = quits(program);
        std::printf("%-10s %9.1f (%3d) %9.1f (%3d) %13.1f (%3d)\n", program, q.sigterm_ms, q.sigterm_status,
                    q.key_ms, q.key_status, q.gone_ms, q.gone_status);
        std::fflush(stdout);
    }
    return failed ? 1 : 0;
}
