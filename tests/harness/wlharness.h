// Wayland integration-test harness: a private headless sway per fixture (as an
// unprivileged user when the tests run as root, which sway refuses), clients
// started against it, and the compositor's own tools to photograph outputs
// (grim), type keys (wtype) and drive outputs and the seat (swaymsg); headless
// mutter and KWin beside it. Programs run through xharness::Process, so they
// end with the test process. Start with Sway: construct one, check ok(),
// start clients with env().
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

// What every private compositor has: a runtime directory of its own (also
// its HOME and configuration), its processes, started as user 65534 when the
// tests run as root and ended with the test process however that ends, and
// the environment its clients need.
class Compositor {
public:
    // Ends the compositor and every process still running on its runtime
    // directory (programs it started itself included), then removes it.
    virtual ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    bool ok() const { return failure_.empty(); }
    const std::string& failure() const { return failure_; }  // why it did not start, with its log
    pid_t pid() const { return pid_; }
    std::string log() const;  // its standard output and error so far

    // What a client needs to reach this compositor (XDG_RUNTIME_DIR,
    // WAYLAND_DISPLAY, ...) and what it must not inherit (DISPLAY, so that
    // an X fallback shows as a failure; a daemon's window; WAYLAND_SOCKET).
    const std::map<std::string, std::string>& env() const { return env_; }
    static const std::vector<std::string>& unset();

    // A client of this compositor; extra entries are added to env().
    std::unique_ptr<xharness::Process> start(const std::vector<std::string>& argv,
                                             const std::map<std::string, std::string>& extra = {}) const;
    // Runs a tool against it to its end (at most timeout_s).
    xharness::RunResult run(const std::vector<std::string>& argv, double timeout_s = 20) const;
    // Live processes on this compositor's runtime directory whose command
    // name is name (those it started itself included).
    std::vector<pid_t> clients_named(const std::string& name) const;

    // SIGKILL now, as a crash would; the destructor still cleans up.
    void kill_now();

protected:
    Compositor();  // makes the runtime directory
    // Starts argv in the runtime directory with exactly env (plus HOME and
    // XDG_RUNTIME_DIR), output to log_name there; -1 (failure set) on error.
    pid_t spawn(const std::vector<std::string>& argv, std::vector<std::string> env, const std::string& log_name);
    // Waits up to 20 s for the socket wayland_name (any wayland-N when empty)
    // and then for ready(); sets env() for the socket found, or failure.
    template <class Ready>
    void wait_until_up(const std::string& wayland_name, Ready ready);
    // A session bus of its own in the runtime directory, started as a helper
    // (output to log_name there); its address.
    std::string start_session_bus(const std::string& log_name);

    std::string dir_;
    pid_t pid_ = -1;              // the compositor
    std::vector<pid_t> helpers_;  // what it needs beside it (a session bus)
    std::string log_name_;
    std::map<std::string, std::string> env_;
    std::string failure_;
};

class Sway : public Compositor {
public:
    // Starts sway headless with pixman rendering and no input devices; one
    // output HEADLESS-1 of 1024x768, no borders, no XWayland; extra_config is
    // appended to that configuration, and path is put before the standard
    // PATH of what it starts. Waits until it answers on its IPC socket with
    // its output. A virtual keyboard (wtype) is there from the start.
    explicit Sway(const std::string& extra_config = "", const std::string& path = "");

    // swaymsg with these arguments; true when it exited 0 (its output in *out).
    bool msg(const std::vector<std::string>& args, std::string* out = nullptr) const;
    // The names of the active (enabled) outputs, in sway's order.
    std::vector<std::string> outputs() const;
    // A key press and release through the virtual keyboard (wtype -k NAME,
    // an xkb key name such as "Escape" or "q").
    bool key(const std::string& name) const;
    // wtype with these arguments, as one stream of keys ("-k a -s 20 -k b":
    // a, then b 20 ms later); true when it exited 0.
    bool type(const std::vector<std::string>& args) const;
    // A virtual pointer held from now on (headless sway has none; its cursor
    // then shows in screenshots, so only tests of the pointer hold one),
    // moved by 5, 5, its left button clicked.
    void hold_pointer();
    void pointer_motion() const;
    void click() const;
    // The composited picture of one output (all of them side by side when
    // empty), exact pixels (grim -t ppm); empty Image when grim fails.
    xharness::Image screenshot(const std::string& output = "") const;

private:
    std::unique_ptr<xharness::Process> keyboard_;  // the virtual keyboard held for the whole run
    std::unique_ptr<xharness::Process> pointer_;   // the virtual pointer once held (virtual_pointer.c)
};

// GNOME's compositor, headless with one 1024x768 virtual monitor and a
// session bus of its own: a compositor without the layer-shell protocol. Its
// socket is the default one, wayland-0 (sway's never is).
class Mutter : public Compositor {
public:
    Mutter();
};

// Why mutter cannot run here ("" when it can), as unavailable() for sway.
std::string mutter_unavailable();

// Plasma's compositor, KWin, headless (--virtual, no lock screen, no global
// shortcuts, a session bus of its own, two virtual desktops): outputs of
// 1920x1080 logical pixels side by side, each of 1920x1080 times scale
// pixels (the scale as KWin's --scale takes it, "1.5"). Waits until a client
// sees every output.
class Kwin : public Compositor {
public:
    static constexpr int logical_width = 1920, logical_height = 1080;
    explicit Kwin(const std::string& scale = "1", int outputs = 1);
    // Switches to virtual desktop 1 or 2 (KWin's D-Bus interface); true when
    // KWin did.
    bool show_desktop(int desktop) const;

private:
    std::string bus_;  // the session bus's address
};

// Why KWin cannot run here ("" when it can).
std::string kwin_unavailable();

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
    // Every line so far, in the order written.
    std::vector<std::string> lines() const;

private:
    std::string path_;
};

// A window that takes the focus and logs every key press it is given
// (Debian's wev), to see whether keys reach what lies under a saver.
class KeyWindow {
public:
    // Waits up to 20 s until the window has the keyboard's focus.
    explicit KeyWindow(const Compositor& compositor);
    bool ok() const { return ok_; }
    std::string log() const { return wev_->out(); }
    int presses();  // key presses it logged so far
private:
    std::unique_ptr<xharness::Process> wev_;
    bool ok_ = false;
};

// Why no KeyWindow can run here ("" when it can).
std::string key_window_unavailable();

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
