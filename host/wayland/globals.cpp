// The compositor's globals: the compositor, xdg-shell, the layer shell, the
// viewporter and the fractional scale, the first seat and every output (scale
// and current mode), which come and go while the program runs.
#include <cstring>

#include "host/wayland/wayland_host.h"
#include "host/wayland/layer_shell.h"
#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"

// ---- outputs ----
static void handle_geometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t,
                            const char*, const char*, int32_t)
{
}

// An output may announce several modes, and only the one flagged current is stored. The slot is
// looked up by proxy because the listener is registered with null data.
static void handle_mode(void*, wl_output* output, uint32_t flags, int32_t width, int32_t height,
                        int32_t)
{
    OutputInfo* info = find_output(output);
    if (info && (flags & WL_OUTPUT_MODE_CURRENT)) {
        info->mode_width = width;
        info->mode_height = height;
    }
}

// Nothing waits for this event: mode and scale are stored as each arrives, so a reader between two
// events can see a new mode beside the old scale.
static void handle_done(void*, wl_output*) {}

// The stored scale is at least 1, so a factor of 0 or below is kept as 1.
static void handle_scale(void*, wl_output* output, int32_t factor)
{
    if (OutputInfo* info = find_output(output))
        info->scale = factor > 0 ? factor : 1;
}

// This event and the description exist from version 4 of wl_output. add_output() binds version 2
// at most, so they only fill their places in the listener.
static void handle_name(void*, wl_output*, const char*) {}

static void handle_description(void*, wl_output*, const char*) {}

static const wl_output_listener output_listener = {handle_geometry, handle_mode, handle_done,
                                                   handle_scale,    handle_name, handle_description};

// Looks up by the registry's number for the global. A slot is in use while its output is non-null,
// so a cleared slot never matches, whatever its name holds. The pointer leads into the shared
// table: once the output is removed, the same slot may describe another one.
OutputInfo* find_output(uint32_t name)
{
    for (OutputInfo& info : wayland_state.outputs)
        if (info.output && info.name == name)
            return &info;
    return nullptr;
}

// A null argument finds nothing, since free slots are skipped before the comparison.
OutputInfo* find_output(wl_output* output)
{
    for (OutputInfo& info : wayland_state.outputs)
        if (info.output && info.output == output)
            return &info;
    return nullptr;
}

// Gathers the scales of the outputs the surface is on and leaves the choice among them to
// buffer_scale_for(). With outputs of scale 1 and 2 both entered, it passes {1, 2} and a count of
// 2.
int wanted_scale()
{
    int scales[kMaxOutputs];
    int count = 0;
    for (const OutputInfo& info : wayland_state.outputs)
        if (info.output && info.entered)
            scales[count++] = info.scale;
    // Before the surface has entered an output: its own output's scale for a
    // layer surface, the first output's for a window.
    int fallback = 1;
    if (const OutputInfo* own = find_output(wayland_state.output_name))
        fallback = own->scale;
    else
        for (const OutputInfo& info : wayland_state.outputs)
            if (info.output) {
                // First means lowest slot, not oldest: an output plugged in later can take a freed
                // slot 0 and be picked here.
                fallback = info.scale;
                break;
            }
    return buffer_scale_for(scales, count, fallback);
}

// Takes the first free slot. When all are taken the output is not bound, and both lookups return
// null for it.
static void add_output(wl_registry* registry, uint32_t name, uint32_t version)
{
    for (OutputInfo& info : wayland_state.outputs) {
        if (info.output)
            continue;
        info = OutputInfo{};
        info.name = name;
        info.scale = 1;
        // Binding above the advertised version is a protocol error, hence the minimum: an offer of
        // 4 is bound as 2, an offer of 1 as 1. Version 1 sends no scale event, so the 1 set above
        // then stands.
        info.output = static_cast<wl_output*>(
            wl_registry_bind(registry, name, &wl_output_interface, version < 2 ? version : 2));
        wl_output_add_listener(info.output, &output_listener, nullptr);
        return;
    }
}

// ---- registry ----
static void handle_global(void*, wl_registry* registry, uint32_t name, const char* interface,
                          uint32_t version)
{
    WaylandState& s = wayland_state;
    // The null checks keep the first global of each kind and ignore later ones; outputs are the
    // exception, each getting its own slot.
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !s.compositor) {
        s.compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, version < 4 ? version : 4));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0 && !s.wm_base) {
        s.wm_base = static_cast<xdg_wm_base*>(
            wl_registry_bind(registry, name, &xdg_wm_base_interface, version < 2 ? version : 2));
    } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 && !s.layer_shell) {
        s.layer_shell = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(
            registry, name, &zwlr_layer_shell_v1_interface, version < 4 ? version : 4));
    } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0 && !s.viewporter) {
        s.viewporter = static_cast<wp_viewporter*>(
            wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
    } else if (std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0 &&
               !s.fractional_scale_manager) {
        s.fractional_scale_manager = static_cast<wp_fractional_scale_manager_v1*>(
            wl_registry_bind(registry, name, &wp_fractional_scale_manager_v1_interface, 1));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !s.seat) {
        s.seat = static_cast<wl_seat*>(
            wl_registry_bind(registry, name, &wl_seat_interface, version < 4 ? version : 4));
        watch_seat(s.seat);  // before its capabilities come
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && !s.shm) {
        s.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        add_output(registry, name, version);
    }
}

static void handle_global_remove(void*, wl_registry*, uint32_t name)
{
    // The number may belong to any kind of global. Only outputs are found here, so the removal of
    // another kind, such as the seat, leaves its pointer as it was.
    OutputInfo* info = find_output(name);
    if (!info)
        return;
    wl_output_destroy(info->output);
    *info = OutputInfo{};
}

static const wl_registry_listener registry_listener = {handle_global, handle_global_remove};

// ---- xdg-shell's liveness check ----
static void handle_ping(void*, xdg_wm_base* wm_base, uint32_t serial)
{
    xdg_wm_base_pong(wm_base, serial);
}

static const xdg_wm_base_listener wm_base_listener = {handle_ping};

// Needs wayland_state.display connected. The first round trip delivers the globals and binds them;
// the new objects' own events can only follow those requests, which is why a second one is made.
void bind_globals()
{
    WaylandState& s = wayland_state;
    s.registry = wl_display_get_registry(s.display);
    wl_registry_add_listener(s.registry, &registry_listener, nullptr);
    if (wl_display_roundtrip(s.display) < 0)
        fail_connection();
    // Null when the compositor offers no xdg-shell.
    if (s.wm_base)
        xdg_wm_base_add_listener(s.wm_base, &wm_base_listener, nullptr);
    // The outputs' first scale and mode events.
    if (wl_display_roundtrip(s.display) < 0)
        fail_connection();
}
