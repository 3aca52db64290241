// The Wayland back end's entry table (host/back_end.h) and its frame wait:
// a frame is drawn only when the compositor asks for one (a frame callback
// requested before each swap), so a surface that nobody sees (covered, on a
// hidden workspace) draws and commits nothing until it is shown again. Start
// at wayland_back_end at the bottom.
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>

#include "host/host.h"
#include "host/options.h"
#include "host/pacing.h"
#include "host/wayland/wayland_host.h"

WaylandState wayland_state;

// ---- module state ----
static bool paused = false;  // the compositor has asked for no frame for a while

// Each wait on the connection is bounded so that a quit signal landing just
// before it begins is seen promptly (one that lands during it cuts it short).
constexpr int kWaitSliceMs = 50;

// A frame callback this late is no display's refresh: the surface is hidden,
// and the frame that follows starts afresh (a nominal frame time, a new
// frame-rate interval) instead of taking the pause as one long frame.
constexpr int64_t kPauseAfterUs = 250000;

// ---- events ----
// Adds what the dispatched events said to *events.
static void take_events(WindowEvents* events)
{
    if (apply_surface_changes(&events->width, &events->height))
        events->resized = true;
    events->key_count += take_typed_keys(events->keys + events->key_count,
                                         kMaxEventKeys - events->key_count);
    const WaylandState& s = wayland_state;
    // Under --lock the starter ends this process once the lock holds: input
    // is told to it, and the picture stays.
    if (s.locking && take_overlay_input())
        report_to_starter(Report::input);
    if (s.close_requested || s.output_gone || (!s.locking && overlay_input_seen()))
        events->end = true;
}

static void wayland_handle_events(WindowEvents* events)
{
    pump_events(0);
    take_events(events);
    events->seen = !paused;
}

// Keys and the surface's end go to the loop at once; sizes come with the
// frame.
static FrameWait wait_for_frame_asked(WindowEvents* events)
{
    WaylandState& s = wayland_state;
    if (s.frame_asked || !s.frame_callback)
        return FrameWait::draw;
    timeval start, now;
    system_frame_clock.read(&start);
    for (;;) {
        if (quit_requested)
            return FrameWait::events;
        pump_events(kWaitSliceMs);  // a signal cuts it short
        take_events(events);
        if (events->end || events->key_count > 0)
            return FrameWait::events;
        if (s.frame_asked) {
            bool resumed = paused;
            paused = false;
            return resumed ? FrameWait::after_pause : FrameWait::draw;
        }
        system_frame_clock.read(&now);
        if (time_diff_us(now, start) > kPauseAfterUs)
            paused = true;
    }
}

static FrameWait wayland_wait_for_frame(WindowEvents* events)
{
    FrameWait wait = wait_for_frame_asked(events);
    events->seen = !paused;
    return wait;
}

// ---- entry points ----
static bool wayland_connect()
{
    wayland_state = WaylandState{};
    // Before connecting: libwayland's complaint about a socket it cannot
    // reach would be a stray line when X is used instead.
    capture_wayland_log();
    wayland_state.display = wl_display_connect(nullptr);
    return wayland_state.display != nullptr;
}

// --lock belongs to the overlay, and a blank command would leave the session
// open with no lock at all.
static void check_lock_command()
{
    const char* refusal = nullptr;
    if (lock_command && !overlay_mode)
        refusal = "--lock needs --overlay";
    else if (lock_command && is_blank(lock_command))
        refusal = "--lock needs a command";
    if (refusal) {
        std::fprintf(stderr, "%s: %s.\n", host_state.program_name, refusal);
        std::exit(1);
    }
    wayland_state.locking = lock_command != nullptr;
}

// --root and --overlay put a layer surface on every output: the process the
// user started supervises one drawing process per output.
static bool wayland_supervises(const StartUp& start)
{
    return placement_for(root_mode, overlay_mode) != Placement::window && !start.output;
}

static int wayland_supervise(const StartUp& start)
{
    check_lock_command();
    wayland_state.placement = placement_for(root_mode, overlay_mode);
    run_output_processes(start.all_arguments);
}

static void wayland_open(const StartUp& start)
{
    WaylandState& s = wayland_state;
    check_lock_command();
    s.placement = placement_for(root_mode, overlay_mode);
    if (start.output) {
        s.has_starter = true;
        s.output_name = static_cast<uint32_t>(std::strtoul(start.output, nullptr, 10));
        if (s.locking)
            take_reports_from_starter();
    }
    bind_globals();
    create_surface_and_context();
}

static void wayland_start() {}

// No swap: a cleared frame would be one commit more, and while hidden none
// may be made.
static void wayland_clear() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT); }

static void wayland_stop() {}

static void wayland_swap()
{
    swap_surface();
    if (wayland_state.locking)
        report_covering_after_swap();
}

static int wayland_close()
{
    destroy_surface_and_context();
    wl_display_disconnect(wayland_state.display);
    return wayland_state.output_gone ? kOutputGoneStatus : 0;
}

const BackEnd wayland_back_end = {
    "wayland",     wayland_connect,        wayland_supervises, wayland_supervise,
    wayland_open,  wayland_start,          wayland_clear,      wayland_wait_for_frame,
    wayland_swap,  wayland_handle_events,  wayland_stop,       wayland_close,
};
