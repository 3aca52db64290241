// Fuzzes feedback's option handler with arbitrary argument vectors: no
// crash, every setting within its range afterwards; the usage path (exit 1)
// is the one way out.
#include "effects/feedback/settings.h"
#include "host/effect.h"
#include "host/options.h"
#include "tests/fuzz/option_fuzzing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silence_streams();
    return 0;
}

static bool power_of_two_up_to_64(int n)
{
    return n >= 1 && n <= 64 && (n & (n - 1)) == 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    reset_host_settings();
    reset_feedback_settings();
    FuzzArguments args(data, size);
    run_option_handler(effect_handle_opts, args);
    FUZZ_CHECK(saturation >= 1.0f / 255 && saturation <= 1.0f);
    FUZZ_CHECK(lightness >= 1.0f / 255 && lightness <= 1.0f);
    FUZZ_CHECK(period >= 1 && period <= 100);
    FUZZ_CHECK(speed >= 0.1f && speed <= 10.0f);
    FUZZ_CHECK(power_of_two_up_to_64(grid_cols) && grid_rows == grid_cols);
    FUZZ_CHECK(texsize >= 6 && texsize <= 12);
    FUZZ_CHECK(frame_interval_us == 0 || (frame_interval_us >= 100 && frame_interval_us <= 1000000));
    FUZZ_CHECK(vsync_interval >= 0 && vsync_interval <= 100);
    FUZZ_CHECK(dpms_setting == 0 || dpms_setting == 1);
    return 0;
}
