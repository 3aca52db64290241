// Tracks whether the window drawn into can be seen. A window is viewable only
// while it and all its ancestors are mapped, and an unmapped ancestor (a
// settings dialog hidden with its preview inside, a window manager's frame
// iconified) tells its descendants nothing: so structure events are selected
// on every ancestor below the root, and each one's mapped state is kept.
// Covering comes from the window's own VisibilityNotify events.
#include "host/x11/visibility.h"

#include "host/x11/x11_host.h"

// ---- module state ----
struct WatchedWindow {
    Window window;  // the window drawn into (first), then its ancestors upwards
    bool mapped;    // as its last Map/UnmapNotify (or the first query) said
};
constexpr int kMaxWatched = 32;           // deeper trees are not seen in real use
static WatchedWindow watched[kMaxWatched];
static int watched_count = 0;             // entries of watched in use
static bool fully_obscured = false;       // last VisibilityNotify said VisibilityFullyObscured
static bool query_failed = false;         // an X error came during the queries below

static int note_query_error(Display*, XErrorEvent*)
{
    query_failed = true;
    return 0;
}

// Walks from the window up to the root, selecting StructureNotifyMask on each
// ancestor and reading whether each is mapped. A window that vanishes while
// it is walked (its owner destroying it) ends the walk instead of the program.
static void walk_ancestors()
{
    Display* display = x11_state.display;
    XSync(display, False);  // earlier requests' errors go to the usual handler
    XErrorHandler previous = XSetErrorHandler(note_query_error);
    query_failed = false;

    watched_count = 0;
    Window current = x11_state.window;
    while (watched_count < kMaxWatched) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, current, &attributes) || query_failed)
            break;
        watched[watched_count++] = {current, attributes.map_state != IsUnmapped};
        Window root, parent, *children = nullptr;
        unsigned int child_count = 0;
        if (!XQueryTree(display, current, &root, &parent, &children, &child_count) || query_failed)
            break;
        if (children)
            XFree(children);
        if (parent == 0 || parent == root)  // the root is always mapped
            break;
        XSelectInput(display, parent, StructureNotifyMask);
        current = parent;
    }
    XSync(display, False);
    XSetErrorHandler(previous);
}

void watch_window_visibility()
{
    fully_obscured = false;
    walk_ancestors();
    if (watched_count == 0)  // the window could not be read: treat it as shown
        watched[watched_count++] = {x11_state.window, true};
}

static WatchedWindow* find_watched(Window window)
{
    for (int i = 0; i < watched_count; ++i)
        if (watched[i].window == window)
            return &watched[i];
    return nullptr;
}

void note_visibility_event(const XEvent& event)
{
    switch (event.type) {
    case MapNotify:
        if (WatchedWindow* w = find_watched(event.xmap.window))
            w->mapped = true;
        break;
    case UnmapNotify:
        if (WatchedWindow* w = find_watched(event.xunmap.window))
            w->mapped = false;
        break;
    case ReparentNotify:
        // A new chain of ancestors (a window manager framing the window).
        if (find_watched(event.xreparent.window))
            walk_ancestors();
        break;
    case VisibilityNotify:
        // Sent again with the new state whenever the window becomes viewable.
        if (event.xvisibility.window == x11_state.window)
            fully_obscured = event.xvisibility.state == VisibilityFullyObscured;
        break;
    default:
        break;
    }
}

bool window_seen()
{
    if (fully_obscured)
        return false;
    for (int i = 0; i < watched_count; ++i)
        if (!watched[i].mapped)
            return false;
    return true;
}
