// The surface drawn into and its GL context: an xdg_toplevel (the own
// window) or a layer surface on one output (background or overlay layer),
// an EGL window on it, and a desktop-GL context made current. Sizes reach the
// loop in pixels: the surface size times the scale, which is the compositor's
// preferred fractional scale where it offers one (the buffer then shown
// through a viewport at the surface size, buffer scale 1), else the integer
// buffer scale of the outputs the surface is on.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host.h"
#include "host/options.h"
#include "host/wayland/wayland_host.h"
#include "host/wayland/layer_shell.h"
#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"

[[noreturn]] static void fail(const char* what)
{
    std::fprintf(stderr, "%s: %s\n", host_state.program_name, what);
    std::exit(1);
}

// ---- surface events ----
static void handle_surface_enter(void*, wl_surface*, wl_output* output)
{
    if (OutputInfo* info = find_output(output))
        info->entered = true;
}

static void handle_surface_leave(void*, wl_surface*, wl_output* output)
{
    if (OutputInfo* info = find_output(output))
        info->entered = false;
}

static const wl_surface_listener surface_listener = {handle_surface_enter, handle_surface_leave};

// ---- fractional scale ----
static void handle_preferred_scale(void*, wp_fractional_scale_v1*, uint32_t scale_120)
{
    if (scale_120 > 0)
        wayland_state.preferred_scale_120 = static_cast<int>(scale_120);
}

static const wp_fractional_scale_v1_listener fractional_scale_listener = {handle_preferred_scale};

// Where the compositor offers both protocols: the surface hears its preferred
// scale and is shown through a viewport.
static void follow_fractional_scale()
{
    WaylandState& s = wayland_state;
    if (!s.viewporter || !s.fractional_scale_manager)
        return;
    s.fractional_scale = wp_fractional_scale_manager_v1_get_fractional_scale(s.fractional_scale_manager,
                                                                             s.surface);
    wp_fractional_scale_v1_add_listener(s.fractional_scale, &fractional_scale_listener, nullptr);
    s.viewport = wp_viewporter_get_viewport(s.viewporter, s.surface);
}

// The scale to draw at, in 120ths: the preferred fractional one once the
// compositor has said it, else the outputs' integer buffer scale (through the
// viewport too, until the preferred one comes).
static int wanted_scale_120()
{
    const WaylandState& s = wayland_state;
    return s.preferred_scale_120 > 0 ? s.preferred_scale_120 : kScaleDenominator * wanted_scale();
}

// The buffer's size in pixels for the surface size and scale in use.
static void buffer_size(int* width, int* height)
{
    const WaylandState& s = wayland_state;
    *width = scaled_length(s.surface_width, s.scale_120);
    *height = scaled_length(s.surface_height, s.scale_120);
}

// ---- own window ----
static void handle_xdg_configure(void*, xdg_surface* surface, uint32_t serial)
{
    xdg_surface_ack_configure(surface, serial);
    wayland_state.configured = true;
    wayland_state.size_pending = true;
}

static const xdg_surface_listener xdg_surface_listener_ = {handle_xdg_configure};

static void handle_toplevel_configure(void*, xdg_toplevel*, int32_t width, int32_t height,
                                      wl_array*)
{
    wayland_state.pending_width = width;
    wayland_state.pending_height = height;
}

static void handle_toplevel_close(void*, xdg_toplevel*) { wayland_state.close_requested = true; }

// xdg_wm_base is bound at version 2: configure_bounds and wm_capabilities
// are never sent.
static const xdg_toplevel_listener toplevel_listener = {handle_toplevel_configure,
                                                        handle_toplevel_close, nullptr, nullptr};

// The app id is the program's own name, without the directory it ran from.
static const char* program_base_name()
{
    const char* slash = std::strrchr(host_state.program_name, '/');
    return slash ? slash + 1 : host_state.program_name;
}

static void create_toplevel()
{
    WaylandState& s = wayland_state;
    if (!s.wm_base)
        fail("the compositor offers no xdg-shell for a window.");
    s.window_surface = xdg_wm_base_get_xdg_surface(s.wm_base, s.surface);
    xdg_surface_add_listener(s.window_surface, &xdg_surface_listener_, nullptr);
    s.toplevel = xdg_surface_get_toplevel(s.window_surface);
    xdg_toplevel_add_listener(s.toplevel, &toplevel_listener, nullptr);
    xdg_toplevel_set_title(s.toplevel, effect_name);
    xdg_toplevel_set_app_id(s.toplevel, program_base_name());
}

// ---- layer surface ----
static void handle_layer_configure(void*, zwlr_layer_surface_v1* surface, uint32_t serial,
                                   uint32_t width, uint32_t height)
{
    zwlr_layer_surface_v1_ack_configure(surface, serial);
    wayland_state.configured = true;
    wayland_state.pending_width = static_cast<int>(width);
    wayland_state.pending_height = static_cast<int>(height);
    wayland_state.size_pending = true;
}

static void handle_layer_closed(void*, zwlr_layer_surface_v1*) { wayland_state.output_gone = true; }

static const zwlr_layer_surface_v1_listener layer_listener = {handle_layer_configure,
                                                              handle_layer_closed};

static void create_layer_surface()
{
    WaylandState& s = wayland_state;
    OutputInfo* output = find_output(s.output_name);
    if (!output) {  // gone before this process got to it
        std::fflush(stdout);
        std::exit(kOutputGoneStatus);
    }
    bool overlay = s.placement == Placement::overlay;
    s.layer_surface = zwlr_layer_shell_v1_get_layer_surface(
        s.layer_shell, s.surface, output->output,
        overlay ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY : ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND,
        effect_name);
    zwlr_layer_surface_v1_add_listener(s.layer_surface, &layer_listener, nullptr);
    zwlr_layer_surface_v1_set_size(s.layer_surface, 0, 0);  // the whole output
    zwlr_layer_surface_v1_set_anchor(s.layer_surface, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                          ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                          ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                          ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_exclusive_zone(s.layer_surface, -1);  // under panels too
    // The overlay takes the keyboard from every window, so that the first key
    // press reaches it (and no window) and ends it.
    zwlr_layer_surface_v1_set_keyboard_interactivity(s.layer_surface, overlay ? 1 : 0);
}

// ---- sizes ----
// The surface size the newest configure asks for.
static void configured_size(int* width, int* height)
{
    const WaylandState& s = wayland_state;
    if (s.placement != Placement::window) {
        *width = s.pending_width > 0 ? s.pending_width : s.surface_width;
        *height = s.pending_height > 0 ? s.pending_height : s.surface_height;
        return;
    }
    if (s.surface_width > 0 && s.pending_width <= 0 && s.pending_height <= 0) {
        *width = s.surface_width;  // the client chose once; it keeps its choice
        *height = s.surface_height;
        return;
    }
    const OutputInfo* first = nullptr;
    for (const OutputInfo& info : s.outputs)
        if (info.output) {
            first = &info;
            break;
        }
    // The output's size in surface units: at the preferred fractional scale
    // where the compositor has said it (before the first configure, on
    // KWin), else at the output's integer one.
    int scale_120 = s.preferred_scale_120 > 0 ? s.preferred_scale_120
                                              : kScaleDenominator * (first ? first->scale : 1);
    own_window_size(s.pending_width, s.pending_height, first ? first->mode_width : 0,
                    first ? first->mode_height : 0, scale_120, width, height);
}

bool apply_surface_changes(int* width_px, int* height_px)
{
    WaylandState& s = wayland_state;
    int width = s.surface_width, height = s.surface_height;
    if (s.size_pending) {
        s.size_pending = false;
        configured_size(&width, &height);
    }
    int scale_120 = wanted_scale_120();
    if (width == s.surface_width && height == s.surface_height && scale_120 == s.scale_120)
        return false;
    s.surface_width = width;
    s.surface_height = height;
    s.scale_120 = scale_120;
    buffer_size(width_px, height_px);
    wl_egl_window_resize(s.egl_window, *width_px, *height_px, 0, 0);
    return true;
}

// ---- EGL ----
static EGLConfig choose_config(EGLDisplay display)
{
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                             EGL_RED_SIZE,     8,              EGL_GREEN_SIZE,      8,
                             EGL_BLUE_SIZE,    8,              EGL_DEPTH_SIZE,      1,
                             EGL_NONE};
    constexpr int kMaxConfigs = 64;
    EGLConfig configs[kMaxConfigs];
    EGLint count = 0;
    if (!eglChooseConfig(display, wanted, configs, kMaxConfigs, &count) || count <= 0)
        return nullptr;
    EglConfigBits bits[kMaxConfigs];
    for (int i = 0; i < count; ++i) {
        eglGetConfigAttrib(display, configs[i], EGL_RED_SIZE, &bits[i].red);
        eglGetConfigAttrib(display, configs[i], EGL_GREEN_SIZE, &bits[i].green);
        eglGetConfigAttrib(display, configs[i], EGL_BLUE_SIZE, &bits[i].blue);
        eglGetConfigAttrib(display, configs[i], EGL_ALPHA_SIZE, &bits[i].alpha);
    }
    int chosen = pick_egl_config(bits, count);
    return chosen < 0 ? nullptr : configs[chosen];
}

static void create_context()
{
    WaylandState& s = wayland_state;
    // The EXT entry point: the loader aborts on the core one before any EGL
    // display exists.
    s.egl_display = eglGetPlatformDisplayEXT(EGL_PLATFORM_WAYLAND_KHR, s.display, nullptr);
    if (s.egl_display == EGL_NO_DISPLAY || !eglInitialize(s.egl_display, nullptr, nullptr))
        fail("can't open EGL display.");
    // Desktop GL in its compatibility profile: fixed-function drawing and
    // ARB fragment programs as under GLX.
    if (!eglBindAPI(EGL_OPENGL_API))
        fail("can't use OpenGL through EGL.");
    EGLConfig config = choose_config(s.egl_display);
    if (!config)
        fail("can't choose an EGL config with 8-bit red, green and blue.");
    s.egl_context = eglCreateContext(s.egl_display, config, EGL_NO_CONTEXT, nullptr);
    if (s.egl_context == EGL_NO_CONTEXT)
        fail("can't open EGL context.");
    int pixel_width, pixel_height;
    buffer_size(&pixel_width, &pixel_height);
    s.egl_window = wl_egl_window_create(s.surface, pixel_width, pixel_height);
    s.egl_surface = eglCreatePlatformWindowSurfaceEXT(s.egl_display, config, s.egl_window, nullptr);
    if (!s.egl_window || s.egl_surface == EGL_NO_SURFACE)
        fail("can't open EGL surface.");
    if (!eglMakeCurrent(s.egl_display, s.egl_surface, s.egl_surface, s.egl_context))
        fail("can't set GL context.");
    // Swaps never wait: frames follow the compositor's frame callbacks.
    eglSwapInterval(s.egl_display, 0);
}

void create_surface_and_context()
{
    WaylandState& s = wayland_state;
    s.surface = wl_compositor_create_surface(s.compositor);
    wl_surface_add_listener(s.surface, &surface_listener, nullptr);
    follow_fractional_scale();
    if (s.placement == Placement::window)
        create_toplevel();
    else
        create_layer_surface();
    // Opaque: the compositor need not draw what lies under it (and for the
    // overlay, hides and stops what does).
    wl_region* opaque = wl_compositor_create_region(s.compositor);
    wl_region_add(opaque, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_set_opaque_region(s.surface, opaque);
    wl_region_destroy(opaque);
    wl_surface_commit(s.surface);

    while (!s.configured) {
        if (quit_requested)
            std::exit(0);
        if (s.output_gone) {
            std::fflush(stdout);
            std::exit(kOutputGoneStatus);
        }
        pump_events(50);
    }
    s.size_pending = false;
    configured_size(&s.surface_width, &s.surface_height);
    s.scale_120 = wanted_scale_120();
    create_context();
    buffer_size(&host_state.width, &host_state.height);
}

// ---- frames ----
static void handle_frame_done(void*, wl_callback* callback, uint32_t)
{
    wl_callback_destroy(callback);
    wayland_state.frame_callback = nullptr;
    wayland_state.frame_asked = true;
}

static const wl_callback_listener frame_listener = {handle_frame_done};

void swap_surface()
{
    WaylandState& s = wayland_state;
    if (!s.frame_callback) {
        s.frame_callback = wl_surface_frame(s.surface);
        wl_callback_add_listener(s.frame_callback, &frame_listener, nullptr);
    }
    s.frame_asked = false;
    // Either takes effect with this commit, together with the buffer of the
    // new size.
    if (s.viewport) {
        if (s.surface_width != s.viewport_width || s.surface_height != s.viewport_height) {
            wp_viewport_set_destination(s.viewport, s.surface_width, s.surface_height);
            s.viewport_width = s.surface_width;
            s.viewport_height = s.surface_height;
        }
    } else if (int scale = s.scale_120 / kScaleDenominator; scale != s.committed_scale) {
        wl_surface_set_buffer_scale(s.surface, scale);
        s.committed_scale = scale;
    }
    if (!eglSwapBuffers(s.egl_display, s.egl_surface) && wl_display_get_error(s.display))
        fail_connection();
}

void destroy_surface_and_context()
{
    WaylandState& s = wayland_state;
    eglMakeCurrent(s.egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroySurface(s.egl_display, s.egl_surface);
    eglDestroyContext(s.egl_display, s.egl_context);
    wl_egl_window_destroy(s.egl_window);
    eglTerminate(s.egl_display);
    if (s.frame_callback)
        wl_callback_destroy(s.frame_callback);
    if (s.viewport)
        wp_viewport_destroy(s.viewport);
    if (s.fractional_scale)
        wp_fractional_scale_v1_destroy(s.fractional_scale);
    if (s.layer_surface)
        zwlr_layer_surface_v1_destroy(s.layer_surface);
    if (s.toplevel)
        xdg_toplevel_destroy(s.toplevel);
    if (s.window_surface)
        xdg_surface_destroy(s.window_surface);
    wl_surface_destroy(s.surface);
    wl_display_flush(s.display);
}
