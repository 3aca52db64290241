// The Wayland back end's pure decisions (rules.h).
#include "host/wayland/rules.h"

#include <cctype>
#include <cstdio>

Placement placement_for(bool root_mode, bool overlay_mode)
{
    if (overlay_mode)
        return Placement::overlay;
    return root_mode ? Placement::background : Placement::window;
}

int pick_egl_config(const EglConfigBits* configs, int count)
{
    int with_alpha = -1;
    for (int i = 0; i < count; ++i) {
        const EglConfigBits& c = configs[i];
        if (c.red != 8 || c.green != 8 || c.blue != 8)
            continue;
        if (c.alpha == 0)
            return i;
        if (with_alpha < 0)
            with_alpha = i;
    }
    return with_alpha;
}

void own_window_size(int configured_width, int configured_height, int output_width_px,
                     int output_height_px, int output_scale_120, int* width, int* height)
{
    int scale_120 = output_scale_120 > 0 ? output_scale_120 : kScaleDenominator;
    int chosen_width = output_width_px > 0 ? output_width_px * kScaleDenominator / scale_120 / 3 : 640;
    int chosen_height = output_height_px > 0 ? output_height_px * kScaleDenominator / scale_120 / 3 : 480;
    *width = configured_width > 0 ? configured_width : chosen_width > 0 ? chosen_width : 1;
    *height = configured_height > 0 ? configured_height : chosen_height > 0 ? chosen_height : 1;
}

int buffer_scale_for(const int* output_scales, int count, int fallback)
{
    int scale = 0;
    for (int i = 0; i < count; ++i)
        if (output_scales[i] > scale)
            scale = output_scales[i];
    return scale > 0 ? scale : fallback > 0 ? fallback : 1;
}

int scaled_length(int length, int scale_120)
{
    // Sizes and scales are positive: halfway away from zero is halfway up.
    long long pixels = (static_cast<long long>(length) * scale_120 + kScaleDenominator / 2) /
                       kScaleDenominator;
    return pixels > 0 ? static_cast<int>(pixels) : 1;
}

ChildEnd child_end_action(Placement placement, bool locking, bool exited, int status)
{
    if (exited && status == kOutputGoneStatus)
        return ChildEnd::forget;
    // Under a lock nothing but the lock's holding ends the saver: an output
    // that lost its picture however it did is covered again.
    if (locking)
        return ChildEnd::replace;
    if (!exited)
        return ChildEnd::end_all_failed;  // a crash: no picture should stay half there
    if (status != 0)
        return ChildEnd::end_all_failed;
    // Ended cleanly: an overlay by the user's input, which ends the saver on
    // every output; a wallpaper only by a signal sent to it alone.
    return placement == Placement::overlay ? ChildEnd::end_all : ChildEnd::forget;
}

void describe_lock_end(bool exited, int code, char* text, int size)
{
    // The shell's own statuses for a command it could not run.
    if (exited && code == 127)
        std::snprintf(text, size, "was not found (status 127)");
    else if (exited && code == 126)
        std::snprintf(text, size, "could not be run (status 126)");
    else if (exited && code > 128 && code < 128 + 65)  // the shell's status for a command's signal
        std::snprintf(text, size, "ended by signal %d (status %d)", code - 128, code);
    else if (exited)
        std::snprintf(text, size, "failed with status %d", code);
    else
        std::snprintf(text, size, "ended by signal %d", code);
}

bool is_blank(const char* text)
{
    for (; *text; ++text)
        if (!std::isspace(static_cast<unsigned char>(*text)))
            return false;
    return true;
}
