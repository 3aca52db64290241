// The seam between the screen-saver host and an effect. Every program is the
// host's main() plus one effect that defines the six entry points below; the
// host calls nothing else of the effect, and the effect reaches the host only
// through HostState and the settings in host/options.h.
#pragma once

// One per process, filled by the host and alive until the process ends. The
// window system's own handles stay inside its back end (host/x11/,
// host/wayland/): effects draw with GL only.
struct HostState {
    const char* program_name;  // argv[0]; prefix of every error message
    int width;                 // current drawable width in pixels
    int height;                // current drawable height in pixels
};

// Title and icon name of a window the host creates. Non-empty.
extern const char* const effect_name;

// Called once, first thing, after "-window-id <id>" has been taken out of the
// vector; before signals are installed and before the display or compositor
// is reached, so it must not touch the window system or GL. Parses the whole
// vector with getopt_long, its table holding COMMON_LONG_OPTIONS, and passes
// every result that is not one of its own to handle_common_option()
// (host/options.h). May end the process (usage text).
void effect_handle_opts(int argc, char** argv);

// Called once before the first frame: the window (or surface) exists and its
// showing has been requested, the GL context is current on this (the main)
// thread, gl_loader_ready is known, width and height hold the initial size in
// pixels. The host does not call effect_reshape() before the first frame, so
// this sets up its own viewport and projection.
void effect_init(HostState* hs);

// Called each time the main loop sees the window's size change, in every
// placement; a change while the window cannot be seen is passed on (once)
// when it is shown again. width and height already hold the new size; the
// buffers have just been cleared.
void effect_reshape(HostState* hs);

// Called once per frame: render one complete frame into the back buffer; the
// host swaps right after. now is wall-clock seconds since the Unix epoch with
// microsecond resolution; frame_time is seconds since the previous frame start
// (0 on the first frame); frame starts keep to the --maxfps grid. Not called
// while the window cannot be seen; the first frame after such a pause (or
// after a step of the wall clock) gets one nominal interval as its frame time.
void effect_draw(HostState* hs, double now, float frame_time);

// Called once after the main loop has ended for any reason, with the context
// still current: end the effect's threads and free the memory it allocated.
// GL objects (textures, programs, display lists) are not deleted one by one:
// they go with the context, which the back end releases when it closes the
// connection right after. Not called after an error exit or the usage text.
void effect_cleanup(HostState* hs);
