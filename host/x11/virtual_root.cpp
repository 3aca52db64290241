// The root a saver works against: a daemon's window named by
// XSCREENSAVER_WINDOW, a window manager's virtual root, or the real root.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>

#include "host/arguments.h"
#include "host/x11/x11_host.h"

// ---- root cache ----
static Screen* cached_screen = nullptr;  // screen of the last lookup
static Window cached_root = 0;           // root found for cached_screen

void reset_virtual_root_cache()
{
    cached_screen = nullptr;
    cached_root = 0;
}

// A child's __SWM_VROOT counts only when it holds one item of type WINDOW: a
// property written with another type comes back as Success with no items.
static bool read_vroot_property(Display* display, Window child, Atom vroot, Window* result)
{
    Atom actual_type;
    int actual_format;
    unsigned long items, bytes_after;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(display, child, vroot, 0, 1, False, XA_WINDOW, &actual_type,
                                    &actual_format, &items, &bytes_after, &data);
    bool found = status == Success && data && actual_type == XA_WINDOW && actual_format == 32 &&
                 items == 1;
    if (found)
        *result = *reinterpret_cast<Window*>(data);
    if (data)
        XFree(data);
    return found;
}

Window find_virtual_root(Screen* screen)
{
    if (screen == cached_screen)
        return cached_root;

    const char* env = std::getenv("XSCREENSAVER_WINDOW");
    WindowId daemon_window;
    if (env && *env && parse_window_id_env(env, &daemon_window) == WindowIdText::valid) {
        cached_screen = screen;
        cached_root = daemon_window;
        return daemon_window;
    }

    Display* display = DisplayOfScreen(screen);
    Window root = RootWindowOfScreen(screen);
    Atom vroot = XInternAtom(display, "__SWM_VROOT", False);
    Window root_return, parent_return;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &root_return, &parent_return, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i)
            if (read_vroot_property(display, children[i], vroot, &root))
                break;
    }
    if (children)
        XFree(children);

    cached_screen = screen;
    cached_root = root;
    return root;
}

