// Frame pacing: frame starts keep to a fixed grid of period frame_interval_us;
// frame times are the wall time between frame starts.
// The clock is injected so that the grid rule and clock steps are tested
// without waiting.
#pragma once

#include <cstdint>
#include <sys/time.h>

struct FrameClock {
    void (*read)(timeval* now);     // current wall-clock time
    void (*sleep_us)(long micros);  // may return early (a signal)
};

// gettimeofday and nanosleep.
extern const FrameClock system_frame_clock;

// A measured frame time outside [0, this] means the wall clock was stepped
// (or the process was stopped for long): the pacing resynchronises.
constexpr int64_t kClockStepUs = 5000000;

// (a − b) in microseconds, in 64 bits so that clock steps of days stay exact.
int64_t time_diff_us(const timeval& a, const timeval& b);

// Adds micros (≥ 0) to t, keeping tv_usec in [0, 1000000).
void add_us(timeval* t, int64_t micros);

// Ends one round of the loop. On entry *now is the start of the frame just
// drawn; the clock is read into *now, the loop sleeps while the next frame is
// early for the grid, then *reference advances by whole intervals so that it
// lies within one interval before *now. Returns the frame time in µs for the
// next effect_draw: the wall time since the previous frame start, so frame
// times add up to the time that passes. interval_us 0 means no limit: no
// sleep, reference = now.
int pace_frame(timeval* now, timeval* reference, int interval_us, const FrameClock& clock);

// Starts a new grid at the current time after the loop has drawn nothing for
// a while (the window was not seen): reads the clock into *now and *reference
// and returns the frame time for the next effect_draw, one nominal interval,
// so that the pause reaches no effect as one long frame.
int resume_pacing(timeval* now, timeval* reference, int interval_us, const FrameClock& clock);
