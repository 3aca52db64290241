// Host settings and the option helpers that every effect's option handler
// uses. Pure: no X, no GL, so option handling is tested without a display.
#pragma once

#include <getopt.h>

#include <csignal>

// Host settings, statically initialised, written by handle_common_option()
// (gl_loader_ready by main, quit_requested by the signal handler).
extern bool root_mode;                         // -r: draw into root (or -window-id window) as a guest
extern bool overlay_mode;                      // -O: Wayland's overlay layer, ended by any input
extern const char* lock_command;               // -K: run by /bin/sh -c as the overlay ends; null = none
extern int frame_interval_us;                  // min time between frame starts, µs; 0 = no limit
extern int vsync_interval;                     // swap interval to request; 0 = request nothing
extern int dpms_setting;                       // value of -M; only prints a message
extern bool gl_loader_ready;                   // the GL loader reads the current context
extern volatile std::sig_atomic_t quit_requested;  // set to 1 by a quit signal

// strtol(text, base) bounded to [lower, upper]. Out of range: the bound when
// clamp is set, else fallback; with a label, one warning line on stderr
// ("<label><value> < <lower>, using <replacement> instead."). Saturates at
// the 32-bit limits; text that is no number gives 0.
int parse_int_option(const char* text, int base, int lower, int upper, bool clamp,
                     int fallback, const char* label);

// Handles the common options r, x, y, M, O and K (value in optarg); ignores any
// other character, so an option loop hands it every result that is not one
// of the effect's own (unknown options and missing values included).
void handle_common_option(int c);

// Restores every host setting to its initial value (for tests).
void reset_host_settings();

// The common options' entries of a getopt_long table, in the order every
// table lists them; each returns its letter (no flag pointer). An effect's
// table places them where its own list of options puts them.
#define COMMON_LONG_OPTIONS                                                        \
    {"root", no_argument, nullptr, 'r'}, {"maxfps", required_argument, nullptr, 'x'}, \
        {"vsync", required_argument, nullptr, 'y'}, {"dpms", required_argument, nullptr, 'M'}, \
        {"overlay", no_argument, nullptr, 'O'}, {"lock", required_argument, nullptr, 'K'}

// The beginning of every short-option string: the common options and h (the
// usage text), in the order of COMMON_OPTIONS_USAGE.
#define COMMON_SHORT_OPTIONS "rx:y:M:h"

// The usage lines of the common options, in the order every usage text lists them.
#define COMMON_OPTIONS_USAGE "\t--root/-r\n\t--maxfps/-x <arg>\n\t--vsync/-y <arg>\n\t--dpms/-M <arg>\n"

// The usage lines of --overlay and --lock, which came after the others: every
// usage text ends with them, and every short-option string with their letters.
#define WAYLAND_OPTIONS_USAGE "\t--overlay/-O\n\t--lock/-K <arg>\n"
#define WAYLAND_SHORT_OPTIONS "OK:"
