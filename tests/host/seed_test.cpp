// The host's random seed: savers started in the same second differ.
#include <gtest/gtest.h>

#include <set>

#include "host/seed.h"

namespace {

TEST(RandomSeed, SameSecondDifferentProcessesDiffer)
{
    std::set<unsigned> seeds;
    for (pid_t pid = 1000; pid < 1256; ++pid)
        seeds.insert(random_seed(1767000000, pid));
    EXPECT_EQ(seeds.size(), 256u);
}

TEST(RandomSeed, SameProcessIdDifferentSecondsDiffer)
{
    std::set<unsigned> seeds;
    for (std::time_t t = 1767000000; t < 1767000256; ++t)
        seeds.insert(random_seed(t, 4242));
    EXPECT_EQ(seeds.size(), 256u);
}

// A process id one up and a second one down must not cancel out.
TEST(RandomSeed, NeighbouringPairsDiffer)
{
    EXPECT_NE(random_seed(1767000000, 100), random_seed(1767000001, 99));
    EXPECT_NE(random_seed(1767000000, 100), random_seed(1767000001, 100));
    EXPECT_EQ(random_seed(1767000000, 100), random_seed(1767000000, 100));
}

// Neighbouring ids in the same second, and the same ids a second or two
// later, up to the kernel's largest process id: every pair its own seed.
TEST(RandomSeed, EveryStartSecondAndProcessIdGiveTheirOwn)
{
    std::set<unsigned> seeds;
    const std::time_t start = 1767052800;
    const pid_t pids[] = {1, 2, 3, 300, 301, 302, 4194302, 4194303};
    for (std::time_t t = start; t < start + 3; ++t)
        for (pid_t pid : pids)
            seeds.insert(random_seed(t, pid));
    EXPECT_EQ(seeds.size(), 3u * (sizeof pids / sizeof pids[0]));
}

}  // namespace
