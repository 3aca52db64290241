// The seed of the system's random generator, drawn from once per process by
// the effects. Pure, so it is tested without a display.
#pragma once

#include <sys/types.h>

#include <ctime>

// Mixes the start time (seconds) and the process id into one seed, so that
// savers started in the same second (one per monitor) differ, and runs
// started at different times differ too.
unsigned random_seed(std::time_t now_s, pid_t pid);
