// Pure helpers of start-up: the -window-id pair, the one-dash -root and the
// XSCREENSAVER_WINDOW value. No X calls, so they are tested without a display.
#pragma once

// An X window id, as Xlib's Window holds it; kept apart from Xlib so that
// start-up (and its record for the back end, host/back_end.h) holds one
// without the X headers.
using WindowId = unsigned long;

// What a window id given as text turned out to be. X window ids are 32-bit
// values: a larger one would be cut to its low bits by the X library and
// name another window, so it is refused rather than truncated.
enum class WindowIdText {
    absent,        // no window id given
    valid,         // a number of at most 32 bits
    not_a_number,  // no number at all ("zz", "0x", "")
    out_of_range,  // a number of more than 32 bits, or a negative one
};

struct WindowIdArgument {
    WindowIdText kind;
    WindowId id;        // the window named; 0 unless kind is valid (and 0 names none)
    const char* value;  // the value as given, or null when absent
};

// Finds the first argument that is exactly "-window-id" (or "--window-id", as
// a screen-saver daemon's preview passes it), reads the one after it
// ("0x"/"0X" prefix: hex, else decimal; what follows the number is ignored)
// and removes both from argv, keeping the order of the rest; argc shrinks by
// 2. A second occurrence stays.
// "-window-id" as the last argument has no value: it is removed alone and the
// result is absent, as if no window had been named.
WindowIdArgument take_window_id_argument(int* argc, char** argv);

// Removes every argument that is exactly "-root", the one-dash spelling some
// daemons use for --root (getopt would read it as -r -o -o -t). True when
// there was one.
bool take_root_argument(int* argc, char** argv);

// Parses a daemon's window id as XSCREENSAVER_WINDOW spells it: "0x" hex or
// decimal, optional white space around it, nothing else; 0 is no window.
// valid sets *id; not_a_number (anything else, 0 included) and out_of_range
// leave it untouched.
WindowIdText parse_window_id_env(const char* text, WindowId* id);
