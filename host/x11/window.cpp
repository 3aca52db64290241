// Window and GL context: picks one of three placements (a window handed over
// by -window-id, the root or virtual root with -r, or an own top-level window),
// then creates a direct GLX context on it and makes it current.
#include <epoxy/glx.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

#include "host/arguments.h"
#include "host/host.h"
#include "host/options.h"
#include "host/x11/x11_host.h"

[[noreturn]] static void fail(const char* what)
{
    std::fprintf(stderr, "%s: %s\n", host_state.program_name, what);
    std::exit(1);
}

[[noreturn]] static void fail_window_visual(Window window)
{
    std::fprintf(stderr, "%s: can't get GL visual for window 0x%lx.\n", host_state.program_name,
                 window);
    std::exit(1);
}

// The visual of a window the program did not create.
static XVisualInfo* visual_of_window(Display* display, Window window, int screen)
{
    // A window that is not there makes Xlib's error handler end the process;
    // should a handler ever return instead, the attributes were never filled.
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        fail_window_visual(window);
    host_state.width = attributes.width;
    host_state.height = attributes.height;

    XVisualInfo wanted{};
    wanted.visualid = XVisualIDFromVisual(attributes.visual);
    wanted.screen = screen;
    int count = 0;
    XVisualInfo* info = XGetVisualInfo(display, VisualIDMask | VisualScreenMask, &wanted, &count);
    if (!info)
        fail_window_visual(window);
    return info;
}

static XVisualInfo* create_own_window(Display* display, int screen, int argc, char** argv)
{
    int attributes[] = {GLX_RGBA,       GLX_RED_SIZE, 1, GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1,
                        GLX_DEPTH_SIZE, 1,            GLX_DOUBLEBUFFER, None};
    XVisualInfo* info = glXChooseVisual(display, screen, attributes);
    if (!info)
        fail("can't open GL visual.");

    XSetWindowAttributes window_attributes{};
    window_attributes.background_pixel = BlackPixel(display, screen);
    window_attributes.border_pixel = BlackPixel(display, screen);
    window_attributes.backing_pixel = BlackPixel(display, screen);
    window_attributes.event_mask = KeyPressMask | StructureNotifyMask | VisibilityChangeMask;
    window_attributes.colormap = XCreateColormap(display, x11_state.root, info->visual, AllocNone);
    unsigned long mask = CWBackPixel | CWBorderPixel | CWBackingPixel | CWEventMask | CWColormap;

    host_state.width = WidthOfScreen(ScreenOfDisplay(display, screen)) / 3;
    host_state.height = HeightOfScreen(ScreenOfDisplay(display, screen)) / 3;
    x11_state.window = XCreateWindow(display, x11_state.root, 0, 0, host_state.width,
                                     host_state.height, 0, info->depth, InputOutput, info->visual,
                                     mask, &window_attributes);

    XSizeHints size_hints{};
    size_hints.flags = USSize;
    size_hints.width = host_state.width;
    size_hints.height = host_state.height;
    XWMHints wm_hints{};
    wm_hints.flags = InputHint;
    wm_hints.input = True;
    XmbSetWMProperties(display, x11_state.window, effect_name, effect_name, argv, argc,
                       &size_hints, &wm_hints, nullptr);
    return info;
}

void create_window_and_context(int argc, char** argv)
{
    Display* display = x11_state.display;
    x11_state.screen = DefaultScreen(display);
    x11_state.root = find_virtual_root(ScreenOfDisplay(display, x11_state.screen));

    XVisualInfo* info;
    if (root_mode || x11_state.window_id) {
        x11_state.window = x11_state.window_id ? x11_state.window_id : x11_state.root;
        // Structure and visibility events only, selected before the window
        // is first read so that its destruction is never missed: the loop
        // then learns of a resize, of the window's end, and of whether it can
        // be seen. Other clients' selections on the window stay as they are;
        // keys stay with the window's owner.
        XSelectInput(display, x11_state.window, StructureNotifyMask | VisibilityChangeMask);
        info = visual_of_window(display, x11_state.window, x11_state.screen);
    } else {
        info = create_own_window(display, x11_state.screen, argc, argv);
    }

    GLXContext context = glXCreateContext(display, info, nullptr, True);
    if (!context)
        fail("can't open GLX context.");
    if (!glXMakeCurrent(display, x11_state.window, context))
        fail("can't set GL context.");
    XFree(info);
    XMapWindow(display, x11_state.window);
}

// ---- swap interval ----
static int ignore_x_error(Display*, XErrorEvent*) { return 0; }

void request_swap_interval(Display* display, int interval)
{
    // Some servers list GLX_SGI_swap_control and then answer the request with
    // an X error (Mesa under Xvfb: GLXBadContextTag); Xlib's default handler
    // would end the process. Catch the errors of this one request only.
    XSync(display, False);
    XErrorHandler previous = XSetErrorHandler(ignore_x_error);
    glXSwapIntervalSGI(interval);
    XSync(display, False);
    XSetErrorHandler(previous);
}
