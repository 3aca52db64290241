// orbitrail's CPU costs: start-up (integration, thinning, satellites, the
// display list's normals) at the default and the largest curve, with the
// cutoff that keeps one point as the worst case; the quadratic reference
// search for comparison; and one frame's own work (camera, satellites).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "effects/orbitrail/camera.h"
#include "effects/orbitrail/curve.h"
#include "effects/orbitrail/flight.h"
#include "effects/orbitrail/satellites.h"
#include "effects/orbitrail/settings.h"
#include "tests/orbitrail/literal_thinning.h"

namespace {

// Everything effect_init does but the GL calls.
void start_up()
{
    camera_param = 0.0f;
    integrate_curve();
    simplify_curve();
    init_satellites();
    float sum = 0.0f;
    for (int i = 100; i < line_count - 20; ++i)
        sum += line_normal(i).x;
    benchmark::DoNotOptimize(sum);
}

// Args: point count, cutoff option value (hundredths).
void BM_StartUp(benchmark::State& state)
{
    reset_orbitrail_settings();
    point_count = static_cast<int>(state.range(0));
    simplify_cutoff = static_cast<float>(state.range(1) * 0.01);
    srandom(1);
    for (auto _ : state) {
        start_up();
        state.PauseTiming();
        state.counters["kept"] = line_count;
        free_curve();
        free_satellites();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUp)
    ->Args({100000, 20})
    ->Args({100000, 10000})
    ->Args({1000000, 20})
    ->Args({1000000, 10000})
    ->Unit(benchmark::kMillisecond);

// The thinning alone, fast search against the literal one. Args: point
// count, cutoff option value.
void BM_SimplifyFast(benchmark::State& state)
{
    reset_orbitrail_settings();
    point_count = static_cast<int>(state.range(0));
    simplify_cutoff = static_cast<float>(state.range(1) * 0.01);
    integrate_curve();
    for (auto _ : state)
        simplify_curve();
    state.counters["kept"] = line_count;
    free_curve();
}
BENCHMARK(BM_SimplifyFast)
    ->Args({20000, 20})
    ->Args({20000, 10000})
    ->Args({100000, 20})
    ->Args({100000, 1000})
    ->Args({1000000, 10000})
    ->Unit(benchmark::kMillisecond);

void BM_SimplifyLiteral(benchmark::State& state)
{
    reset_orbitrail_settings();
    point_count = static_cast<int>(state.range(0));
    const float cutoff = static_cast<float>(state.range(1) * 0.01);
    integrate_curve();
    for (auto _ : state)
        benchmark::DoNotOptimize(literal_kept_indices(curve_points, point_count, cutoff));
    free_curve();
}
BENCHMARK(BM_SimplifyLiteral)
    ->Args({20000, 20})
    ->Args({20000, 10000})
    ->Args({100000, 20})
    ->Unit(benchmark::kMillisecond);

// One frame of the effect's own CPU work at 100 frames a second with the
// default curve and 25 satellites. Arg: camera speed option value.
void BM_Frame(benchmark::State& state)
{
    reset_orbitrail_settings();
    reset_flight_state();
    camera_speed_factor = static_cast<float>(state.range(0) * 0.01);
    integrate_curve();
    simplify_curve();
    srandom(1);
    init_satellites();
    static SatelliteVertex strip[satellite_max_samples];
    long samples = 0;
    for (auto _ : state) {
        record_frame_time(0.01f);
        const CameraView view = place_camera();
        benchmark::DoNotOptimize(view.up.x);
        for (int i = 0; i < satellite_count; ++i) {
            const float v = satellite_advance(i, frame_time_avg);
            const int n = satellite_strip(satellite_pos[i], v, strip);
            benchmark::DoNotOptimize(strip[n - 1].x);
            samples += n;
            move_satellite(i, v);
        }
        advance_camera();
        step_field_of_view();
    }
    state.counters["samples_per_frame"] =
        benchmark::Counter(static_cast<double>(samples) / state.iterations());
    free_curve();
    free_satellites();
}
BENCHMARK(BM_Frame)->Arg(30)->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
