// The fake back end, its clock and the recording effect (fake_back_end.h).
#include "tests/host/fake_back_end.h"

#include <cstdio>
#include <cstring>

#include "host/host.h"
#include "host/options.h"
#include "host/pacing.h"

HostState host_state;
const char* const effect_name = "fake";

// ---- module state ----
static const std::vector<Answer>* script = nullptr;  // what the fake answers, in turn
static size_t next_answer = 0;                       // index into *script
static std::string transcript;                       // the calls so far
static int64_t clock_us = 0;                         // the fake clock, µs since the epoch
// Set by each answered wait and spent by effect_draw, so a frame's cost comes from the wait that
// started it.
static int frame_draw_ms = 0;                        // clock time of the frame being started

static void note(const std::string& word)
{
    if (!transcript.empty())
        transcript += ' ';
    transcript += word;
}

static std::string milliseconds(double ms)
{
    // %g keeps six significant digits and drops trailing zeros: 15000 µs reads "15", and a float
    // frame time of 0.02 s reads "20" despite its rounding error.
    char text[32];
    std::snprintf(text, sizeof text, "%g", ms);
    return text;
}

// ---- clock ----
static void read_clock(timeval* now)
{
    now->tv_sec = static_cast<time_t>(clock_us / 1000000);
    now->tv_usec = static_cast<suseconds_t>(clock_us % 1000000);
}

static void sleep_clock(long micros)
{
    note("sleep " + milliseconds(micros / 1000.0));
    clock_us += micros;
}

static const FrameClock fake_clock = {read_clock, sleep_clock};

// ---- effect ----
void effect_handle_opts(int, char**) {}
void effect_init(HostState*) {}
void effect_cleanup(HostState*) {}

void effect_reshape(HostState* hs)
{
    note("reshape " + std::to_string(hs->width) + "x" + std::to_string(hs->height));
}

void effect_draw(HostState*, double, float frame_time)
{
    note("draw " + milliseconds(frame_time * 1000.0));
    // Drawing costs clock time: a 5 ms frame in a 20 ms interval leaves the loop 15 ms to sleep.
    clock_us += frame_draw_ms * 1000;
}

// ---- back end ----
// The next answer when it answers this call; null (and the window ended)
// when the script is over or expected the other call.
static const Answer* take_answer(bool is_wait, WindowEvents* events)
{
    if (next_answer < script->size() && (*script)[next_answer].is_wait == is_wait)
        return &(*script)[next_answer++];
    // Noted only while answers remain. Running past the last one is the normal end of a script and
    // adds no word.
    if (next_answer < script->size())
        note(is_wait ? "unexpected wait" : "unexpected events");
    // After a mismatch the remaining answers are dropped, so later calls cannot fall back into
    // step with the script.
    next_answer = script->size();
    events->end = true;
    return nullptr;
}

static void report(const Answer& answer, WindowEvents* events)
{
    events->key_count = static_cast<int>(std::strlen(answer.keys));
    // Copied without the closing zero; key_count carries the length, so a script's keys must fit
    // the array.
    std::memcpy(events->keys, answer.keys, events->key_count);
    // Width 0 means no new size. A resize to the current size is still reported, which leaves it
    // to the loop to ignore it.
    events->resized = answer.width != 0;
    events->width = answer.width;
    events->height = answer.height;
    events->end = answer.end;
    events->seen = answer.seen;
    // The clock moves before the call returns, so a wait that took 3000 ms appears to the loop as
    // a 3 s gap.
    clock_us += answer.took_ms * 1000;
    if (answer.signalled)
        quit_requested = 1;
}

static FrameWait fake_wait_for_frame(WindowEvents* events)
{
    note("wait");
    const Answer* answer = take_answer(true, events);
    // The window has been marked as ended, and returning events rather than draw starts no further
    // frame.
    if (!answer)
        return FrameWait::events;
    report(*answer, events);
    frame_draw_ms = answer->draw_ms;
    return answer->wait;
}

static void fake_handle_events(WindowEvents* events)
{
    note("events");
    if (const Answer* answer = take_answer(false, events))
        report(*answer, events);
}

static bool fake_connect() { return true; }
static bool fake_supervises(const StartUp&) { return false; }
static void fake_open(const StartUp&) {}
static void fake_start() { note("start"); }
static void fake_clear() { note("clear"); }
static void fake_swap() { note("swap"); }
static void fake_stop() {}
static int fake_close() { return 0; }

// Filled by position, so the order must follow the fields of BackEnd.
static const BackEnd fake_back_end = {
    "fake",     fake_connect, fake_supervises,     nullptr,
    fake_open,  fake_start,   fake_clear,          fake_wait_for_frame,
    fake_swap,  fake_handle_events, fake_stop,     fake_close,
};

std::string run_loop(const std::vector<Answer>& answers, int frame_interval)
{
    // The reset comes before the interval is set, or it could undo it. The state in this module
    // outlives a run, so the script, index, transcript and clock are set afresh before the loop
    // starts.
    reset_host_settings();
    frame_interval_us = frame_interval;
    host_state = HostState{"fake", 640, 480};
    script = &answers;
    next_answer = 0;
    transcript.clear();
    // Starting on a whole second makes changes of the seconds field predictable: at 2 fps, every
    // second frame lands on one.
    clock_us = 1000 * int64_t{1000000};
    run_main_loop(fake_back_end, fake_clock);
    return transcript;
}
