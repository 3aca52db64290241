// orbitrail's settings after its option handler (see settings_dump.h).
#include "effects/orbitrail/settings.h"
#include "host/effect.h"
#include "tests/install/settings_dump.h"

int main(int argc, char** argv)
{
    // Parsing has to come before the first print: without arguments, the values printed are the
    // starting ones that config_test holds the settings file's defaults to.
    effect_handle_opts(argc, argv);
    print_host_settings();
    // config_test keys its map by these names, so one repeated here would overwrite the earlier
    // value.
    print_setting("point_count", point_count);
    print_setting("satellite_count", satellite_count);
    print_setting("camera_speed_factor", camera_speed_factor);
    print_setting("field_of_view", field_of_view);
    print_setting("field_of_view_rate", field_of_view_rate);
    print_setting("curve_line_width", curve_line_width);
    print_setting("satellite_line_width", satellite_line_width);
    print_setting("simplify_cutoff", simplify_cutoff);
    return 0;
}
