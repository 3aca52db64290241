// orbitrail's frame drawn both ways from the same fixed views, in this
// process on the harness's private X server at 1920 x 1080: the whole strip
// from display list 1 against the runs in view from the buffer object. Each
// iteration draws every view both ways in turn (interleaved, so a change in
// the machine's load reaches both alike), each frame finished with glFinish.
// Counters per frame: process CPU (all threads: the driver's rasteriser
// threads too) and the main thread's CPU, in milliseconds.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>
#include <time.h>

#include <cstdlib>

#include "host/effect.h"
#include "host/options.h"
#include "tests/harness/gl_window.h"
#include "tests/orbitrail/frame_views.h"

namespace {

double cpu_ms(clockid_t clock)
{
    timespec t;
    clock_gettime(clock, &t);
    return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

// Args: curve line width, satellite line width.
void BM_DrawFrame(benchmark::State& state)
{
    xharness::GlWindow window;
    if (!window.open(1920, 1080)) {
        state.SkipWithError("no GL window");
        return;
    }
    gl_loader_ready = true;
    reset_orbitrail_settings();
    reset_flight_state();
    curve_line_width = static_cast<int>(state.range(0));
    satellite_line_width = static_cast<int>(state.range(1));
    srandom(7);
    HostState hs{};
    hs.program_name = "orbitrail";
    hs.width = window.width();
    hs.height = window.height();
    effect_init(&hs);
    if (!curve_in_runs) {
        state.SkipWithError("no buffer objects");
        return;
    }
    compile_curve_list();

    double total[2] = {0, 0}, main_thread[2] = {0, 0};  // [0]: whole strip, [1]: runs
    long frames = 0;
    for (auto _ : state) {
        for (const FrameView& v : frame_views) {
            const CameraView view = enter_view(v);
            for (int way = 0; way < 2; ++way) {
                curve_in_runs = way == 1;
                const double p0 = cpu_ms(CLOCK_PROCESS_CPUTIME_ID), t0 = cpu_ms(CLOCK_THREAD_CPUTIME_ID);
                draw_frame(view);
                glFinish();
                total[way] += cpu_ms(CLOCK_PROCESS_CPUTIME_ID) - p0;
                main_thread[way] += cpu_ms(CLOCK_THREAD_CPUTIME_ID) - t0;
            }
            ++frames;
        }
    }
    state.counters["whole_cpu_ms"] = total[0] / frames;
    state.counters["runs_cpu_ms"] = total[1] / frames;
    state.counters["whole_main_ms"] = main_thread[0] / frames;
    state.counters["runs_main_ms"] = main_thread[1] / frames;
    effect_cleanup(&hs);
}
BENCHMARK(BM_DrawFrame)->Args({2, 16})->Args({100, 100})->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
