// feedback's option handler: fills the settings of settings.h from the
// command line and hands the common options to the host. Runs before the
// display is opened, so it touches neither X nor GL.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>

#include "effects/feedback/settings.h"
#include "host/effect.h"
#include "host/options.h"

const char* const effect_name = "feedback";

// ---- settings ----
// Each default is written once, in this table: the settings start from it
// and reset_feedback_settings() goes back to it.
static constexpr struct {
    bool grey_mode = false;
    float saturation = 1.0f;
    float lightness = 1.0f;
    int period = 5;
    float speed = 1.0f;
    int grid_cells = 8;  // across and up
    int texsize = 8;
    bool show_grid = false;
} defaults{};

bool grey_mode = defaults.grey_mode;     // -g
float saturation = defaults.saturation;  // -S value / 255
float lightness = defaults.lightness;    // -L value / 255
int period = defaults.period;            // -p, seconds per colour cycle
float speed = defaults.speed;            // -s value / 10
int grid_cols = defaults.grid_cells;     // 2 ** -c
int grid_rows = defaults.grid_cells;     // 2 ** -c
int texsize = defaults.texsize;          // -t, log2 of the texture side
bool show_grid = defaults.show_grid;     // -i

void reset_feedback_settings()
{
    grey_mode = defaults.grey_mode;
    saturation = defaults.saturation;
    lightness = defaults.lightness;
    period = defaults.period;
    speed = defaults.speed;
    grid_cols = grid_rows = defaults.grid_cells;
    texsize = defaults.texsize;
    show_grid = defaults.show_grid;
}

static const char usage_text[] =
    "%s:\n" COMMON_OPTIONS_USAGE
    "\t--grey/-g\n\t--saturation/-S <arg>\n\t--lightness/-L <arg>\n\t--period/-p <arg>\n"
    "\t--speed/-s <arg>\n\t--cells/-c <arg>\n\t--texsize/-t <arg>\n\t--grid/-i\n" WAYLAND_OPTIONS_USAGE;

void effect_handle_opts(int argc, char** argv)
{
    static const option long_options[] = {
        {"help", no_argument, nullptr, 'h'},
        {"grey", no_argument, nullptr, 'g'},
        {"saturation", required_argument, nullptr, 'S'},
        {"lightness", required_argument, nullptr, 'L'},
        {"period", required_argument, nullptr, 'p'},
        {"speed", required_argument, nullptr, 's'},
        {"cells", required_argument, nullptr, 'c'},
        {"texsize", required_argument, nullptr, 't'},
        {"grid", no_argument, nullptr, 'i'},
        COMMON_LONG_OPTIONS,
        {nullptr, 0, nullptr, 0}};

    for (;;) {
        int c = getopt_long(argc, argv, COMMON_SHORT_OPTIONS "gS:L:p:s:c:t:i" WAYLAND_SHORT_OPTIONS,
                            long_options, nullptr);
        switch (c) {
        case -1:
            return;
        case 'h':
            std::printf(usage_text, argv[0]);
            std::exit(1);
        case 'g':
            grey_mode = true;
            break;
        case 'S':
            saturation = static_cast<float>(parse_int_option(optarg, 10, 1, 255, true, 0, "--saturation: ")) / 255.0f;
            break;
        case 'L':
            lightness = static_cast<float>(parse_int_option(optarg, 10, 1, 255, true, 0, "--lightness: ")) / 255.0f;
            break;
        case 'p':
            period = parse_int_option(optarg, 10, 1, 100, true, 0, "--period: ");
            break;
        case 's':
            speed = static_cast<float>(parse_int_option(optarg, 10, 1, 100, true, 0, "--speed: ")) / 10.0f;
            break;
        case 'c':
            grid_cols = grid_rows = 1 << parse_int_option(optarg, 10, 0, 6, true, 0, "--cells: ");
            break;
        case 't':
            texsize = parse_int_option(optarg, 10, 6, 12, true, 0, "--texsize: ");
            break;
        case 'i':
            show_grid = true;
            break;
        default:  // r, x, y, M; anything else (getopt_long has said so) is ignored there
            handle_common_option(c);
            break;
        }
    }
}
