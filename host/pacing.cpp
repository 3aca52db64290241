// Frame pacing on a fixed grid, with recovery from wall-clock steps.
#include "host/pacing.h"

#include <ctime>

static void read_system_clock(timeval* now) { gettimeofday(now, nullptr); }

static void sleep_system_us(long micros)
{
    timespec ts{0, micros * 1000L};
    if (micros >= 1000000) {
        ts.tv_sec = micros / 1000000;
        ts.tv_nsec = (micros % 1000000) * 1000L;
    }
    nanosleep(&ts, nullptr);  // cut short by a signal: the caller measures again
}

const FrameClock system_frame_clock = {read_system_clock, sleep_system_us};

int64_t time_diff_us(const timeval& a, const timeval& b)
{
    return (static_cast<int64_t>(a.tv_sec) - b.tv_sec) * 1000000 + (a.tv_usec - b.tv_usec);
}

void add_us(timeval* t, int64_t micros)
{
    int64_t usec = t->tv_usec + micros;
    t->tv_sec += static_cast<time_t>(usec / 1000000);
    t->tv_usec = static_cast<suseconds_t>(usec % 1000000);
}

static bool clock_stepped(int64_t frame_us) { return frame_us < 0 || frame_us > kClockStepUs; }

int pace_frame(timeval* now, timeval* reference, int interval_us, const FrameClock& clock)
{
    // The frame time is measured from the previous frame's start, not from
    // the grid: a late round's time past its last grid point would otherwise
    // be counted in this frame and again in the next, and the animation
    // would run fast whenever frames miss the grid.
    const timeval previous_start = *now;
    clock.read(now);
    int64_t frame_us = time_diff_us(*now, previous_start);

    // A clock stepped back would otherwise wait until it caught up (an hour's
    // step freezes the saver for an hour); a step forward would hand the
    // effect a jump. Start a new grid at the new time instead.
    if (clock_stepped(frame_us)) {
        *reference = *now;
        return interval_us;
    }
    if (interval_us == 0) {
        *reference = *now;
        return static_cast<int>(frame_us);
    }
    // The grid only decides how long to sleep. The reference lies at or
    // before the previous start, so behind_us >= frame_us >= 0.
    int64_t behind_us = time_diff_us(*now, *reference);
    while (behind_us < interval_us) {
        clock.sleep_us(static_cast<long>(interval_us - behind_us));
        clock.read(now);
        frame_us = time_diff_us(*now, previous_start);
        if (clock_stepped(frame_us)) {
            *reference = *now;
            return interval_us;
        }
        behind_us = time_diff_us(*now, *reference);
    }
    // Whole grid points passed: at least one, and as many more as leave the
    // reference within one interval before now. A late frame skips grid points
    // instead of being followed by a burst of fast frames.
    int64_t steps = (behind_us - 1) / interval_us;
    add_us(reference, (steps < 1 ? 1 : steps) * interval_us);
    return static_cast<int>(frame_us);
}

int resume_pacing(timeval* now, timeval* reference, int interval_us, const FrameClock& clock)
{
    clock.read(now);
    *reference = *now;
    return interval_us;
}
