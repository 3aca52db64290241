// The Wayland back end's own state and stages. wayland_back_end.cpp holds the
// entry table (host/back_end.h) and the frame wait; globals.cpp the
// compositor's globals and outputs; input.cpp the keyboard and pointer;
// surface.cpp the xdg_toplevel or layer surface and its EGL context;
// output_processes.cpp the process that starts one drawing process per
// output, with --lock: hand_over.cpp the lock command it runs, guard.cpp its
// own black cover, reports.cpp what drawing processes tell it;
// connection.cpp the end on a lost compositor or a protocol error.
// Decisions that need no compositor are in rules.h.
#pragma once

#include <epoxy/egl.h>

#include <sys/types.h>

#include <wayland-client.h>
#include <wayland-egl.h>

#include "host/back_end.h"
#include "host/wayland/rules.h"

struct xdg_wm_base;
struct xdg_surface;
struct xdg_toplevel;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;
struct wp_viewporter;
struct wp_viewport;
struct wp_fractional_scale_manager_v1;
struct wp_fractional_scale_v1;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

// One wl_output global as the compositor describes it.
struct OutputInfo {
    wl_output* output;   // bound proxy; null when the slot is free
    uint32_t name;       // the global's name (the same for every client)
    int scale;           // wl_output.scale, 1 until told
    int mode_width;      // current mode in pixels; 0 until told
    int mode_height;
    bool entered;        // the surface drawn into is on it
};

constexpr int kMaxOutputs = 16;  // more monitors than any desk has

// What the Wayland back end knows; one per process.
struct WaylandState {
    wl_display* display;               // the connection; null until connected
    wl_registry* registry;
    wl_compositor* compositor;
    xdg_wm_base* wm_base;              // null when the compositor has no xdg-shell
    zwlr_layer_shell_v1* layer_shell;  // null when it has no layer shell
    wp_viewporter* viewporter;         // null when it has no viewporter
    wp_fractional_scale_manager_v1* fractional_scale_manager;  // null when it has no fractional scale
    wl_seat* seat;                     // the first seat; null when none
    wl_shm* shm;                       // shared-memory buffers (the starter's guard)
    OutputInfo outputs[kMaxOutputs];

    Placement placement;
    uint32_t output_name;              // the output of a layer surface (its process's own)
    bool has_starter;                  // started by the process the user started, one per output
    bool locking;                      // --lock: the overlay ends only once the lock holds

    wl_surface* surface;
    xdg_surface* window_surface;       // the own window's xdg_surface
    xdg_toplevel* toplevel;
    zwlr_layer_surface_v1* layer_surface;
    // With the viewporter and the fractional scale both offered: the buffer
    // is drawn at the compositor's preferred scale and shown at the surface
    // size, buffer scale 1. Both null otherwise (integer buffer scales).
    wp_fractional_scale_v1* fractional_scale;
    wp_viewport* viewport;
    wl_egl_window* egl_window;
    EGLDisplay egl_display;
    EGLSurface egl_surface;
    EGLContext egl_context;

    int surface_width;                 // surface-local size (logical pixels)
    int surface_height;
    int scale_120;                     // scale drawn at, in 120ths (120 x an integer buffer scale)
    int preferred_scale_120;           // from the compositor's fractional scale; 0 until told, and without it
    int committed_scale;               // buffer scale of the last commit (without a viewport)
    int viewport_width;                // viewport destination of the last commit; 0 before
    int viewport_height;
    bool configured;                   // the first configure has been acknowledged
    int pending_width;                 // from the newest configure; 0 = client's choice
    int pending_height;
    bool size_pending;                 // a configure has come and not yet been applied

    wl_callback* frame_callback;       // outstanding frame request; null when none
    bool frame_asked;                  // the compositor asked for the next frame

    bool close_requested;              // xdg_toplevel.close or an overlay ended by input
    bool output_gone;                  // layer_surface.closed: the output went away
};

extern WaylandState wayland_state;

// globals.cpp: binds the globals after one round trip, and a second for the
// outputs' scale and mode. Ends the process on a connection fault.
void bind_globals();

// globals.cpp: the slot of an output global, or null.
OutputInfo* find_output(uint32_t name);
OutputInfo* find_output(wl_output* output);

// globals.cpp: the buffer scale that the surface's outputs ask for.
int wanted_scale();

// input.cpp: takes the keyboard (and for the overlay, the pointer) of a seat
// as it comes; nothing for a wallpaper.
void watch_seat(wl_seat* seat);

// input.cpp: keys typed since the last call, in order; up to max of them.
int take_typed_keys(char* keys, int max);

// input.cpp: the first key press, button press or pointer motion over an
// overlay has come.
bool overlay_input_seen();

// input.cpp: overlay input has come since the last call.
bool take_overlay_input();

// surface.cpp: the surface of the placement, configured, with a current GL
// context on it; ends the process with one line on failure.
void create_surface_and_context();

// surface.cpp: applies the newest configure and scale. Called after each
// dispatch; true when the drawable's size in pixels changed (a change of
// scale is a new size like any other), given in *width_px and *height_px.
bool apply_surface_changes(int* width_px, int* height_px);

// surface.cpp: asks for a frame callback and swaps (which commits).
void swap_surface();

// surface.cpp: releases the surface, the context and the EGL display.
void destroy_surface_and_context();

// connection.cpp: sends what is queued and reads and dispatches what has
// come, waiting up to timeout_ms (0: not at all; a signal cuts it short, and
// so does also_fd becoming readable). Ends the process on a connection fault.
void pump_events(int timeout_ms, int also_fd = -1);

// connection.cpp: the one line and status 1 of a lost compositor or a
// protocol error (quiet for a lost compositor when a starter process reports
// it). Called wherever a request or dispatch failed.
[[noreturn]] void fail_connection();

// connection.cpp: routes libwayland's own log lines to the one-line report.
void capture_wayland_log();

// output_processes.cpp: the process the user started, for --root and
// --overlay: starts one drawing process per output (also for outputs added
// later), each with kOutputVariable (host/back_end.h) set to the output
// global's name, and ends them all on a quit signal or, for the overlay, when
// one ends by input. Never returns.
[[noreturn]] void run_output_processes(char** argv);

// reports.cpp: what a drawing process under --lock tells its starter.
enum class Report : char {
    covering = 'c',  // its picture is on its output (made and shown)
    input = 'i',     // input over it: time to lock
};
struct ReportMessage {
    Report kind;
    uint32_t output;  // the drawing process's output (the global's name)
};
// The variable that names the write end of the report pipe in a drawing process.
constexpr const char* kReportVariable = "ZQSAVERS_WAYLAND_REPORTS";

// reports.cpp, the starter: opens the pipe; false (errno set) on failure.
bool open_reports();
// reports.cpp, the starter: the read end, to wait on; -1 when not open.
int report_fd();
// reports.cpp, the starter: the next message, false when none is waiting.
bool take_report(ReportMessage* message);
// reports.cpp, in a drawing process just started (after fork, before exec):
// the write end is kept across exec and named in the environment.
void pass_reports_on();
// reports.cpp, a drawing process: takes the write end its starter passed.
void take_reports_from_starter();
// reports.cpp, a drawing process: sends one message (dropped when the pipe is full).
void report_to_starter(Report kind);
// reports.cpp, a drawing process: after its first swap, reports covering once
// the compositor has taken the frame.
void report_covering_after_swap();

// guard.cpp, the starter under --lock: makes (or makes again) the black
// cover of this output beneath the picture now on it.
void guard_output(uint32_t output);

// hand_over.cpp, the starter under --lock: a reason to lock has come (input,
// a quit signal, a drawing process's end).
void ask_for_lock();
// hand_over.cpp: starts the lock command when asked and due, and says once
// when it has not returned after 5 s. Called each round.
void follow_lock();
// hand_over.cpp: whether pid was the lock command's; if so, *locked tells
// whether it returned 0 (its failure has been said in one line).
bool lock_command_ended(pid_t pid, int wait_status, bool* locked);
