// The frame loop, written once for every back end: draw, swap, optional
// frame-rate report, events, pacing. The back end reports what its window
// system said; what follows (a quit, the report switched, a reshape now or
// once the surface is seen) is decided here. While nobody can see the surface
// it draws nothing; the back end waits instead (host/back_end.h). Start at
// run_main_loop.
#include <cstdio>

#include "host/host.h"
#include "host/options.h"
#include "host/pacing.h"

// The frame-rate report: off until "f"; the first interval waits for the
// seconds field of the clock to change, then one line per change.
struct FpsReport {
    bool on = false;
    int frames = 0;  // -1: waiting for the first change of the seconds field
    timeval start{};
};

// ---- module state ----
static const BackEnd* loop_back_end = nullptr;  // the back end run_main_loop drives
static const FrameClock* loop_clock = nullptr;  // the clock it paces by
static FpsReport report;                        // the frame-rate report
static bool reshape_pending = false;            // the size changed while unseen: reshape when shown

static void count_frame(FpsReport* fps, const timeval& now)
{
    if (fps->frames != -1)
        ++fps->frames;
    // A clock stepped back would keep the seconds field below the start's
    // for the length of the step, silencing the report: start again now.
    if (time_diff_us(now, fps->start) < 0) {
        fps->start = now;
        if (fps->frames != -1)
            fps->frames = 0;
        return;
    }
    if (now.tv_sec > fps->start.tv_sec) {
        if (fps->frames != -1)
            std::printf("%.4f fps\n",
                        fps->frames / (static_cast<double>(time_diff_us(now, fps->start)) / 1000000));
        std::fflush(stdout);
        fps->start = now;
        fps->frames = 0;
    }
}

static void reshape()
{
    reshape_pending = false;
    loop_back_end->clear();
    effect_reshape(&host_state);
}

// A key typed into the program's own window: "f" switches the frame-rate
// report; q, Q, Escape and Ctrl-C give false (end the program).
static bool take_key(char key)
{
    if (key == 'f') {
        if (report.on) {
            report.on = false;
            return true;
        }
        report.frames = -1;
        report.on = true;
        loop_clock->read(&report.start);
    }
    return !(key == 'q' || key == 'Q' || key == 27 || key == 3);
}

// A new size is cleared and reshaped at once while the surface is seen and
// only when it is shown again otherwise (clearing may swap, and a hidden
// surface gets no frames).
static void take_size(int width, int height, bool seen)
{
    if (width == host_state.width && height == host_state.height)
        return;
    host_state.width = width;
    host_state.height = height;
    if (seen)
        reshape();
    else
        reshape_pending = true;
}

// What the back end reported; false when the program is to end. Keys first:
// a reshape is no use to a program that ends.
static bool take_events(const WindowEvents& events)
{
    for (int i = 0; i < events.key_count; ++i)
        if (!take_key(events.keys[i]))
            return false;
    if (events.end)
        return false;
    if (events.resized)
        take_size(events.width, events.height, events.seen);
    return true;
}

void run_main_loop(const BackEnd& back_end, const FrameClock& clock)
{
    loop_back_end = &back_end;
    loop_clock = &clock;
    reshape_pending = false;
    back_end.start();

    timeval now, reference;
    clock.read(&reference);
    now = reference;
    report = FpsReport{};
    report.start = now;
    int frame_us = 0;

    for (;;) {
        if (quit_requested)
            return;
        WindowEvents events{};
        FrameWait wait = back_end.wait_for_frame(&events);
        if (!take_events(events))
            return;
        switch (wait) {
        case FrameWait::events:
            continue;
        case FrameWait::after_pause:
            if (reshape_pending)
                reshape();
            // The time spent unseen is no frame time: one nominal interval,
            // as after a clock step. The report starts a fresh interval, as
            // when it is switched on, so that no line averages over the pause.
            frame_us = resume_pacing(&now, &reference, frame_interval_us, clock);
            report.frames = -1;
            report.start = now;
            continue;
        case FrameWait::draw:
            break;
        }
        effect_draw(&host_state, now.tv_sec + now.tv_usec / 1000000.0, frame_us / 1000000.0f);
        back_end.swap();
        if (report.on)
            count_frame(&report, now);
        events = WindowEvents{};
        back_end.handle_events(&events);
        if (!take_events(events))
            return;
        if (!events.seen)
            continue;  // no pacing sleep before the wait
        frame_us = pace_frame(&now, &reference, frame_interval_us, clock);
    }
}
