// The start-up choice between the X and the Wayland back end.
#include "host/back_end_choice.h"

static bool is_set(const char* value) { return value && *value; }

bool wayland_wanted(bool window_id_given, const char* daemon_window, const char* wayland_display,
                    const char* x_display)
{
    if (window_id_given || is_set(daemon_window))
        return false;
    if (wayland_display)
        return *wayland_display != '\0';
    return !is_set(x_display);
}
