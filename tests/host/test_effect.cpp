// A test effect for the host's own tests: records every entry-point call, the
// sizes it sees and the frame times it gets, one line each, to the file named
// by HOSTTEST_LOG, and clears the window to a fixed colour (51, 102, 153).
// HOSTTEST_DRAW_MS makes every frame that many milliseconds slow.
#include <epoxy/gl.h>
#include <getopt.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "host/effect.h"
#include "host/options.h"
#include "host/x11/x11_host.h"

const char* const effect_name = "hosttest";

static FILE* log_file = nullptr;  // HOSTTEST_LOG, line-buffered; null = no log
static long draw_sleep_us = 0;     // HOSTTEST_DRAW_MS: each frame takes this long before it draws

static void log_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void log_line(const char* format, ...)
{
    if (!log_file)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(log_file, format, args);
    va_end(args);
    std::fputc('\n', log_file);
    std::fflush(log_file);
}

static const char usage_text[] =
    "%s:\n" COMMON_OPTIONS_USAGE "\t--colour/-c <arg>\n" WAYLAND_OPTIONS_USAGE;

void effect_handle_opts(int argc, char** argv)
{
    if (const char* path = std::getenv("HOSTTEST_LOG"))
        log_file = std::fopen(path, "w");
    if (const char* ms = std::getenv("HOSTTEST_DRAW_MS"))
        draw_sleep_us = std::atol(ms) * 1000;
    log_line("handle_opts %d", argc);
    for (int i = 0; i < argc; ++i)
        log_line("arg %s", argv[i]);

    static const option long_options[] = {{"help", no_argument, nullptr, 'h'},
                                          {"colour", required_argument, nullptr, 'c'},
                                          COMMON_LONG_OPTIONS,
                                          {nullptr, 0, nullptr, 0}};
    for (;;) {
        int c = getopt_long(argc, argv, COMMON_SHORT_OPTIONS "c:" WAYLAND_SHORT_OPTIONS,
                            long_options, nullptr);
        switch (c) {
        case -1:
            // The host has seeded random() by now: the start second and the
            // first number drawn show whether programs started together differ.
            log_line("seeded %ld %ld", static_cast<long>(std::time(nullptr)), random());
            log_line("settings root=%d interval=%d vsync=%d dpms=%d", root_mode, frame_interval_us,
                     vsync_interval, dpms_setting);
            return;
        case 'h':
            std::printf(usage_text, argv[0]);
            std::exit(1);
        case 'c':
            log_line("colour %s", optarg);
            break;
        default:
            handle_common_option(c);
            break;
        }
    }
}

void effect_init(HostState* hs)
{
    // The X back end's window and root (0 on Wayland), which the placement
    // tests check.
    log_line("init %d %d window=0x%lx root=0x%lx gl_loader=%d", hs->width, hs->height, x11_state.window,
             x11_state.root, gl_loader_ready);
    glViewport(0, 0, hs->width, hs->height);
}

void effect_reshape(HostState* hs)
{
    log_line("reshape %d %d", hs->width, hs->height);
    glViewport(0, 0, hs->width, hs->height);
}

void effect_draw(HostState*, double now, float frame_time)
{
    log_line("draw %.6f %.6f", now, frame_time);
    // A slow frame, as real drawing is: a signal does not cut it short.
    timespec left{draw_sleep_us / 1000000, draw_sleep_us % 1000000 * 1000};
    while (draw_sleep_us && nanosleep(&left, &left) != 0) {
    }
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void effect_cleanup(HostState*)
{
    log_line("cleanup");
    if (log_file)
        std::fclose(log_file);
    log_file = nullptr;
}
