// How well the frame times handed to effects add up to the wall time:
// pace_frame on an injected clock, frames of a fixed cost and sleeps that
// overshoot by a fixed amount, 1000 frames per iteration. The counter
// frame_times/wall is the sum of the frame times ÷ the time that passed
// (1 means the animation runs at wall-clock speed).
#include <benchmark/benchmark.h>

#include "host/pacing.h"

namespace {

int64_t clock_us = 0;      // the injected wall clock
int64_t overshoot_us = 0;  // added to every sleep

void read_clock(timeval* now)
{
    now->tv_sec = static_cast<time_t>(clock_us / 1000000);
    now->tv_usec = static_cast<suseconds_t>(clock_us % 1000000);
}

void sleep_clock(long micros) { clock_us += micros + overshoot_us; }

const FrameClock injected_clock = {read_clock, sleep_clock};

constexpr int kFrames = 1000;

// Args: interval µs, frame cost µs, sleep overshoot µs.
void BM_FrameTimesOverWall(benchmark::State& state)
{
    const int interval_us = static_cast<int>(state.range(0));
    const int64_t cost_us = state.range(1);
    overshoot_us = state.range(2);
    double ratio = 0;
    for (auto _ : state) {
        clock_us = 1700000000LL * 1000000;
        timeval now, reference;
        read_clock(&reference);
        now = reference;
        const int64_t start_us = clock_us;
        int64_t handed_us = 0;  // the first frame's 0 included
        int frame_us = 0;
        for (int i = 0; i < kFrames; ++i) {
            handed_us += frame_us;
            clock_us += cost_us;  // the frame draws
            frame_us = pace_frame(&now, &reference, interval_us, injected_clock);
        }
        benchmark::DoNotOptimize(frame_us);
        // Wall time from the first frame's start to the last one's.
        ratio = static_cast<double>(handed_us + frame_us) / static_cast<double>(clock_us - start_us);
    }
    state.counters["frame_times/wall"] = ratio;
}

BENCHMARK(BM_FrameTimesOverWall)
    ->ArgNames({"interval_us", "cost_us", "overshoot_us"})
    ->Args({10000, 3000, 0})
    ->Args({10000, 3000, 100})
    ->Args({10000, 3000, 1000})
    ->Args({10000, 15000, 0})
    ->Args({10000, 25000, 0})
    ->Args({16667, 20000, 0});

}  // namespace
