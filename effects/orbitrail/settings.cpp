// orbitrail's option handler: getopt_long over the whole vector, the effect's
// own options bounded by parse_int_option, the common ones handed to the host.
#include "effects/orbitrail/settings.h"

#include <getopt.h>

#include <cstdio>
#include <cstdlib>

#include "host/effect.h"
#include "host/options.h"

const char* const effect_name = "orbitrail";

// ---- settings ----
// Each default is written once, in this table: the settings start from it
// and reset_orbitrail_settings() goes back to it.
static constexpr struct {
    int point_count = 100000;
    int satellite_count = 25;
    float camera_speed_factor = 0.3f;
    float field_of_view = 45.0f;
    float field_of_view_rate = 0.1f;
    int curve_line_width = 2;
    int satellite_line_width = 16;
    float simplify_cutoff = 0.2f;
} defaults{};

int point_count = defaults.point_count;                  // N
int satellite_count = defaults.satellite_count;          // satellites
float camera_speed_factor = defaults.camera_speed_factor;  // camera speed factor
float field_of_view = defaults.field_of_view;            // degrees
float field_of_view_rate = defaults.field_of_view_rate;  // sweep rate; sign flips at the limits
int curve_line_width = defaults.curve_line_width;        // pixels
int satellite_line_width = defaults.satellite_line_width;  // pixels
float simplify_cutoff = defaults.simplify_cutoff;        // curve units

void reset_orbitrail_settings()
{
    point_count = defaults.point_count;
    satellite_count = defaults.satellite_count;
    camera_speed_factor = defaults.camera_speed_factor;
    field_of_view = defaults.field_of_view;
    field_of_view_rate = defaults.field_of_view_rate;
    curve_line_width = defaults.curve_line_width;
    satellite_line_width = defaults.satellite_line_width;
    simplify_cutoff = defaults.simplify_cutoff;
}

// Every option that takes a value shows " <arg>", as the common ones do.
static const char usage_text[] =
    "%s:\n" COMMON_OPTIONS_USAGE
    "\t--num-points/-n <arg>\n\t--num-satellites/-s <arg>\n\t--camera-speed/-c <arg>\n"
    "\t--camera-angle/-a <arg>\n\t--line-width/-l <arg>\n\t--line-width-sat/-w <arg>\n"
    "\t--line-cutoff/-o <arg>\n" WAYLAND_OPTIONS_USAGE;

static const option long_options[] = {
    {"help", no_argument, nullptr, 'h'},
    COMMON_LONG_OPTIONS,
    {"num-points", required_argument, nullptr, 'n'},
    {"num-satellites", required_argument, nullptr, 's'},
    {"camera-speed", required_argument, nullptr, 'c'},
    {"camera-angle", required_argument, nullptr, 'a'},
    {"line-width", required_argument, nullptr, 'l'},
    {"line-width-sat", required_argument, nullptr, 'w'},
    {"line-cutoff", required_argument, nullptr, 'o'},
    {nullptr, 0, nullptr, 0},
};

void effect_handle_opts(int argc, char** argv)
{
    // Every option clamps to its range, so parse_int_option's fallback (0)
    // is never used: the defaults stand only in the table above.
    for (;;) {
        int c = getopt_long(argc, argv, COMMON_SHORT_OPTIONS "n:s:c:a:l:w:o:" WAYLAND_SHORT_OPTIONS,
                            long_options, nullptr);
        switch (c) {
        case -1:
            return;
        case 'h':
            std::printf(usage_text, argv[0]);
            std::exit(1);
        case 'n':
            point_count = parse_int_option(optarg, 10, 100, 1000000, true, 0, "--num-points: ");
            break;
        case 's':
            satellite_count = parse_int_option(optarg, 10, 0, 50, true, 0, "--num-satellites: ");
            break;
        case 'c':
            camera_speed_factor = static_cast<float>(
                parse_int_option(optarg, 10, 0, 100, true, 0, "--camera-speed: ") * 0.01);
            break;
        case 'a':
            field_of_view = static_cast<float>(
                parse_int_option(optarg, 10, 5, 179, true, 0, "--camera-angle: "));
            field_of_view_rate = 0.0f;  // a chosen angle stays fixed
            break;
        case 'l':
            curve_line_width = parse_int_option(optarg, 10, 1, 100, true, 0, "--line-width: ");
            break;
        case 'w':
            satellite_line_width = parse_int_option(optarg, 10, 1, 100, true, 0, "--line-width-sat: ");
            break;
        case 'o':
            simplify_cutoff = static_cast<float>(
                parse_int_option(optarg, 10, 0, 10000, true, 0, "--line-cutoff: ") * 0.01);
            break;
        default:  // r, x, y, M; anything else (getopt_long has said so) is ignored there
            handle_common_option(c);
            break;
        }
    }
}
