// feedback's settings after its option handler (see settings_dump.h).
#include "effects/feedback/settings.h"
#include "host/effect.h"
#include "tests/install/settings_dump.h"

// config_test compares these values, printed after parsing one option, with those of a run without
// arguments, so an effect setting left out here could change without that test seeing it.
int main(int argc, char** argv)
{
    effect_handle_opts(argc, argv);
    print_host_settings();
    print_setting("grey_mode", grey_mode);
    print_setting("saturation", saturation);
    print_setting("lightness", lightness);
    print_setting("period", period);
    print_setting("speed", speed);
    print_setting("grid_cols", grid_cols);
    print_setting("grid_rows", grid_rows);
    print_setting("texsize", texsize);
    print_setting("show_grid", show_grid);
    return 0;
}
