// Whole programs under a private X server: frames per second and process CPU
// per frame of texwarp on both drawing paths with --maxfps 0, next to the
// host's test effect (which only clears the window) as the floor. Each case
// runs the program once for a few seconds; the frame rate comes from the
// program's own report ("f" key), the CPU time from /proc.
#include <benchmark/benchmark.h>

#include <X11/keysym.h>
#include <csignal>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/xharness.h"

namespace {

struct Case {
    const char* program;
    int width, height;  // 0: the own window's initial size (a third of the screen)
    std::vector<std::string> options;
    bool hide_fragment_programs;
};

// 1920 x 1080 is the own window grown to the screen: the same drawing work
// as the root window of that screen, with the key that turns on the report.
void BM_Program(benchmark::State& state, Case c)
{
    setenv("SAVERS_BIN_DIR", SAVERS_BIN_DIR_DEFAULT, 0);  // the programs of this build
    xharness::display();
    const double measured_s = 4.0;
    double fps = 0, cpu_ms = 0;
    for (auto _ : state) {
        std::vector<std::string> argv = {xharness::program_path(c.program), "--maxfps", "0"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        std::map<std::string, std::string> env;
        if (c.hide_fragment_programs)
            env["MESA_EXTENSION_OVERRIDE"] = "-GL_ARB_fragment_program";
        xharness::Process process(argv, env, {"XSCREENSAVER_WINDOW"});
        const Window window = xharness::find_window(c.program);
        if (!window) {
            state.SkipWithError("no window");
            return;
        }
        xharness::sleep_for(1.5);  // past start-up, which ignores resizes
        if (c.width) {
            xharness::move_window(window, 0, 0);
            xharness::resize_window(window, c.width, c.height);
        }
        xharness::sleep_for(1.5);
        xharness::send_key(window, XK_f);
        process.wait_for_output("fps\n", 5);
        const size_t start = process.out().size();
        const double cpu_start = xharness::cpu_seconds(process.pid());
        xharness::sleep_for(measured_s);
        const double cpu_used = xharness::cpu_seconds(process.pid()) - cpu_start;
        process.wait_for_output("never", 0.05);
        std::istringstream lines(process.out().substr(start));
        double sum = 0;
        int reports = 0;
        for (std::string line; std::getline(lines, line);)
            if (line.find(" fps") != std::string::npos) {
                sum += std::atof(line.c_str());
                ++reports;
            }
        fps = reports ? sum / reports : 0;
        cpu_ms = fps > 0 ? 1000 * cpu_used / (fps * measured_s) : 0;
        state.SetIterationTime(measured_s);
        process.signal(SIGTERM);
        process.wait(10);
    }
    state.counters["fps"] = fps;
    state.counters["cpu_ms_per_frame"] = cpu_ms;
}

BENCHMARK_CAPTURE(BM_Program, hosttest_own_window, Case{"hosttest", 0, 0, {}, false})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Program, texwarp_own_window, Case{"texwarp", 0, 0, {}, false})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Program, texwarp_own_window_no_shader, Case{"texwarp", 0, 0, {"--no-shader"}, false})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Program, texwarp_own_window_extension_hidden, Case{"texwarp", 0, 0, {}, true})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Program, hosttest_1920x1080, Case{"hosttest", 1920, 1080, {}, false})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Program, texwarp_1920x1080, Case{"texwarp", 1920, 1080, {}, false})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Program, texwarp_1920x1080_no_shader, Case{"texwarp", 1920, 1080, {"--no-shader"}, false})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Program, texwarp_1920x1080_map_1024, Case{"texwarp", 1920, 1080, {"--cells", "8"}, false})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Program, texwarp_1920x1080_map_1024_no_shader,
                  Case{"texwarp", 1920, 1080, {"--cells", "8", "--no-shader"}, false})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
