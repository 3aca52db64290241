// Colour conversions over one texture row of 1024 texels, the shape of the
// texwarp generator's inner loop. Hues either ramp along the row (branches
// predictable, as in a smooth texture) or are random (worst case). The
// *_call variants go through an out-of-line copy to show what inlining
// hsv_to_rgb and hsv_tween into the texel loop is worth.
#include "util/colour/colour.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// A power of two, so the ramp's i / 1024 is exact in a float. The triple buffers hold 3 * kRow
// floats, laid out as three consecutive values per texel.
constexpr int kRow = 1024;

// Passed through Arg() and read back as state.range(0). make_hues tests only for kRamp, so another
// value would give the random row.
enum HueOrder { kRamp = 0, kRandom = 1 };

// Both orders stay in [0, 1), so the tween benchmarks can use the same values as blend fractions.
std::vector<float> make_hues(int order)
{
    std::vector<float> h(kRow);
    // The fixed start gives each benchmark and each run the same random row, which keeps their
    // times comparable.
    unsigned seed = 12345;
    for (int i = 0; i < kRow; i++) {
        if (order == kRamp) {
            h[i] = float(i) / kRow;
        } else {
            // Relies on unsigned arithmetic wrapping round; a signed seed would overflow, which is
            // undefined.
            seed = seed * 1103515245u + 12345u;
            // Skips the low eight bits, which repeat after short periods in such a generator. The
            // first step gives seed 3554416254, then 56342 after shift and mask, so h[0] is about
            // 0.860; the largest result is 65535 / 65536, still below 1.
            h[i] = float((seed >> 8) & 0xffff) / 65536.0f;
        }
    }
    return h;
}

// noinline keeps a real call in the texel loop, though hsv_to_rgb may itself be inlined into this
// body.
__attribute__((noinline)) void hsv_to_rgb_call(float h, float s, float v, float& r, float& g,
                                               float& b)
{
    hsv_to_rgb(h, s, v, r, g, b);
}

__attribute__((noinline)) void hsv_tween_call(float ha, float sa, float va, float hb, float sb,
                                              float vb, float t, int backwards, float& h,
                                              float& s, float& v)
{
    hsv_tween(ha, sa, va, hb, sb, vb, t, backwards, h, s, v);
}

// Inline is a compile-time constant, so the test inside the loop costs nothing per texel and the
// two instantiations differ only in the call.
template <bool Inline>
void BM_hsv_to_rgb(benchmark::State& state)
{
    const std::vector<float> hues = make_hues(int(state.range(0)));
    std::vector<float> rgb(3 * kRow);
    for (auto _ : state) {
        for (int i = 0; i < kRow; i++) {
            float* o = &rgb[3 * i];
            if (Inline)
                hsv_to_rgb(hues[i], 0.8f, 0.9f, o[0], o[1], o[2]);
            else
                hsv_to_rgb_call(hues[i], 0.8f, 0.9f, o[0], o[1], o[2]);
        }
        // Nothing reads rgb afterwards. Letting the pointer escape and then clobbering memory
        // makes the stores count as used; otherwise the compiler could drop the loop.
        benchmark::DoNotOptimize(rgb.data());
        benchmark::ClobberMemory();
    }
    // Items are texels, so the rate is per texel while the reported time is per row.
    state.SetItemsProcessed(state.iterations() * kRow);
}

void BM_rgb_to_hsv(benchmark::State& state)
{
    const std::vector<float> hues = make_hues(int(state.range(0)));
    std::vector<float> rgb(3 * kRow), hsv(3 * kRow);
    // The input colours are made before the timed loop, so only the way back to HSV is measured.
    for (int i = 0; i < kRow; i++)
        hsv_to_rgb(hues[i], 0.8f, 0.9f, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    for (auto _ : state) {
        for (int i = 0; i < kRow; i++) {
            const float* c = &rgb[3 * i];
            rgb_to_hsv(c[0], c[1], c[2], hsv[3 * i], hsv[3 * i + 1], hsv[3 * i + 2]);
        }
        benchmark::DoNotOptimize(hsv.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRow);
}

// The blend fraction runs along the row; the direction alternates per texel.
template <bool Inline>
void BM_hsv_tween(benchmark::State& state)
{
    // These are blend fractions here, not hues: the end colours are constant, and only the
    // fraction and the parity of i vary.
    const std::vector<float> ts = make_hues(int(state.range(0)));
    std::vector<float> hsv(3 * kRow);
    for (auto _ : state) {
        for (int i = 0; i < kRow; i++) {
            float* o = &hsv[3 * i];
            if (Inline)
                hsv_tween(0.9f, 0.5f, 1.0f, 0.2f, 1.0f, 0.6f, ts[i], i & 1, o[0], o[1], o[2]);
            else
                hsv_tween_call(0.9f, 0.5f, 1.0f, 0.2f, 1.0f, 0.6f, ts[i], i & 1, o[0], o[1], o[2]);
        }
        benchmark::DoNotOptimize(hsv.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRow);
}

// hsv_tween then hsv_to_rgb per texel, as a generator colours a gradient.
template <bool Inline>
void BM_hsv_tween_to_rgb(benchmark::State& state)
{
    const std::vector<float> ts = make_hues(int(state.range(0)));
    std::vector<float> rgb(3 * kRow);
    for (auto _ : state) {
        for (int i = 0; i < kRow; i++) {
            // With both functions inlined these can stay in registers; the out-of-line variant
            // takes them by reference, so they must pass through memory.
            float h, s, v;
            float* o = &rgb[3 * i];
            if (Inline) {
                hsv_tween(0.9f, 0.5f, 1.0f, 0.2f, 1.0f, 0.6f, ts[i], i & 1, h, s, v);
                hsv_to_rgb(h, s, v, o[0], o[1], o[2]);
            } else {
                hsv_tween_call(0.9f, 0.5f, 1.0f, 0.2f, 1.0f, 0.6f, ts[i], i & 1, h, s, v);
                hsv_to_rgb_call(h, s, v, o[0], o[1], o[2]);
            }
        }
        benchmark::DoNotOptimize(rgb.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRow);
}

void BM_rgb_tween(benchmark::State& state)
{
    const std::vector<float> ts = make_hues(int(state.range(0)));
    std::vector<float> rgb(3 * kRow);
    for (auto _ : state) {
        for (int i = 0; i < kRow; i++) {
            float* o = &rgb[3 * i];
            rgb_tween(1.0f, 0.2f, 0.1f, 0.1f, 0.3f, 0.9f, ts[i], i & 1, o[0], o[1], o[2]);
        }
        benchmark::DoNotOptimize(rgb.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRow);
}

}  // namespace

// Arg 0: values ramp along the row; Arg 1: random values.
BENCHMARK(BM_hsv_to_rgb<true>)->Arg(kRamp)->Arg(kRandom);
// Compare with the <true> line at the same Arg: the difference is the cost of the call.
BENCHMARK(BM_hsv_to_rgb<false>)->Arg(kRamp)->Arg(kRandom);
BENCHMARK(BM_rgb_to_hsv)->Arg(kRamp)->Arg(kRandom);
BENCHMARK(BM_hsv_tween<true>)->Arg(kRamp)->Arg(kRandom);
BENCHMARK(BM_hsv_tween<false>)->Arg(kRamp)->Arg(kRandom);
BENCHMARK(BM_hsv_tween_to_rgb<true>)->Arg(kRamp)->Arg(kRandom);
BENCHMARK(BM_hsv_tween_to_rgb<false>)->Arg(kRamp)->Arg(kRandom);
BENCHMARK(BM_rgb_tween)->Arg(kRamp)->Arg(kRandom);
