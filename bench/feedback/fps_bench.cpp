// Whole-program frame rate under a private Xvfb: feedback in its own window
// (640 x 360 on the 1920 x 1080 server) with no frame limit, next to the
// host's test effect (clear and swap only) at the same size as the floor.
// Each run switches on the frame-rate report with "f" and takes the median
// of the "%.4f fps" lines; counter "fps".
#include <benchmark/benchmark.h>

#include <X11/keysym.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/xharness.h"

static void BM_program_fps(benchmark::State& state, std::vector<std::string> argv)
{
    setenv("SAVERS_BIN_DIR", SAVERS_BIN_DIR_DEFAULT, 0);
    std::string name = argv[0];
    argv[0] = xharness::program_path(name);
    argv.push_back("--maxfps");
    argv.push_back("0");
    xharness::display();
    for (auto _ : state) {
        xharness::Process p(argv);
        Window w = xharness::find_window(name, 20);
        if (!w) {
            state.SkipWithError("no window");
            break;
        }
        xharness::sleep_for(1.0);  // past start-up
        xharness::send_key(w, XK_f);
        p.wait_for_output("\x01", 8.0);  // collect the report for 8 s
        p.signal(SIGTERM);
        p.wait(20);
        std::vector<double> rates;
        std::istringstream lines(p.out());
        for (std::string line; std::getline(lines, line);) {
            double fps;
            if (std::sscanf(line.c_str(), "%lf fps", &fps) == 1)
                rates.push_back(fps);
        }
        if (rates.empty()) {
            state.SkipWithError("no frame-rate report");
            break;
        }
        std::sort(rates.begin(), rates.end());
        state.counters["fps"] = rates[rates.size() / 2];
        state.counters["reports"] = static_cast<double>(rates.size());
    }
}
BENCHMARK_CAPTURE(BM_program_fps, hosttest_floor, std::vector<std::string>{"hosttest"})
    ->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_program_fps, feedback_default, std::vector<std::string>{"feedback"})
    ->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_program_fps, feedback_64_cells, std::vector<std::string>{"feedback", "-c", "6"})
    ->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_program_fps, feedback_64_cells_grid, std::vector<std::string>{"feedback", "-c", "6", "-i"})
    ->Iterations(1)->Unit(benchmark::kSecond);
