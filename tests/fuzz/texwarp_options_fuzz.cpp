// Fuzzes texwarp's option handler with arbitrary argument vectors: no
// crash, every setting within its range afterwards, and an image folder
// handed to the producer only when it is one; the usage path (exit 1) is the
// one way out.
#include <sys/stat.h>

#include "effects/texwarp/options.h"
#include "effects/texwarp/producer.h"
#include "host/effect.h"
#include "host/options.h"
#include "tests/fuzz/option_fuzzing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silence_streams();
    return 0;
}

static bool power_of_two_between(unsigned int n, unsigned int lower, unsigned int upper)
{
    return n >= lower && n <= upper && (n & (n - 1)) == 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    reset_host_settings();
    reset_texwarp_settings();
    reset_texture_producer();
    FuzzArguments args(data, size);
    run_option_handler(effect_handle_opts, args);
    FUZZ_CHECK(blur >= 0 && blur <= 10);
    FUZZ_CHECK(speed_complement >= 0 && speed_complement <= 20);
    FUZZ_CHECK(scale >= 0 && scale <= 20);
    FUZZ_CHECK(power_of_two_between(cells, 16, 256));
    FUZZ_CHECK(power_of_two_between(cellresolution, 16, 256));
    FUZZ_CHECK(texinterval >= 1 && texinterval <= 3600);
    FUZZ_CHECK(texfadeinterval >= 0.1f - 1e-6f && texfadeinterval <= 10.0f + 1e-6f);
    FUZZ_CHECK(gentexsize >= 16 && gentexsize <= 4096 && (gentexsize & (gentexsize - 1)) == 0);
    if (!texture_producer.image_dir.empty()) {
        struct stat st;
        FUZZ_CHECK(stat(texture_producer.image_dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    }
    FUZZ_CHECK(frame_interval_us == 0 || (frame_interval_us >= 100 && frame_interval_us <= 1000000));
    FUZZ_CHECK(vsync_interval >= 0 && vsync_interval <= 100);
    FUZZ_CHECK(dpms_setting == 0 || dpms_setting == 1);
    return 0;
}
