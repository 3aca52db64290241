// frame_counter WINDOW: prints one line per picture drawn into WINDOW (hex
// 0x... or decimal), the wall-clock time in seconds with microseconds, until
// the window is destroyed or the counter is killed. The daemon tests use it to
// see the frames of a saver they did not start: a burst after the daemon
// stops and resumes the saver shows as many lines close together.
// Drawing is seen through the DAMAGE extension, one report per non-empty
// damage, which is cleared again at once: a frame is one report (frames that
// come faster than the counter reads them merge, so it never counts high).
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <sys/time.h>

#include <cstdio>
#include <cstdlib>

// The window may go at any moment; its errors end the count, not the program.
static int ignore_error(Display*, XErrorEvent*) { return 0; }

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WINDOW\n", argv[0]);
        return 2;
    }
    Window window = std::strtoul(argv[1], nullptr, 0);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "%s: can't open the display\n", argv[0]);
        return 2;
    }
    int damage_event = 0;
    int damage_error = 0;
    if (!XDamageQueryExtension(display, &damage_event, &damage_error)) {
        std::fprintf(stderr, "%s: the server has no DAMAGE extension\n", argv[0]);
        return 2;
    }
    XSetErrorHandler(ignore_error);
    XSelectInput(display, window, StructureNotifyMask);
    Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
    XSync(display, False);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == window)
            break;
        if (event.type != damage_event + XDamageNotify)
            continue;
        XDamageSubtract(display, damage, None, None);
        timeval now;
        gettimeofday(&now, nullptr);
        std::printf("%ld.%06ld\n", static_cast<long>(now.tv_sec), static_cast<long>(now.tv_usec));
        std::fflush(stdout);
    }
    XCloseDisplay(display);
    return 0;
}
