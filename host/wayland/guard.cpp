// The starter's own cover under --lock: an opaque black layer surface on each
// output, beneath the drawing process's picture and keyboard-exclusive like
// it, so that when a drawing process ends (a crash, a kill) its output stays
// covered and keys reach no window while a new one starts. Sway stacks
// overlay surfaces in the order they were made, the first on top: a guard is
// made once its output's picture is there (the drawing process's report),
// and made again beneath the picture of a process started in its place.
#include <sys/mman.h>
#include <unistd.h>

#include "host/effect.h"
#include "host/wayland/wayland_host.h"
#include "host/wayland/layer_shell.h"

// One output's cover.
struct Guard {
    uint32_t output;                // the output global's name; 0: the slot is free
    wl_surface* surface;
    zwlr_layer_surface_v1* layer;
    wl_buffer* buffer;              // black, of the configured size; null until configured
};

// ---- module state ----
static Guard guards[kMaxOutputs];

static void drop(Guard& guard)
{
    if (guard.buffer)
        wl_buffer_destroy(guard.buffer);
    zwlr_layer_surface_v1_destroy(guard.layer);
    wl_surface_destroy(guard.surface);
    guard = Guard{};
}

// A buffer of zeros: black, opaque as XRGB. The memory is never written.
static wl_buffer* black_buffer(int width, int height)
{
    WaylandState& s = wayland_state;
    int stride = width * 4;
    int fd = memfd_create("guard", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    wl_buffer* buffer = nullptr;
    if (ftruncate(fd, static_cast<off_t>(stride) * height) == 0) {
        wl_shm_pool* pool = wl_shm_create_pool(s.shm, fd, stride * height);
        buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
        wl_shm_pool_destroy(pool);
    }
    close(fd);
    return buffer;
}

static void handle_configure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial,
                             uint32_t width, uint32_t height)
{
    Guard* guard = static_cast<Guard*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    if (width == 0 || height == 0)
        return;
    wl_buffer* buffer = black_buffer(static_cast<int>(width), static_cast<int>(height));
    if (!buffer)
        return;  // the picture above still covers; a process in its place is covered by its own
    wl_surface_attach(guard->surface, buffer, 0, 0);
    wl_surface_damage(guard->surface, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_commit(guard->surface);
    if (guard->buffer)
        wl_buffer_destroy(guard->buffer);
    guard->buffer = buffer;
}

// The output went away and its guard with it.
static void handle_closed(void* data, zwlr_layer_surface_v1*) { drop(*static_cast<Guard*>(data)); }

static const zwlr_layer_surface_v1_listener guard_listener = {handle_configure, handle_closed};

void guard_output(uint32_t output)
{
    WaylandState& s = wayland_state;
    OutputInfo* info = find_output(output);
    Guard* slot = nullptr;
    for (Guard& guard : guards) {
        if (guard.output == output)
            drop(guard);  // above the new picture: it goes, and comes again beneath it
        if (guard.output == 0 && !slot)
            slot = &guard;
    }
    if (!info || !slot || !s.shm)
        return;
    slot->output = output;
    slot->surface = wl_compositor_create_surface(s.compositor);
    slot->layer = zwlr_layer_shell_v1_get_layer_surface(s.layer_shell, slot->surface, info->output,
                                                        ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
                                                        effect_name);
    zwlr_layer_surface_v1_add_listener(slot->layer, &guard_listener, slot);
    zwlr_layer_surface_v1_set_size(slot->layer, 0, 0);
    zwlr_layer_surface_v1_set_anchor(slot->layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                      ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                      ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                      ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_exclusive_zone(slot->layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(slot->layer, 1);
    wl_region* opaque = wl_compositor_create_region(s.compositor);
    wl_region_add(opaque, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_set_opaque_region(slot->surface, opaque);
    wl_region_destroy(opaque);
    wl_surface_commit(slot->surface);
}
