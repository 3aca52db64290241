// Pure helpers of start-up: the -window-id pair and the XSCREENSAVER_WINDOW
// value. No X calls, so they are tested without a display.
#pragma once

#include <X11/Xlib.h>

// Finds the first argument that is exactly "-window-id" (or "--window-id", as
// a screen-saver daemon's preview passes it), converts the one
// after it ("0x"/"0X" prefix: hex, else decimal) and removes both from argv,
// keeping the order of the rest; argc shrinks by 2. A second occurrence stays.
// "-window-id" as the last argument has no value: it is removed alone and the
// result is 0, as if no window had been named. Returns the id, or 0.
Window take_window_id_argument(int* argc, char** argv);

// Parses a daemon's window id as XSCREENSAVER_WINDOW spells it: "0x" hex or
// decimal, optional white space around it, nothing else; 0 is no window.
// Returns false for anything else (then *id is untouched).
bool parse_window_id_env(const char* text, Window* id);
