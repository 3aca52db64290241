// CPU cost of texwarp's per-frame drawing work: the warp grid, the UV-map
// rasteriser next to the time of merely writing the same bytes, and the
// per-texel CPU lookup of the drawing path without fragment programs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "effects/texwarp/bilinear.h"
#include "effects/texwarp/cell_raster.h"
#include "effects/texwarp/options.h"
#include "effects/texwarp/warp_field.h"

namespace {

// A grid for a window of the given size at a mid-run clock value.
void set_up_grid(unsigned int cell_count, unsigned int resolution, int width, int height)
{
    reset_texwarp_settings();
    reset_warp_state();
    cells = cell_count;
    cellresolution = resolution;
    srandom(7);
    randomise_warp();
    anim_time = 123.0f;
    fit_grid_to_window(width, height);
    compute_warp_grid();
}

// A map of side size with blocks of 2 * resolution texels: 256 is the
// defaults in a 1024 x 768 window; 1024 a 1920 x 1080 root with --cells 8 and
// --cellresolution 4, 5 or 6 (16, 32 or 64 texels per cell).
void grid_for_map(int size, int resolution)
{
    if (size == 256)
        set_up_grid(16, unsigned(resolution), 1024, 768);
    else
        set_up_grid(256, unsigned(resolution), 1920, 1080);
}

// Map side and cell resolution of each case.
void map_cases(benchmark::internal::Benchmark* b)
{
    b->Args({256, 16})->Args({1024, 16})->Args({1024, 32})->Args({1024, 64});
}

// The floor: storing uv_size^2 texels without computing them.
void BM_WriteUvMapBytes(benchmark::State& state)
{
    grid_for_map(int(state.range(0)), int(state.range(1)));
    std::vector<UvTexel> map(size_t(uv_size) * uv_size);
    uint16_t n = 0;
    for (auto _ : state) {
        std::fill(map.begin(), map.end(), UvTexel{n, n});
        ++n;
        benchmark::DoNotOptimize(map.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(map.size()));
    state.SetBytesProcessed(state.iterations() * int64_t(map.size() * sizeof(UvTexel)));
}
BENCHMARK(BM_WriteUvMapBytes)->Args({256, 16})->Args({1024, 16});

void BM_RasteriseUvMap(benchmark::State& state)
{
    grid_for_map(int(state.range(0)), int(state.range(1)));
    std::vector<UvTexel> map(size_t(uv_size) * uv_size);
    for (auto _ : state) {
        rasterise_warp_grid(map.data());
        benchmark::DoNotOptimize(map.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(map.size()));
    state.SetBytesProcessed(state.iterations() * int64_t(map.size() * sizeof(UvTexel)));
}
BENCHMARK(BM_RasteriseUvMap)->Apply(map_cases);

// The grid at the default 16 cells and at the 64 cells of a 1920 x 1080 root
// with --cells 8; the clock moves so nothing is cached between frames.
void BM_ComputeWarpGrid(benchmark::State& state)
{
    if (state.range(0) == 16)
        set_up_grid(16, 16, 1024, 768);
    else
        set_up_grid(256, 16, 1920, 1080);
    for (auto _ : state) {
        anim_time += 0.0125f;
        compute_warp_grid();
        benchmark::DoNotOptimize(warp_grid);
        benchmark::ClobberMemory();
    }
    state.counters["entries"] = double((eff_cells + 2) * (eff_cells + 2));
}
BENCHMARK(BM_ComputeWarpGrid)->Arg(16)->Arg(64);

// Rasterise then look up, as a frame of the fixed-function path does; the
// lookup alone is this minus BM_RasteriseUvMap. The third argument is the
// image's side: 256, or 64 for a GL that holds no larger texture.
void BM_RasteriseAndLookUp(benchmark::State& state)
{
    grid_for_map(int(state.range(0)), int(state.range(1)));
    std::vector<UvTexel> map(size_t(uv_size) * uv_size);
    const unsigned int side = unsigned(state.range(2));
    std::vector<unsigned char> image(size_t(side) * side * 4);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<unsigned char>(i * 31 + i / 1024);
    for (auto _ : state) {
        rasterise_warp_grid(map.data());
        lookup_uv_map(map.data(), map.size(), LookupImage{image.data(), side, side});
        benchmark::DoNotOptimize(map.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(map.size()));
}
BENCHMARK(BM_RasteriseAndLookUp)->Args({256, 16, 256})->Args({1024, 16, 256})->Args({256, 16, 64});

}  // namespace
