// Counting a program's buffer swaps (frames, and the clearing swaps after a
// resize) through the preloaded swap counter (swap_counter.c): give the
// program env() and read swaps() and last_swap_s() while it runs.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace xharness {

class SwapCount {
public:
    SwapCount();   // a fresh counter file, zero swaps
    ~SwapCount();  // removes it
    SwapCount(const SwapCount&) = delete;
    SwapCount& operator=(const SwapCount&) = delete;

    // LD_PRELOAD (with the sanitizer builds' module keeper) and SWAP_COUNT_FILE.
    std::map<std::string, std::string> env() const;
    uint64_t swaps() const;
    // CLOCK_MONOTONIC seconds when the last swap returned; 0 before the first.
    double last_swap_s() const;

private:
    std::string path_;
};

// CLOCK_MONOTONIC now, in seconds, to compare with last_swap_s().
double monotonic_s();

}  // namespace xharness
