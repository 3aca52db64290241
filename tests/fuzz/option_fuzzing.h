// Shared by the option-handler fuzzers: an argument vector made from the
// fuzzer's bytes, the usage path's exit caught and turned into a return, and
// the handlers' warnings sent nowhere (the sanitizers still report on fd 2).
#pragma once

#include <getopt.h>
#include <setjmp.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The bytes split at each NUL into arguments after argv[0] ("fuzz"), at most
// max_args of them. The strings are owned by the object; argv() is a fresh,
// null-terminated vector that the handler may permute.
class FuzzArguments {
public:
    FuzzArguments(const uint8_t* data, size_t size, size_t max_args = 64)
    {
        texts_.push_back("fuzz");
        std::string current;
        for (size_t i = 0; i < size && texts_.size() <= max_args; ++i) {
            if (data[i] == 0) {
                texts_.push_back(current);
                current.clear();
            } else {
                current += char(data[i]);
            }
        }
        if (!current.empty() && texts_.size() <= max_args)
            texts_.push_back(current);
        for (auto& t : texts_)
            pointers_.push_back(&t[0]);
        pointers_.push_back(nullptr);
    }
    int argc() const { return int(pointers_.size()) - 1; }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

// exit() is linked as __wrap_exit (-Wl,--wrap=exit): while an option handler
// runs, exit(1) (the usage path) jumps back to run_option_handler.
extern "C" [[noreturn]] void __real_exit(int status);
static jmp_buf usage_return;         // where the usage path lands
static bool catching_exit = false;   // an option handler is running
static int caught_exit_status = -1;  // status of the caught exit, -1 none

extern "C" [[noreturn]] void __wrap_exit(int status)
{
    if (catching_exit) {
        caught_exit_status = status;
        longjmp(usage_return, 1);
    }
    __real_exit(status);
}

// Runs handler(argc, argv) with getopt reset. Returns false when it took the
// usage path (then the exit status must be 1).
template <typename Handler>
bool run_option_handler(Handler handler, FuzzArguments& args)
{
    optind = 0;  // full reset of GNU getopt
    caught_exit_status = -1;
    catching_exit = true;
    if (setjmp(usage_return) != 0) {
        catching_exit = false;
        if (caught_exit_status != 1)
            std::abort();
        return false;
    }
    handler(args.argc(), args.argv());
    catching_exit = false;
    return true;
}

// stdout and stderr (the streams, not the descriptors) to /dev/null.
inline void silence_streams()
{
    FILE* null_stream = std::fopen("/dev/null", "w");
    if (null_stream) {
        stdout = null_stream;
        stderr = null_stream;
    }
}

// A failed property: abort, which libFuzzer reports with the input.
#define FUZZ_CHECK(condition)                                                         \
    do {                                                                              \
        if (!(condition)) {                                                           \
            char text_[512];                                                          \
            int n_ = std::snprintf(text_, sizeof text_, "check failed: %s (%s:%d)\n",    \
                                   #condition, __FILE__, __LINE__);                   \
            if (n_ > 0 && write(2, text_, size_t(n_) < sizeof text_ ? size_t(n_) : sizeof text_ - 1) < 0) \
                std::abort();                                                         \
            std::abort();                                                             \
        }                                                                             \
    } while (0)
