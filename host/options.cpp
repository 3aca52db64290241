// Host settings and the bounded integer parser behind every option handler.
#include "host/options.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <getopt.h>

// ---- host settings ----
// Each initial value is written once, in this table: the settings start from
// it and reset_host_settings() goes back to it.
static constexpr struct {
    bool root_mode = false;
    bool overlay_mode = false;
    const char* lock_command = nullptr;
    int frame_interval_us = 10000;  // 100 fps
    int vsync_interval = 1;
    int dpms_setting = 1;
    bool gl_loader_ready = false;
    std::sig_atomic_t quit_requested = 0;
} initial{};

bool root_mode = initial.root_mode;                  // -r given
bool overlay_mode = initial.overlay_mode;            // -O given
const char* lock_command = initial.lock_command;     // -K's value (the argument vector's own text)
int frame_interval_us = initial.frame_interval_us;   // µs between frame starts; 0 = no limit
int vsync_interval = initial.vsync_interval;         // swap interval; 0 = leave the driver's default
int dpms_setting = initial.dpms_setting;             // -M value, 0 or 1
bool gl_loader_ready = initial.gl_loader_ready;      // set by main once the context is current
volatile std::sig_atomic_t quit_requested = initial.quit_requested;  // set by handle_quit_signal

void reset_host_settings()
{
    root_mode = initial.root_mode;
    overlay_mode = initial.overlay_mode;
    lock_command = initial.lock_command;
    frame_interval_us = initial.frame_interval_us;
    vsync_interval = initial.vsync_interval;
    dpms_setting = initial.dpms_setting;
    gl_loader_ready = initial.gl_loader_ready;
    quit_requested = initial.quit_requested;
}

int parse_int_option(const char* text, int base, int lower, int upper, bool clamp,
                     int fallback, const char* label)
{
    // strtol gives a long; saturate to 32 bits so "99999999999" reads as INT_MAX.
    long wide = std::strtol(text, nullptr, base);
    int value = wide > INT_MAX ? INT_MAX : wide < INT_MIN ? INT_MIN : static_cast<int>(wide);

    if (value < lower) {
        int replacement = clamp ? lower : fallback;
        if (label)
            std::fprintf(stderr, "%s %d < %d, using %d instead.\n", label, value, lower, replacement);
        return replacement;
    }
    if (value > upper) {
        int replacement = clamp ? upper : fallback;
        if (label)
            std::fprintf(stderr, "%s %d > %d, using %d instead.\n", label, value, upper, replacement);
        return replacement;
    }
    return value;
}

void handle_common_option(int c)
{
    switch (c) {
    case 'r':
        root_mode = true;
        break;
    case 'O':
        overlay_mode = true;
        break;
    case 'K':
        lock_command = optarg;
        break;
    case 'x': {
        int fps = parse_int_option(optarg, 10, 0, 10000, true, 0, "--maxfps: ");
        frame_interval_us = fps > 0 ? 1000000 / fps : 0;
        break;
    }
    case 'y':
        vsync_interval = parse_int_option(optarg, 10, 0, 100, true, 0, "--vsync: ");
        break;
    case 'M':
        dpms_setting = parse_int_option(optarg, 10, 0, 1, false, initial.dpms_setting, "--dpms: ");
        if (dpms_setting)
            std::fprintf(stderr, "Not compiled with DPMS, idling on DPMS not supported.\n");
        break;
    default:
        break;
    }
}
