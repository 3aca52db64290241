// Runs a program to its end with captured output and no X display, for the
// checks that only need a program's option parsing (it happens before the
// display is opened, so the run ends at "can't connect to X server").
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    int exit_status = -1;  // exit code, -1 when killed or not started
    std::string out;       // standard output
    std::string err;       // standard error
};

// argv[0] is the program's path. DISPLAY and XSCREENSAVER_WINDOW are removed
// from the child's environment; the child is killed after timeout_s.
ProgramRun run_without_display(const std::vector<std::string>& argv, double timeout_s = 20);
