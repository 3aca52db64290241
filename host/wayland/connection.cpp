// The Wayland connection's traffic and its two faults: the compositor gone
// (one line, status 1) and a protocol error (one line naming it, status 1).
// libwayland prints a protocol error itself: its line is kept and becomes
// ours, so that the fault takes one line in all.
#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/host.h"
#include "host/wayland/wayland_host.h"

// ---- module state ----
static char last_log_line[512];  // libwayland's newest log line, newline dropped

static void keep_log_line(const char* format, va_list arguments)
{
    std::vsnprintf(last_log_line, sizeof last_log_line, format, arguments);
    size_t length = std::strlen(last_log_line);
    while (length > 0 && last_log_line[length - 1] == '\n')
        last_log_line[--length] = '\0';
}

void capture_wayland_log() { wl_log_set_handler_client(keep_log_line); }

void fail_connection()
{
    wl_display* display = wayland_state.display;
    if (wl_display_get_error(display) == EPROTO) {
        if (last_log_line[0]) {
            std::fprintf(stderr, "%s: Wayland protocol error: %s\n", host_state.program_name,
                         last_log_line);
        } else {
            const wl_interface* interface = nullptr;
            uint32_t id = 0;
            uint32_t code = wl_display_get_protocol_error(display, &interface, &id);
            std::fprintf(stderr, "%s: Wayland protocol error %u on %s@%u\n",
                         host_state.program_name, code, interface ? interface->name : "?", id);
        }
    } else if (!wayland_state.has_starter) {
        // A drawing process started per output stays quiet: the process the
        // user started says it once.
        std::fprintf(stderr, "%s: lost the connection to the Wayland compositor\n",
                     host_state.program_name);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(1);  // no exit handlers: the GL driver's would talk to the dead connection
}

void pump_events(int timeout_ms, int also_fd)
{
    wl_display* display = wayland_state.display;
    while (wl_display_prepare_read(display) != 0)
        if (wl_display_dispatch_pending(display) < 0)
            fail_connection();
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        fail_connection();
    }
    pollfd ready[2] = {{wl_display_get_fd(display), POLLIN, 0}, {also_fd, POLLIN, 0}};
    if (poll(ready, also_fd >= 0 ? 2 : 1, timeout_ms) > 0 &&  // a signal cuts it short
        ready[0].revents != 0) {
        if (wl_display_read_events(display) < 0)
            fail_connection();
    } else {
        wl_display_cancel_read(display);
    }
    if (wl_display_dispatch_pending(display) < 0)
        fail_connection();
}
