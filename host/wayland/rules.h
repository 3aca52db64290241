// The Wayland back end's decisions that need no compositor: placement, the
// EGL config, the own window's size, the buffer scale and the buffer's size
// at a fractional scale, and what the process
// the user started does when one of its drawing processes ends. Pure, so they
// are tested without a compositor.
#pragma once

// Where the picture goes.
enum class Placement {
    window,      // an xdg_toplevel
    background,  // the background layer of every output (--root)
    overlay,     // the overlay layer of every output, above all windows (--overlay)
};

// --overlay wins over --root: the saver placement asked for by name.
Placement placement_for(bool root_mode, bool overlay_mode);

// Colour sizes of one EGL config.
struct EglConfigBits {
    int red, green, blue, alpha;
};

// The config to draw with: red, green and blue of exactly 8 bits (a deeper
// one is listed first for an 8-bit request and shows black on some
// compositors), no alpha channel preferred (an opaque surface); -1 when none
// has exactly 8 bits.
int pick_egl_config(const EglConfigBits* configs, int count);

// The denominator of a scale given in 120ths, as the fractional-scale
// protocol gives it (180: 1.5).
constexpr int kScaleDenominator = 120;

// The surface size of the own window: what the compositor configured, or,
// where it lets the client choose (0), a third of the output's size in
// surface units at the scale output_scale_120 / 120; 640 x 480 when no output
// has told its size yet.
void own_window_size(int configured_width, int configured_height, int output_width_px,
                     int output_height_px, int output_scale_120, int* width, int* height);

// The buffer scale for a surface on outputs of these scales: the largest, so
// that no output shows it magnified; fallback when it is on none yet.
int buffer_scale_for(const int* output_scales, int count, int fallback);

// Buffer pixels along a surface side of `length` surface units drawn at
// scale_120 / 120: the product rounded halfway away from zero, as the
// fractional-scale protocol asks; at least 1.
int scaled_length(int length, int scale_120);

// The status with which a drawing process tells that its output went away.
constexpr int kOutputGoneStatus = 3;

// What the process the user started does when one of its drawing processes
// ends (exited: by exit with this status, else by this signal).
enum class ChildEnd {
    forget,          // the rest go on (its output went away; a wallpaper stopped alone)
    end_all,         // the saver is over: the others are ended, status 0
    end_all_failed,  // the others are ended, status 1 (the process said why, or crashed)
    replace,         // --lock: its output is covered again by a new one, and the lock runs
};
ChildEnd child_end_action(Placement placement, bool locking, bool exited, int status);

// How a run of the lock command ended, for its one line ("was not found
// (status 127)", "ended by signal 11 (status 139)" as the shell reports a
// command's signal); exited and code as for child_end_action. Writes at
// most size bytes, terminated.
void describe_lock_end(bool exited, int code, char* text, int size);

// Whether a blank text (empty or white space only), which as a lock command
// would "lock" by doing nothing and leave the session open.
bool is_blank(const char* text);
