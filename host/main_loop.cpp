// The frame loop: draw, swap, optional frame-rate report, X events, pacing.
#include <GL/glew.h>
#include <GL/glxew.h>

#include <X11/Xutil.h>

#include <cstdio>

#include "host/host.h"
#include "host/options.h"
#include "host/pacing.h"

void clear_frames()
{
    // Events that arrive while clearing are dropped, key presses included, but
    // the newest configure event goes back into the queue: a resize that came
    // in meanwhile would otherwise be lost, and the effect would go on drawing
    // at the old size.
    XEvent configure;
    bool configured = false;
    for (int i = 0; i < 4; ++i) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT |
                GL_ACCUM_BUFFER_BIT);
        glXSwapBuffers(host_state.display, host_state.window);
        while (XPending(host_state.display)) {
            XEvent event;
            XNextEvent(host_state.display, &event);
            if (event.type == ConfigureNotify) {
                configure = event;
                configured = true;
            }
        }
    }
    if (configured)
        XPutBackEvent(host_state.display, &configure);
}

// The frame-rate report: off until "f"; the first interval waits for the
// seconds field of the clock to change, then one line per change.
struct FpsReport {
    bool on = false;
    int frames = 0;  // -1: waiting for the first change of the seconds field
    timeval start{};
};

static void count_frame(FpsReport* report, const timeval& now)
{
    if (report->frames != -1)
        ++report->frames;
    if (now.tv_sec > report->start.tv_sec) {
        if (report->frames != -1)
            std::printf("%.4f fps\n",
                        report->frames / (static_cast<double>(time_diff_us(now, report->start)) / 1000000));
        std::fflush(stdout);
        report->start = now;
        report->frames = 0;
    }
}

// Handles every pending event; false when the program is to end.
static bool handle_events(FpsReport* report, Atom wm_protocols, Atom wm_delete_window)
{
    Display* display = host_state.display;
    while (XPending(display)) {
        char key[1] = {0};
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
        case KeyPress:
            XLookupString(&event.xkey, key, 1, nullptr, nullptr);
            if (key[0] == 'f') {
                if (report->on) {
                    report->on = false;
                    continue;
                }
                report->frames = -1;
                report->on = true;
                system_frame_clock.read(&report->start);
            }
            if (key[0] == 'q' || key[0] == 'Q' || key[0] == 27 || key[0] == 3)
                return false;
            break;
        case DestroyNotify:
            return false;
        case ConfigureNotify:
            if (event.xconfigure.width != host_state.width ||
                event.xconfigure.height != host_state.height) {
                host_state.width = event.xconfigure.width;
                host_state.height = event.xconfigure.height;
                clear_frames();
                effect_reshape(&host_state);
            }
            break;
        case ClientMessage:
            if (event.xclient.message_type == wm_protocols &&
                static_cast<Atom>(event.xclient.data.l[0]) == wm_delete_window)
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

void run_main_loop()
{
    Display* display = host_state.display;
    Atom wm_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom wm_delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    if (!root_mode)
        XSetWMProtocols(display, host_state.window, &wm_delete_window, 1);

    clear_frames();
    if (glew_ok && vsync_interval > 0 && GLXEW_SGI_swap_control)
        request_swap_interval(display, vsync_interval);

    timeval now, reference;
    system_frame_clock.read(&reference);
    now = reference;
    FpsReport report;
    report.start = now;
    int frame_us = 0;

    for (;;) {
        if (quit_requested)
            return;
        effect_draw(&host_state, now.tv_sec + now.tv_usec / 1000000.0, frame_us / 1000000.0f);
        glXSwapBuffers(display, host_state.window);
        if (report.on)
            count_frame(&report, now);
        if (!handle_events(&report, wm_protocols, wm_delete_window))
            return;
        frame_us = pace_frame(&now, &reference, frame_interval_us, system_frame_clock);
    }
}
