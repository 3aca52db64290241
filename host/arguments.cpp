// Start-up argument and environment parsing of the host.
#include "host/arguments.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static void remove_arguments(int* argc, char** argv, int at, int count)
{
    for (int i = at; i + count <= *argc; ++i)  // also moves the terminating null
        argv[i] = argv[i + count];
    *argc -= count;
}

Window take_window_id_argument(int* argc, char** argv)
{
    for (int i = 0; i < *argc; ++i) {
        // The daemon's settings dialog spells it with two dashes.
        if (std::strcmp(argv[i], "-window-id") != 0 && std::strcmp(argv[i], "--window-id") != 0)
            continue;
        if (i + 1 >= *argc) {
            remove_arguments(argc, argv, i, 1);
            return 0;
        }
        const char* value = argv[i + 1];
        Window id;
        if (value[0] == '0' && (value[1] == 'x' || value[1] == 'X'))
            id = static_cast<Window>(std::strtol(value + 2, nullptr, 16));
        else
            id = static_cast<Window>(std::strtol(value, nullptr, 10));
        remove_arguments(argc, argv, i, 2);
        return id;
    }
    return 0;
}

bool parse_window_id_env(const char* text, Window* id)
{
    // One conversion exactly: a trailing non-space character would make the
    // %c match too, and the text is rejected. 0 names no window (and is what
    // glibc makes of "0x" with no digits, as in "0x0x"): the root search
    // then runs instead of drawing into None.
    unsigned long value;
    char trailing;
    if ((std::sscanf(text, " 0x%lx %c", &value, &trailing) == 1 ||
         std::sscanf(text, " %lu %c", &value, &trailing) == 1) &&
        value != 0) {
        *id = static_cast<Window>(value);
        return true;
    }
    return false;
}
