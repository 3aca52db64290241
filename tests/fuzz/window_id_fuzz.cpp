// Fuzzes the daemon's window id as XSCREENSAVER_WINDOW gives it
// (parse_window_id_env) and the -window-id argument pair
// (take_window_id_argument) with arbitrary bytes.
#include <cctype>
#include <cstring>

#include "host/arguments.h"
#include "tests/fuzz/option_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The environment value: the bytes up to the first NUL.
    std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    const WindowId untouched = 0x5eed;
    WindowId id = untouched;
    if (parse_window_id_env(text.c_str(), &id) == WindowIdText::valid) {
        // Accepted: a window (not None) of 32 bits, and a number is the last
        // thing in the text, white space aside.
        FUZZ_CHECK(id != 0 && id <= 0xffffffffUL);
        size_t end = text.find_last_not_of(" \t\n\v\f\r");
        FUZZ_CHECK(end != std::string::npos && std::isxdigit(static_cast<unsigned char>(text[end])));
    } else {
        FUZZ_CHECK(id == untouched);
    }

    // The argument vector: "-window-id" (or "--window-id") and its value leave it, the rest
    // keeps its order and the vector stays null-terminated.
    FuzzArguments args(data, size);
    std::vector<std::string> before(args.argv(), args.argv() + args.argc());
    int argc = args.argc();
    WindowIdArgument taken = take_window_id_argument(&argc, args.argv());
    FUZZ_CHECK(taken.kind == WindowIdText::valid ? taken.id <= 0xffffffffUL : taken.id == 0);
    FUZZ_CHECK(argc >= args.argc() - 2 && argc <= args.argc());
    FUZZ_CHECK(args.argv()[argc] == nullptr);
    if (argc < args.argc()) {
        size_t at = 0;  // the first spelling of the flag, as the host looks for it
        while (before[at] != "-window-id" && before[at] != "--window-id")
            ++at;
        for (int i = 0; i < argc; ++i)
            FUZZ_CHECK(before[size_t(i) < at ? i : i + (args.argc() - argc)] == args.argv()[i]);
    }
    return 0;
}
