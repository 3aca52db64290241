// Which window system a saver runs on, decided once at start-up from the
// arguments and the environment. Pure, so the rule is tested without either.
#pragma once

// True when the Wayland back end is to be tried first (and X used only when
// no compositor answers); false for X alone. X whenever a daemon hands over a
// window (-window-id given, XSCREENSAVER_WINDOW set and not empty). Otherwise
// Wayland when WAYLAND_DISPLAY names a socket; an empty WAYLAND_DISPLAY asks
// for X; with WAYLAND_DISPLAY unset, X when DISPLAY names a server (an X
// session, or a Wayland session's user who unset it to reach XWayland), else
// the compositor's default socket. Null pointers are unset variables.
bool wayland_wanted(bool window_id_given, const char* daemon_window, const char* wayland_display,
                    const char* x_display);
