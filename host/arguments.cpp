// Start-up argument and environment parsing of the host.
#include "host/arguments.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const unsigned long long largest_window_id = 0xffffffffULL;  // X ids are 32 bits

static void remove_arguments(int* argc, char** argv, int at, int count)
{
    for (int i = at; i + count <= *argc; ++i)  // also moves the terminating null
        argv[i] = argv[i + count];
    *argc -= count;
}

// A -window-id value: "0x"/"0X" and hex digits, else decimal, read like
// strtol does (white space and a sign before it, anything after the number
// ignored), but kept to the 32 bits of an X id: a larger or negative value
// would be cut by Xlib to some other window. No digits at all: no number.
static WindowIdText read_window_id(const char* value, WindowId* id)
{
    bool hex = value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
    const char* digits = hex ? value + 2 : value;
    errno = 0;
    char* end;
    long long number = std::strtoll(digits, &end, hex ? 16 : 10);
    if (end == digits)
        return WindowIdText::not_a_number;
    if (errno == ERANGE || number < 0 || static_cast<unsigned long long>(number) > largest_window_id)
        return WindowIdText::out_of_range;
    *id = static_cast<WindowId>(number);
    return WindowIdText::valid;
}

WindowIdArgument take_window_id_argument(int* argc, char** argv)
{
    for (int i = 0; i < *argc; ++i) {
        // The daemon's settings dialog spells it with two dashes.
        if (std::strcmp(argv[i], "-window-id") != 0 && std::strcmp(argv[i], "--window-id") != 0)
            continue;
        if (i + 1 >= *argc) {
            remove_arguments(argc, argv, i, 1);
            return {WindowIdText::absent, 0, nullptr};
        }
        WindowIdArgument result{WindowIdText::valid, 0, argv[i + 1]};
        result.kind = read_window_id(result.value, &result.id);
        remove_arguments(argc, argv, i, 2);
        return result;
    }
    return {WindowIdText::absent, 0, nullptr};
}

bool take_root_argument(int* argc, char** argv)
{
    bool found = false;
    for (int i = 0; i < *argc;) {
        if (std::strcmp(argv[i], "-root") == 0) {
            remove_arguments(argc, argv, i, 1);
            found = true;
        } else {
            ++i;
        }
    }
    return found;
}

WindowIdText parse_window_id_env(const char* text, WindowId* id)
{
    // One conversion exactly: a trailing non-space character would make the
    // %c match too, and the text is rejected. 0 names no window (and is what
    // glibc makes of "0x" with no digits, as in "0x0x"): the root search
    // then runs instead of drawing into None. The conversions take a sign
    // and saturate: a negative or huge number comes out above 32 bits.
    unsigned long value;
    char trailing;
    if (std::sscanf(text, " 0x%lx %c", &value, &trailing) != 1 &&
        std::sscanf(text, " %lu %c", &value, &trailing) != 1)
        return WindowIdText::not_a_number;
    if (value > largest_window_id)
        return WindowIdText::out_of_range;
    if (value == 0)
        return WindowIdText::not_a_number;
    *id = static_cast<WindowId>(value);
    return WindowIdText::valid;
}
