// The entry table of a window-system back end: the X back end (host/x11/) and
// the Wayland back end (host/wayland/) each fill one, and the shared host
// (main.cpp, main_loop.cpp) reaches the window system only through it. The
// table is chosen once at start-up (host/back_end_choice.h).
#pragma once

// What waiting for the next frame came to.
enum class FrameWait {
    draw,         // draw the next frame now
    after_pause,  // the surface was not asked for frames for a while and is again: a fresh start
    end,          // the program is to end (a quit event, the surface gone)
};

struct BackEnd {
    const char* name;  // "x11" or "wayland"

    // Reaches the window system. False when it cannot be reached: the X back
    // end has then printed its one line, the Wayland back end nothing.
    bool (*connect)();

    // Creates or adopts the surface drawn into, makes a GL context current on
    // it and sets host_state.width/height (pixels). argc/argv as left after
    // option parsing. Ends the process with one line on failure.
    void (*open)(int argc, char** argv);

    // After effect_init, before the first frame.
    void (*start)();

    // Clears the buffers ahead of effect_reshape.
    void (*clear)();

    // Before each frame: returns when the next frame may be drawn, after a
    // pause while nobody could see the surface, or when the program is to end.
    FrameWait (*wait_for_frame)();

    // Shows the frame just drawn.
    void (*swap)();

    // Handles every pending event, reporting keys and sizes through
    // loop_key() and loop_resize() (host/host.h). False when the program is
    // to end.
    bool (*handle_events)();

    // Whether the surface can be seen now; while it cannot, the loop neither
    // reshapes (it does so once it can) nor sleeps before waiting.
    bool (*seen)();

    // The loop is over: nothing more is drawn, only teardown is left.
    void (*stop)();

    // After effect_cleanup: releases the surface and the connection. Returns
    // the exit status of the program.
    int (*close)();
};

extern const BackEnd x11_back_end;
extern const BackEnd wayland_back_end;

// True in a drawing process that the Wayland back end started for one
// output: it parses the options its starter has parsed already.
bool started_for_an_output();
