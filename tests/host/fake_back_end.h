// A fake back end for the shared frame loop (host/main_loop.cpp): an entry
// table whose wait and event calls play a script of answers, a clock that
// moves only when the script, a frame or a sleep moves it, and an effect that
// records what the loop asked of it. Every call lands in one transcript, so a
// test states the loop's decisions as the words it expects.
#pragma once

#include <string>
#include <vector>

#include "host/back_end.h"

// One answer of the fake: to wait_for_frame (W) or to handle_events (E).
struct Answer {
    bool is_wait;                        // answers wait_for_frame, else handle_events
    FrameWait wait = FrameWait::draw;    // what the wait came to
    const char* keys = "";               // typed
    int width = 0, height = 0;           // a new size when width is not 0
    bool end = false;                    // the window is over
    bool seen = true;
    int took_ms = 0;                     // clock time the call takes
    int draw_ms = 5;                     // (a wait that draws) clock time of the frame it starts
    bool signalled = false;              // a quit signal comes during the call

    Answer typed(const char* k) const { Answer a = *this; a.keys = k; return a; }
    Answer size(int w, int h) const { Answer a = *this; a.width = w; a.height = h; return a; }
    Answer ending() const { Answer a = *this; a.end = true; return a; }
    Answer unseen() const { Answer a = *this; a.seen = false; return a; }
    Answer took(int ms) const { Answer a = *this; a.took_ms = ms; return a; }
    Answer drawing(int ms) const { Answer a = *this; a.draw_ms = ms; return a; }
    Answer signal() const { Answer a = *this; a.signalled = true; return a; }
};

inline Answer W(FrameWait wait = FrameWait::draw) { Answer a{true}; a.wait = wait; return a; }
inline Answer E() { return Answer{false}; }

// Runs run_main_loop over the fake: the host settings reset, then the
// interval of frame_interval_us, a surface of 640 x 480, the clock at
// 1000 s. After the script's last answer the window ends. Returns the
// transcript: "start", "wait", "draw <frame time in ms>", "swap", "events",
// "clear", "reshape <w>x<h>", "sleep <ms>" (a pacing sleep), in order, one
// space apart; a call the script did not expect next adds "unexpected
// <call>" and ends the window.
std::string run_loop(const std::vector<Answer>& script, int frame_interval_us);
