// Fuzzes the host's option helpers: parse_int_option with arbitrary bounds
// and text, and handle_common_option behind an option loop written the way
// every effect's handler is. The settings must stay within their ranges.
#include <climits>
#include <cstring>

#include "host/options.h"
#include "tests/fuzz/option_fuzzing.h"

static void common_options_only(int argc, char** argv)
{
    static const option long_options[] = {
        {"help", no_argument, nullptr, 'h'}, COMMON_LONG_OPTIONS, {nullptr, 0, nullptr, 0}};
    for (;;) {
        int c = getopt_long(argc, argv, COMMON_SHORT_OPTIONS WAYLAND_SHORT_OPTIONS,
                            long_options, nullptr);
        if (c == -1)
            return;
        if (c == 'h')
            exit(1);
        handle_common_option(c);
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silence_streams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // parse_int_option: bounds, clamp flag and fallback from the first bytes.
    if (size >= 13) {
        int lower, upper, fallback;
        std::memcpy(&lower, data, 4);
        std::memcpy(&upper, data + 4, 4);
        std::memcpy(&fallback, data + 8, 4);
        bool clamp = data[12] & 1;
        if (lower > upper)
            std::swap(lower, upper);
        std::string text(reinterpret_cast<const char*>(data + 13), size - 13);
        int value = parse_int_option(text.c_str(), 10, lower, upper, clamp, fallback,
                                     (data[12] & 2) ? "--fuzz: " : nullptr);
        FUZZ_CHECK((value >= lower && value <= upper) || (!clamp && value == fallback));
    }

    reset_host_settings();
    FuzzArguments args(data, size);
    run_option_handler(common_options_only, args);
    FUZZ_CHECK(frame_interval_us == 0 || (frame_interval_us >= 100 && frame_interval_us <= 1000000));
    FUZZ_CHECK(vsync_interval >= 0 && vsync_interval <= 100);
    FUZZ_CHECK(dpms_setting == 0 || dpms_setting == 1);
    return 0;
}
