// Per-frame CPU of feedback's pure work: the spring step for the default and
// the largest grid, and the seed image filled once at start-up.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "effects/feedback/picture.h"
#include "effects/feedback/settings.h"
#include "effects/feedback/springs.h"

// Arg: grid side in cells (8 is the default, 64 the largest).
static void BM_step_springs(benchmark::State& state)
{
    grid_cols = grid_rows = static_cast<int>(state.range(0));
    srandom(1);
    create_grid();
    for (auto _ : state) {
        step_springs(0.01f);  // a frame at the default 100 fps
        benchmark::DoNotOptimize(displacement[0]);
    }
    release_grid();
    state.SetItemsProcessed(state.iterations() * grid_cols * grid_rows);  // nodes
    reset_feedback_settings();
}
BENCHMARK(BM_step_springs)->Arg(8)->Arg(64);

// Arg: texture side in texels; range(1) = grey mode.
static void BM_fill_seed_image(benchmark::State& state)
{
    int side = static_cast<int>(state.range(0));
    grey_mode = state.range(1) != 0;
    std::vector<unsigned char> image(static_cast<size_t>(side) * side * 3);
    for (auto _ : state) {
        fill_seed_image(image.data(), side);
        benchmark::DoNotOptimize(image.data());
    }
    state.SetItemsProcessed(state.iterations() * side * side);  // texels
    reset_feedback_settings();
}
BENCHMARK(BM_fill_seed_image)->Args({256, 0})->Args({256, 1})->Args({1024, 1});
