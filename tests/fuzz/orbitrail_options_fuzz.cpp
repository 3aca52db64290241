// Fuzzes orbitrail's option handler with arbitrary argument vectors: no
// crash, every setting within its range afterwards; the usage path (exit 1)
// is the one way out.
#include "effects/orbitrail/settings.h"
#include "host/effect.h"
#include "host/options.h"
#include "tests/fuzz/option_fuzzing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silence_streams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    reset_host_settings();
    reset_orbitrail_settings();
    FuzzArguments args(data, size);
    run_option_handler(effect_handle_opts, args);
    FUZZ_CHECK(point_count >= 100 && point_count <= 1000000);
    FUZZ_CHECK(satellite_count >= 0 && satellite_count <= 50);
    FUZZ_CHECK(camera_speed_factor >= 0.0f && camera_speed_factor <= 1.0f);
    FUZZ_CHECK(field_of_view >= 5.0f && field_of_view <= 179.0f);
    FUZZ_CHECK(curve_line_width >= 1 && curve_line_width <= 100);
    FUZZ_CHECK(satellite_line_width >= 1 && satellite_line_width <= 100);
    FUZZ_CHECK(simplify_cutoff >= 0.0f && simplify_cutoff <= 100.0f);
    FUZZ_CHECK(frame_interval_us == 0 || (frame_interval_us >= 100 && frame_interval_us <= 1000000));
    FUZZ_CHECK(vsync_interval >= 0 && vsync_interval <= 100);
    FUZZ_CHECK(dpms_setting == 0 || dpms_setting == 1);
    return 0;
}
