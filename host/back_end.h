// The entry table of a window-system back end: the X back end (host/x11/) and
// the Wayland back end (host/wayland/) each fill one, and the shared host
// (main.cpp, main_loop.cpp) reaches the window system only through it. The
// table is chosen once at start-up (host/back_end_choice.h). Events go one
// way: a back end reports what its window system said (WindowEvents) and the
// shared loop decides what follows; no call of the table calls back into it.
#pragma once

#include "host/arguments.h"

// What start-up took from the command line and the environment, handed to
// the calls that need it.
struct StartUp {
    int argc;                 // the arguments as left after option parsing
    char** argv;
    char** all_arguments;     // the vector as main() received it, null-terminated (to start the program again)
    WindowId window_id;       // the value of -window-id; 0 when it was not given
    bool window_id_given;     // -window-id was there, usable or not: a daemon hands over a window
    const char* output;       // kOutputVariable's value: this process draws for that one output; null otherwise
};

// The variable with which a supervising process starts the program again for
// one output; its value names the output in the back end's own terms.
constexpr const char* kOutputVariable = "ZQSAVERS_WAYLAND_OUTPUT";

constexpr int kMaxEventKeys = 32;  // keys reported at once; more wait for the next report

// What the window system said since the back end was last asked.
struct WindowEvents {
    char keys[kMaxEventKeys];  // characters typed into the program's own window, in order
    int key_count;
    bool resized;              // width and height hold the drawable's newest size
    int width;                 // pixels
    int height;
    bool end;                  // the window is over: closed, destroyed, its output gone, an overlay touched
    bool seen;                 // the surface can be seen now
};

// What waiting for the next frame came to.
enum class FrameWait {
    draw,         // draw the next frame now
    after_pause,  // the surface was not asked for frames for a while and is again: a fresh start
    events,       // no frame yet: events (or a quit signal) came for the loop to decide on first
};

struct BackEnd {
    const char* name;  // "x11" or "wayland"

    // Reaches the window system. False when it cannot be reached: the X back
    // end has then printed its one line, the Wayland back end nothing.
    bool (*connect)();

    // Whether this start supervises rather than draws: it starts the program
    // again once per output, each with kOutputVariable set, and draws nothing
    // itself.
    bool (*supervises)(const StartUp& start);

    // Runs the supervisor until the saver is over; returns the exit status.
    // Called only when supervises() said so; null in a back end that never
    // does.
    int (*supervise)(const StartUp& start);

    // Creates or adopts the surface drawn into (X: an own window, the root or
    // a daemon's window; Wayland: an own window or one output's layer
    // surface), makes a GL context current on it and sets
    // host_state.width/height (pixels). Ends the process with one line on
    // failure.
    void (*open)(const StartUp& start);

    // After effect_init, before the first frame.
    void (*start)();

    // Clears the buffers ahead of effect_reshape. Reads no events.
    void (*clear)();

    // Before each frame: returns when the next frame may be drawn, after a
    // pause while nobody could see the surface, or when events came while it
    // waited; in each case *events (all zero on entry) holds what came.
    FrameWait (*wait_for_frame)(WindowEvents* events);

    // Shows the frame just drawn.
    void (*swap)();

    // Reads every pending event into *events (all zero on entry).
    void (*handle_events)(WindowEvents* events);

    // The loop is over: nothing more is drawn, only teardown is left.
    void (*stop)();

    // After effect_cleanup: releases the surface and the connection. Returns
    // the exit status of the program.
    int (*close)();
};

extern const BackEnd x11_back_end;
extern const BackEnd wayland_back_end;
