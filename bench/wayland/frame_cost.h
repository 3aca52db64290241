// What the Wayland benchmarks measure alike: a program's CPU time per buffer
// swap (all threads of all its processes, the swaps counted by the preloaded
// swap counter), after a warm-up, and the median of rounds.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/harness/swap_count.h"
#include "tests/harness/wlharness.h"

namespace frame_cost {

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The swap counter's environment with extra entries.
inline std::map<std::string, std::string> with_swaps(const xharness::SwapCount& swaps,
                                                     std::map<std::string, std::string> env = {})
{
    for (const auto& [name, value] : swaps.env())
        env[name] = value;
    return env;
}

// CPU milliseconds per swap over shown_s after warm_s, and the swaps per
// second (*fps); 0 when the program drew nothing. The CPU time of other
// processes over the same span (a compositor) in *others_ms per swap, when
// given.
inline double per_frame(xharness::Process& process, const xharness::SwapCount& swaps, double warm_s,
                        double shown_s, double* fps, const std::vector<pid_t>& others = {},
                        double* others_ms = nullptr)
{
    xharness::sleep_for(warm_s);
    if (!process.running() || swaps.swaps() == 0)
        return 0;
    const std::vector<pid_t> tree = wlharness::process_tree(process.pid());
    const double cpu0 = wlharness::cpu_seconds(tree), others0 = wlharness::cpu_seconds(others);
    const uint64_t swaps0 = swaps.swaps();
    const double t0 = xharness::monotonic_s();
    xharness::sleep_for(shown_s);
    const double frames = double(swaps.swaps() - swaps0);
    *fps = frames / (xharness::monotonic_s() - t0);
    if (others_ms)
        *others_ms = frames > 0 ? 1000 * (wlharness::cpu_seconds(others) - others0) / frames : 0;
    return frames > 0 ? 1000 * (wlharness::cpu_seconds(tree) - cpu0) / frames : 0;
}

}  // namespace frame_cost
