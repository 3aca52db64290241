// The host's random seed: start time and process id through a 64-bit mixer.
#include "host/seed.h"

#include <cstdint>

unsigned random_seed(std::time_t now_s, pid_t pid)
{
    // The 64-bit finaliser of a well-known mixing generator: neighbouring
    // seconds and neighbouring process ids give unrelated seeds.
    std::uint64_t z = static_cast<std::uint64_t>(now_s) * 0x9e3779b97f4a7c15ULL +
                      static_cast<std::uint64_t>(static_cast<std::uint32_t>(pid));
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    return static_cast<unsigned>(z ^ (z >> 32));
}
