// Keyboard and pointer of the first seat. In the own window, keys become
// characters for the loop ("f", "q", Escape, ...); over an overlay, the first
// key press, button press or pointer motion ends the saver. A wallpaper takes
// no input at all.
#include <sys/mman.h>
#include <unistd.h>

#include <xkbcommon/xkbcommon.h>

#include "host/wayland/wayland_host.h"

// ---- module state ----
static wl_keyboard* keyboard = nullptr;
static wl_pointer* pointer = nullptr;
static xkb_context* keys_context = nullptr;
static xkb_keymap* keymap = nullptr;
static xkb_state* key_state = nullptr;
constexpr int kMaxTyped = 32;            // keys between two frames; more are dropped
static char typed[kMaxTyped];            // characters typed since the last take_typed_keys
static int typed_count = 0;
static bool input_seen = false;          // an overlay has had input (since the last take, under --lock)
static wl_fixed_t pointer_x = 0;         // where the pointer entered or last was, surface units
static wl_fixed_t pointer_y = 0;

// ---- keyboard ----
static void handle_keymap(void*, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size)
{
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
        close(fd);
        return;
    }
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (text == MAP_FAILED)
        return;
    xkb_keymap* new_keymap = xkb_keymap_new_from_string(
        keys_context, static_cast<const char*>(text), XKB_KEYMAP_FORMAT_TEXT_V1,
        XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(text, size);
    if (!new_keymap)
        return;
    xkb_state_unref(key_state);
    xkb_keymap_unref(keymap);
    keymap = new_keymap;
    key_state = xkb_state_new(keymap);
}

// Keys already held when the surface got the focus are no input of ours.
static void handle_enter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}

static void handle_leave(void*, wl_keyboard*, uint32_t, wl_surface*) {}

static void handle_key(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state)
{
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED)
        return;
    if (wayland_state.placement == Placement::overlay) {
        input_seen = true;
        return;
    }
    if (!key_state || typed_count == kMaxTyped)
        return;
    // The character the key gives with the modifiers held, control
    // characters included (Ctrl-C gives 3), as X's key lookup does; evdev
    // codes are 8 below xkb's.
    char text[8];
    if (xkb_state_key_get_utf8(key_state, key + 8, text, sizeof text) > 0)
        typed[typed_count++] = text[0];
}

static void handle_modifiers(void*, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
                             uint32_t locked, uint32_t group)
{
    if (key_state)
        xkb_state_update_mask(key_state, depressed, latched, locked, 0, 0, group);
}

static void handle_repeat_info(void*, wl_keyboard*, int32_t, int32_t) {}

static const wl_keyboard_listener keyboard_listener = {
    handle_keymap, handle_enter, handle_leave, handle_key, handle_modifiers, handle_repeat_info};

// ---- pointer (overlay only) ----
static void handle_pointer_enter(void*, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t x,
                                 wl_fixed_t y)
{
    pointer_x = x;
    pointer_y = y;
}

static void handle_pointer_leave(void*, wl_pointer*, uint32_t, wl_surface*) {}

// A motion event that does not move (a compositor may send one as the
// surface appears under a resting pointer) is no input.
static void handle_motion(void*, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y)
{
    if (x != pointer_x || y != pointer_y)
        input_seen = true;
    pointer_x = x;
    pointer_y = y;
}

static void handle_button(void*, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state)
{
    if (state == WL_POINTER_BUTTON_STATE_PRESSED)
        input_seen = true;
}

static void handle_axis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}

// The seat is bound at version 4: the events from frame on are never sent.
static const wl_pointer_listener pointer_listener = {
    handle_pointer_enter, handle_pointer_leave, handle_motion, handle_button, handle_axis,
    nullptr,              nullptr,              nullptr,       nullptr,       nullptr};

// ---- seat ----
// A device that comes and goes (a virtual keyboard, a hot-plugged mouse)
// takes the seat's capability with it: the old object is then dead, and a new
// one is taken when the capability returns.
static void handle_capabilities(void*, wl_seat* seat, uint32_t capabilities)
{
    bool wants_keys = wayland_state.placement != Placement::background;
    bool wants_pointer = wayland_state.placement == Placement::overlay;
    bool has_keys = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    bool has_pointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    if (keyboard && !has_keys) {
        wl_keyboard_release(keyboard);
        keyboard = nullptr;
    }
    if (pointer && !has_pointer) {
        wl_pointer_release(pointer);
        pointer = nullptr;
    }
    if (wants_keys && has_keys && !keyboard) {
        keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(keyboard, &keyboard_listener, nullptr);
    }
    if (wants_pointer && has_pointer && !pointer) {
        pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(pointer, &pointer_listener, nullptr);
    }
}

static void handle_seat_name(void*, wl_seat*, const char*) {}

static const wl_seat_listener seat_listener = {handle_capabilities, handle_seat_name};

void watch_seat(wl_seat* seat)
{
    if (wayland_state.placement == Placement::background)
        return;
    if (!keys_context)
        keys_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    wl_seat_add_listener(seat, &seat_listener, nullptr);
}

int take_typed_keys(char* keys, int max)
{
    int count = typed_count < max ? typed_count : max;
    for (int i = 0; i < count; ++i)
        keys[i] = typed[i];
    typed_count = 0;
    return count;
}

bool overlay_input_seen() { return input_seen; }

bool take_overlay_input()
{
    bool seen = input_seen;
    input_seen = false;
    return seen;
}
