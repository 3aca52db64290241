// Whether anyone can see the window drawn into: it and every ancestor below
// the screen's root are mapped, and it is not fully covered. The main loop
// stops drawing while it cannot be seen. Learned from events only, so that no
// request is made on windows that another client may destroy at any moment.
#pragma once

#include <X11/Xlib.h>

// Selects structure events on the ancestors of x11_state.window (the window
// itself carries its own selection, made where it was created or adopted) and
// reads whether each is mapped. Called once before the first frame.
void watch_window_visibility();

// Takes what an event says about mapping, reparenting and covering of the
// window or its ancestors; other events are left alone.
void note_visibility_event(const XEvent& event);

// Mapped all the way up and not fully obscured.
bool window_seen();
