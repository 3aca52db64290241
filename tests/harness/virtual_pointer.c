/* A pointer for a headless compositor, held while it runs: it makes a
 * virtual pointer (wlr virtual-pointer protocol, which sway offers) on the
 * default seat, so that the seat has a pointer from the start, and moves it
 * by 5, 5 on SIGUSR1 and clicks the left button on SIGUSR2; SIGTERM ends it.
 * Debian 12 packages no such tool. The protocol's two interfaces are written
 * out here as libwayland's tables (requests in the protocol's order). */
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

extern const struct wl_interface virtual_pointer_interface;

static const struct wl_interface* create_types[] = {&wl_seat_interface, &virtual_pointer_interface};
static const struct wl_message manager_requests[] = {
    {"create_virtual_pointer", "?on", create_types},
    {"destroy", "", NULL},
};
static const struct wl_interface manager_interface = {
    "zwlr_virtual_pointer_manager_v1", 1, 2, manager_requests, 0, NULL,
};

static const struct wl_interface* no_types[] = {NULL, NULL, NULL, NULL, NULL};
static const struct wl_message pointer_requests[] = {
    {"motion", "uff", no_types},           {"motion_absolute", "uuuuu", no_types},
    {"button", "uuu", no_types},           {"axis", "uuf", no_types},
    {"frame", "", no_types},               {"axis_source", "u", no_types},
    {"axis_stop", "uu", no_types},         {"axis_discrete", "uufi", no_types},
    {"destroy", "", no_types},
};
const struct wl_interface virtual_pointer_interface = {
    "zwlr_virtual_pointer_v1", 1, 9, pointer_requests, 0, NULL,
};
enum { MOTION = 0, BUTTON = 2, FRAME = 4 };
enum { BUTTON_LEFT = 0x110 };

static struct wl_seat* seat;             /* the first seat offered */
static struct wl_proxy* manager;         /* the virtual-pointer manager */

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version)
{
    (void)data;
    (void)version;
    if (!seat && strcmp(interface, "wl_seat") == 0)
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    else if (!manager && strcmp(interface, manager_interface.name) == 0)
        manager = wl_registry_bind(registry, name, &manager_interface, 1);
}
static void global_remove(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}
static const struct wl_registry_listener registry_listener = {global, global_remove};

static uint32_t now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint32_t)(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

int main(void)
{
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "virtual_pointer: no compositor\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (!seat || !manager) {
        fprintf(stderr, "virtual_pointer: the compositor offers no %s\n", seat ? manager_interface.name : "seat");
        return 1;
    }
    struct wl_proxy* pointer = wl_proxy_marshal_flags(manager, 0, &virtual_pointer_interface, 1, 0, seat, NULL);
    wl_display_roundtrip(display);

    sigset_t wanted;
    sigemptyset(&wanted);
    sigaddset(&wanted, SIGUSR1);
    sigaddset(&wanted, SIGUSR2);
    sigaddset(&wanted, SIGTERM);
    sigprocmask(SIG_BLOCK, &wanted, NULL);
    for (int signal_number = 0; sigwait(&wanted, &signal_number) == 0 && signal_number != SIGTERM;) {
        if (signal_number == SIGUSR1) {
            wl_proxy_marshal_flags(pointer, MOTION, NULL, 1, 0, now_ms(), wl_fixed_from_int(5), wl_fixed_from_int(5));
            wl_proxy_marshal_flags(pointer, FRAME, NULL, 1, 0);
        } else {
            const uint32_t pressed = 1, released = 0;
            wl_proxy_marshal_flags(pointer, BUTTON, NULL, 1, 0, now_ms(), BUTTON_LEFT, pressed);
            wl_proxy_marshal_flags(pointer, FRAME, NULL, 1, 0);
            wl_proxy_marshal_flags(pointer, BUTTON, NULL, 1, 0, now_ms(), BUTTON_LEFT, released);
            wl_proxy_marshal_flags(pointer, FRAME, NULL, 1, 0);
        }
        if (wl_display_roundtrip(display) < 0)
            return 1;
    }
    wl_display_disconnect(display);
    return 0;
}
