// Runs a program with no X display; see run_program.h.
#include "tests/install/run_program.h"

#include "tests/harness/xharness.h"

ProgramRun run_without_display(const std::vector<std::string>& argv, double timeout_s)
{
    xharness::RunResult run = xharness::run(argv, timeout_s, {}, {"DISPLAY", "XSCREENSAVER_WINDOW"});
    ProgramRun result;
    result.exit_status = run.timed_out ? -1 : run.exit_status;
    result.out = run.out;
    result.err = run.err;
    return result;
}
