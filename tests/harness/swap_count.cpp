// The reading side of the swap counter: a two-word file that the preloaded
// library updates through a shared mapping.
#include "tests/harness/swap_count.h"

#include "tests/harness/scratch_folder.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace xharness {

// Keeps a file of two 64-bit words, the swap count and the time of the last swap in nanoseconds,
// and reads them while the program under test updates them. env() hands that program the path, and
// each reading opens the file afresh. The object has to outlive the program's first swap, when the
// preloaded library opens the file.
SwapCount::SwapCount()
{
    std::string path = scratch::program_folder() + "/swap-count-XXXXXX";
    int fd = mkstemp(path.data());
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    // The file needs its full 16 bytes before it is mapped, since touching a mapped page of an
    // empty file raises SIGBUS.
    const uint64_t zero[2] = {0, 0};
    bool written = write(fd, zero, sizeof zero) == sizeof zero;
    close(fd);
    if (!written)
        throw std::runtime_error("cannot write the swap counter file");
    path_ = path;
}

SwapCount::~SwapCount() { std::remove(path_.c_str()); }

std::map<std::string, std::string> SwapCount::env() const
{
    std::string preload = SWAP_COUNTER_LIBRARY;
    if (const char* keeper = std::getenv("SAVERS_CHILD_PRELOAD"))
        preload = std::string(keeper) + ":" + preload;
    return {{"LD_PRELOAD", preload}, {"SWAP_COUNT_FILE", path_}};
}

static uint64_t read_word(const std::string& path, int index)
{
    uint64_t word = 0;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    // Index 1 reads from byte 8; a short read gives 0, just as a failed open does.
    if (pread(fd, &word, sizeof word, index * sizeof word) != sizeof word)
        word = 0;
    close(fd);
    return word;
}

uint64_t SwapCount::swaps() const { return read_word(path_, 0); }

double SwapCount::last_swap_s() const { return read_word(path_, 1) / 1e9; }

double monotonic_s()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

}  // namespace xharness
