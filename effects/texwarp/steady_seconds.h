// The producer thread's clock for deadlines and pauses (the loader's pause
// after a missing decoder, a decode's wall-clock bound): seconds on the
// steady clock, which a step of the wall clock does not move.
#pragma once

#include <chrono>

inline double now_s()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
