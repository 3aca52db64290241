// The frame loop: draw, swap, optional frame-rate report, X events, pacing.
// While nobody can see the window (host/visibility.h) it draws nothing and
// waits on the X connection instead. Start at run_main_loop.
#include <epoxy/glx.h>

#include <X11/Xutil.h>
#include <poll.h>

#include <cstdio>

#include "host/host.h"
#include "host/options.h"
#include "host/pacing.h"
#include "host/visibility.h"

// ---- module state ----
static bool reshape_pending = false;  // the size changed while unseen: reshape when shown
static bool window_destroyed = false; // DestroyNotify of the window came during clearing

// A quit signal interrupts the wait at once; the timeout bounds the delay
// when one lands just before the wait begins.
constexpr int kIdleWaitMs = 50;

void clear_frames()
{
    // Events that arrive while clearing are dropped, key presses included, but
    // the newest configure event of the window goes back into the queue: a
    // resize that came in meanwhile would otherwise be lost, and the effect
    // would go on drawing at the old size. What they say about the window
    // being seen or destroyed is kept as well.
    XEvent configure;
    bool configured = false;
    for (int i = 0; i < 4; ++i) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT |
                GL_ACCUM_BUFFER_BIT);
        glXSwapBuffers(host_state.display, host_state.window);
        while (XPending(host_state.display)) {
            XEvent event;
            XNextEvent(host_state.display, &event);
            note_visibility_event(event);
            if (event.type == ConfigureNotify && event.xconfigure.window == host_state.window) {
                configure = event;
                configured = true;
            }
            if (event.type == DestroyNotify && event.xdestroywindow.window == host_state.window)
                window_destroyed = true;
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
    // A clock stepped back would keep the seconds field below the start's
    // for the length of the step, silencing the report: start again now.
    if (time_diff_us(now, report->start) < 0) {
        report->start = now;
        if (report->frames != -1)
            report->frames = 0;
        return;
    }
    if (now.tv_sec > report->start.tv_sec) {
        if (report->frames != -1)
            std::printf("%.4f fps\n",
                        report->frames / (static_cast<double>(time_diff_us(now, report->start)) / 1000000));
        std::fflush(stdout);
        report->start = now;
        report->frames = 0;
    }
}

static void reshape()
{
    reshape_pending = false;
    clear_frames();
    effect_reshape(&host_state);
}

// The size in a configure event of the window: stored, then the buffers are
// cleared and the effect reshaped, at once while the window is seen and only
// when it is shown again otherwise (clearing swaps, and a hidden window gets
// no frames).
static void take_new_size(const XConfigureEvent& configure)
{
    if (configure.width == host_state.width && configure.height == host_state.height)
        return;
    host_state.width = configure.width;
    host_state.height = configure.height;
    if (window_seen())
        reshape();
    else
        reshape_pending = true;
}

// Handles every pending event; false when the program is to end.
static bool handle_events(FpsReport* report, Atom wm_protocols, Atom wm_delete_window)
{
    Display* display = host_state.display;
    while (XPending(display)) {
        if (window_destroyed)
            return false;
        char key[1] = {0};
        XEvent event;
        XNextEvent(display, &event);
        // Structure events come from the window's ancestors too (they tell
        // whether it can be seen): only its own resize or destruction counts.
        note_visibility_event(event);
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
            if (event.xdestroywindow.window == host_state.window)
                return false;
            break;
        case ConfigureNotify:
            if (event.xconfigure.window == host_state.window)
                take_new_size(event.xconfigure);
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
    return !window_destroyed;
}

// While the window cannot be seen: no frames, only events, each wait on the
// X connection bounded so that a quit signal is seen promptly. False when
// the program is to end.
static bool wait_until_seen(FpsReport* report, Atom wm_protocols, Atom wm_delete_window)
{
    pollfd connection = {ConnectionNumber(host_state.display), POLLIN, 0};
    for (;;) {
        if (quit_requested)
            return false;
        // XPending first: events already read into Xlib's queue would not
        // wake the poll.
        if (!handle_events(report, wm_protocols, wm_delete_window))
            return false;
        if (window_seen())
            return true;
        poll(&connection, 1, kIdleWaitMs);  // a signal cuts it short
    }
}

void run_main_loop()
{
    Display* display = host_state.display;
    Atom wm_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom wm_delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    if (!root_mode)
        XSetWMProtocols(display, host_state.window, &wm_delete_window, 1);

    watch_window_visibility();
    clear_frames();
    if (glew_ok && vsync_interval > 0 &&
        epoxy_has_glx_extension(display, host_state.screen, "GLX_SGI_swap_control"))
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
        if (!window_seen()) {
            if (!wait_until_seen(&report, wm_protocols, wm_delete_window))
                return;
            if (reshape_pending)
                reshape();
            // The time spent unseen is no frame time: one nominal interval,
            // as after a clock step. The report starts a fresh interval, as
            // when it is switched on, so that no line averages over the pause.
            frame_us = resume_pacing(&now, &reference, frame_interval_us, system_frame_clock);
            report.frames = -1;
            report.start = now;
            continue;
        }
        effect_draw(&host_state, now.tv_sec + now.tv_usec / 1000000.0, frame_us / 1000000.0f);
        glXSwapBuffers(display, host_state.window);
        if (report.on)
            count_frame(&report, now);
        if (!handle_events(&report, wm_protocols, wm_delete_window))
            return;
        if (!window_seen())
            continue;  // no pacing sleep before the wait
        frame_us = pace_frame(&now, &reference, frame_interval_us, system_frame_clock);
    }
}
