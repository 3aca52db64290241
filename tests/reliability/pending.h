// Tests of faults whose mend belongs to code that is still being written
// skip themselves with the reason until then; SAVERS_RUN_PENDING=1 runs
// them anyway, to see them fail (or pass once mended).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

inline bool run_pending_tests()
{
    const char* run = std::getenv("SAVERS_RUN_PENDING");
    return run && std::string(run) == "1";
}

#define SKIP_IF_PENDING(reason)                                                        \
    do {                                                                               \
        if ((reason) && !run_pending_tests())                                          \
            GTEST_SKIP() << "pending mend: " << (reason);                              \
    } while (0)
