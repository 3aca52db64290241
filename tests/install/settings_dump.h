// Settings dumps: small programs made of one effect's option handler and a
// main() that prints every setting after parsing the command line, one
// "name=value" line each on standard output. The settings-file check runs
// them to learn what the handler starts from and what an option changes.
#pragma once

#include <cstdio>

#include "host/options.h"

inline void print_setting(const char* name, double value) { std::printf("%s=%.9g\n", name, value); }

inline void print_host_settings()
{
    print_setting("root_mode", root_mode);
    print_setting("frame_interval_us", frame_interval_us);
    print_setting("vsync_interval", vsync_interval);
    print_setting("dpms_setting", dpms_setting);
}
