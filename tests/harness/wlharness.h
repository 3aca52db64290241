// Wayland integration-test harness: a private headless sway per fixture (as an
// unprivileged user when the tests run as root, which sway refuses), clients
// started against it, and the compositor's own tools to photograph outputs
// (grim), type keys (wtype) and drive outputs and the seat (swaymsg).
// Programs run through xharness::Process, so they end with the test process.
// Start with Sway: construct one, check ok(), start clients with env().
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/harness/xharness.h"

namespace wlharness {

// Why no compositor can run on this machine ("" when one can): a missing tool.
// Tests skip with this reason; a compositor that is there but fails to start
// is a failure, not a skip.
std::string unavailable();

// A test that needs a compositor: skipped, with the reason, where none can run.
class CompositorTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = unavailable(); !why.empty())
            GTEST_SKIP() << why;
    }
};

// The colour sway clears an output to where no surface covers it.
constexpr unsigned char bare_output[3] = {63, 63, 63};

class Sway {
public:
    // Starts sway headless with pixman rendering and no input devices; one
    // output HEADLESS-1 of 1024x768, no borders, no XWayland; extra_config is
    // appended to that configuration. Waits until it answers on its IPC
    // socket with its output. The runtime directory is private to it.
    explicit Sway(const std::string& extra_config = "", const std::string& path = "");
    // Ends sway and every process still running on its runtime directory
    // (programs it started itself from its configuration included).
    ~Sway();
    Sway(const Sway&) = delete;
    Sway& operator=(const Sway&) = delete;

    bool ok() const { return failure_.empty(); }
    const std::string& failure() const { return failure_; }  // why it did not start, with its log
    pid_t pid() const { return pid_; }
    std::string log() const;  // sway's standard output and error so far

    // What a client needs to reach this compositor (XDG_RUNTIME_DIR,
    // WAYLAND_DISPLAY, SWAYSOCK) and what it must not inherit (DISPLAY, so
    // that an X fallback shows as a failure; a daemon's window; WAYLAND_SOCKET).
    const std::map<std::string, std::string>& env() const { return env_; }
    static const std::vector<std::string>& unset();

    // A client of this compositor; extra entries are added to env().
    std::unique_ptr<xharness::Process> start(const std::vector<std::string>& argv,
                                             const std::map<std::string, std::string>& extra = {}) const;
    // Runs a tool against it to its end (at most timeout_s).
    xharness::RunResult run(const std::vector<std::string>& argv, double timeout_s = 20) const;

    // swaymsg with these arguments; true when it exited 0 (its output in *out).
    bool msg(const std::vector<std::string>& args, std::string* out = nullptr) const;
    // The names of the active outputs, in sway's order.
    std::vector<std::string> outputs() const;
    // A key press and release through the virtual keyboard (wtype -k NAME,
    // an xkb key name such as "Escape" or "q").
    bool key(const std::string& name) const;
    // The composited picture of one output (all of them side by side when
    // empty), exact pixels (grim -t ppm); empty Image when grim fails.
    xharness::Image screenshot(const std::string& output = "") const;

    // Live processes on this compositor's runtime directory whose command
    // name is name (those it started itself included).
    std::vector<pid_t> clients_named(const std::string& name) const;

    // SIGKILL now, as a crash would; the destructor still cleans up.
    void kill_now();

private:
    void end();
    std::string dir_;  // private runtime directory, also HOME and config
    pid_t pid_ = -1;
    std::map<std::string, std::string> env_;
    std::string failure_;
};

// A trace of the requests and events of a client and of every process it
// starts (libwayland's own WAYLAND_DEBUG=client trace), together with their
// other standard error, in a file that the test reads at any moment.
class Trace {
public:
    Trace();   // a fresh empty file
    ~Trace();  // removes it
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    // WAYLAND_DEBUG for the client's environment.
    std::map<std::string, std::string> env() const;
    // argv run so that its standard error goes to the file (a pipe that the
    // test does not drain would stop a program that writes a trace line per
    // request).
    std::vector<std::string> wrap(const std::vector<std::string>& argv) const;

    size_t commits() const;  // wl_surface.commit requests so far
    size_t lines_with(const std::string& text) const;  // trace and other lines holding text
    // Lines that are not trace lines: the programs' own messages.
    std::vector<std::string> messages() const;

private:
    std::string path_;
};

// Share of the picture's pixels of exactly this colour.
double share_of_colour(const xharness::Image& image, const unsigned char rgb[3]);
// Share of pixels that differ by more than threshold in some channel between
// two pictures of the same size (1 when the sizes differ).
double share_changed(const xharness::Image& a, const xharness::Image& b, int threshold = 8);

// pid and every process below it (children of children too), alive now.
std::vector<pid_t> process_tree(pid_t pid);
// User + system CPU seconds of every thread of these processes so far.
double cpu_seconds(const std::vector<pid_t>& pids);

}  // namespace wlharness
