// Costs of texwarp's image supply: texture generation against the plain
// texel-by-texel transcription (same bytes) at three sizes, the drawing
// thread's try of the hand-over, and the loader on a folder of photos.

#include <benchmark/benchmark.h>

#include <string>

#include "effects/texwarp/generator.h"
#include "effects/texwarp/loader.h"
#include "effects/texwarp/producer.h"
#include "effects/texwarp/producer_thread.h"
#include "generator_reference.h"
#include "loader_pictures.h"

static void seed(TextureProducer& p, unsigned int size)
{
    initstate_r(42, p.rng_array, sizeof p.rng_array, &p.rng_state);
    p.gen_width = p.gen_height = size;
}

static void BM_GenerateTexture(benchmark::State& state)
{
    TextureProducer p;
    seed(p, unsigned(state.range(0)));
    for (auto _ : state) {
        generate_texture(&p);
        benchmark::DoNotOptimize(p.next.pixels[0]);
    }
    state.counters["ns_per_texel"] = benchmark::Counter(
        double(state.iterations()) * double(state.range(0)) * double(state.range(0)),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GenerateTexture)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

static void BM_GenerateTexturePlain(benchmark::State& state)
{
    TextureProducer p;
    seed(p, unsigned(state.range(0)));
    for (auto _ : state) {
        reference_generate_texture(&p);
        benchmark::DoNotOptimize(p.next.pixels[0]);
    }
    state.counters["ns_per_texel"] = benchmark::Counter(
        double(state.iterations()) * double(state.range(0)) * double(state.range(0)),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GenerateTexturePlain)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

// A try while the thread waits with an image ready (rotates), and tries
// while it is busy producing (fail at once).
static void BM_TrySwap(benchmark::State& state)
{
    reset_texture_producer();
    texture_producer.gen_width = texture_producer.gen_height = 4096;
    producer_start("bench");
    for (auto _ : state)
        benchmark::DoNotOptimize(producer_try_swap());
    producer_stop();
    reset_texture_producer();
}
BENCHMARK(BM_TrySwap);

// Eight 12-megapixel photo-like JPEGs (4000 x 3000), scaled by the default
// rule to 2048 x 2048 (the default cap).
static void BM_LoadPhotos(benchmark::State& state)
{
    static std::string dir;
    if (dir.empty()) {
        dir = pictures::temp_dir();
        for (unsigned int i = 0; i < 8; i++)
            pictures::write_photo_jpeg(dir + "/photo" + std::to_string(i) + ".jpg", 4000, 3000, i);
    }
    TextureProducer p;
    p.image_dir = dir;
    for (auto _ : state) {
        p.next_ready = false;
        load_next_image(&p);
        if (!p.next_ready)
            state.SkipWithError("no picture loaded");
    }
    state.counters["pictures_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadPhotos)->Unit(benchmark::kMillisecond)->UseRealTime();
