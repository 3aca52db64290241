// Costs of texwarp's image supply: texture generation against the plain
// texel-by-texel transcription (same bytes) at three sizes, the drawing
// thread's try of the hand-over, the loader on a folder of photos, and the
// decode of a large JPEG through a decoder process of its own (as texwarp
// does it) against the same decode in this process (the decoder's entry
// point, as texwarp did it before it had a decoder).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "effects/texwarp/decoder/decode.h"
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
    generate_texture(&p);  // steady state: the slot's array exists and is paged in
    for (auto _ : state) {
        generate_texture(&p);
        benchmark::DoNotOptimize(p.next.pixels[0]);
    }
    state.counters["ns_per_texel"] = benchmark::Counter(
        double(state.iterations()) * double(state.range(0)) * double(state.range(0)),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// On a shared machine the least of several repetitions is the steadiest figure.
static double least(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

BENCHMARK(BM_GenerateTexture)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", least);

static void BM_GenerateTexturePlain(benchmark::State& state)
{
    TextureProducer p;
    seed(p, unsigned(state.range(0)));
    reference_generate_texture(&p);
    for (auto _ : state) {
        reference_generate_texture(&p);
        benchmark::DoNotOptimize(p.next.pixels[0]);
    }
    state.counters["ns_per_texel"] = benchmark::Counter(
        double(state.iterations()) * double(state.range(0)) * double(state.range(0)),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GenerateTexturePlain)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", least);

// A try while the thread is busy with a large texture: the lock is taken,
// so the try fails at once.
static void BM_TrySwapWhileProducing(benchmark::State& state)
{
    reset_texture_producer();
    texture_producer.gen_width = texture_producer.gen_height = 4096;
    producer_start("bench");
    for (auto _ : state)
        benchmark::DoNotOptimize(producer_try_swap());
    producer_stop();
    reset_texture_producer();
}
BENCHMARK(BM_TrySwapWhileProducing);

// A try that finds an image ready and rotates (only successful tries are
// timed; the producer makes 16 x 16 textures in between).
static void BM_TrySwapRotating(benchmark::State& state)
{
    reset_texture_producer();
    texture_producer.gen_width = texture_producer.gen_height = 16;
    producer_start("bench");
    for (auto _ : state) {
        for (;;) {
            auto start = std::chrono::steady_clock::now();
            bool rotated = producer_try_swap();
            auto took = std::chrono::steady_clock::now() - start;
            if (rotated) {
                state.SetIterationTime(std::chrono::duration<double>(took).count());
                break;
            }
        }
    }
    producer_stop();
    reset_texture_producer();
}
BENCHMARK(BM_TrySwapRotating)->UseManualTime();

// One picture of dir loaded per iteration, the next in turn.
static void load_each_iteration(benchmark::State& state, const std::string& dir)
{
    TextureProducer p;
    p.image_dir = dir;
    for (auto _ : state) {
        p.next_ready = false;
        load_next_image(&p);
        if (!p.next_ready)
            state.SkipWithError("no picture loaded");
    }
}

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
    load_each_iteration(state, dir);
    state.counters["pictures_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadPhotos)->Unit(benchmark::kMillisecond)->UseRealTime();

// One 48-megapixel photo (8000 x 6000 baseline JPEG), decoded by the JPEG
// decoder at 3/8 and scaled to 2048 x 2048; and the largest progressive
// JPEG allowed (4096 x 3072), which is read whole. Its folder, made once.
static const std::string& large_jpeg_dir(bool progressive)
{
    static std::string dirs[2];
    std::string& dir = dirs[progressive];
    if (dir.empty()) {
        dir = pictures::temp_dir();
        if (progressive)
            pictures::write_large_jpeg(dir + "/photo.jpg", 4096, 3072, true);
        else
            pictures::write_large_jpeg(dir + "/photo.jpg", 8000, 6000, false);
    }
    return dir;
}

// Through a decoder process per picture, into the next slot.
static void BM_LoadLargeJpeg(benchmark::State& state)
{
    load_each_iteration(state, large_jpeg_dir(state.range(0) != 0));
}
BENCHMARK(BM_LoadLargeJpeg)->ArgName("progressive")->Arg(0)->Arg(1)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", least);

// The same decode in this process: the library started once, no process,
// no pipe.
static void BM_DecodeLargeJpegInProcess(benchmark::State& state)
{
    const std::string path = large_jpeg_dir(state.range(0) != 0) + "/photo.jpg";
    static const bool started = start_image_library("JPEG");
    if (!started)
        state.SkipWithError("the image library did not start");
    for (auto _ : state) {
        DecodedPicture out;
        decode_picture(open(path.c_str(), O_RDONLY), DecodeRequest{"JPEG", -2, -2, 2048}, &out);
        if (out.head.kind != uint32_t(ResultKind::picture))
            state.SkipWithError("no picture decoded");
        release_decoded(&out);
    }
}
BENCHMARK(BM_DecodeLargeJpegInProcess)->ArgName("progressive")->Arg(0)->Arg(1)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", least);

// A decoder started, confined and ended for a picture of 8 x 8: what a
// decoder of its own costs each picture, beyond the decode.
static void BM_LoadTinyPicture(benchmark::State& state)
{
    static std::string dir;
    if (dir.empty()) {
        dir = pictures::temp_dir();
        pictures::copy_standard("a.png", dir, "a.png");
    }
    load_each_iteration(state, dir);
}
BENCHMARK(BM_LoadTinyPicture)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->ComputeStatistics("min", least);
