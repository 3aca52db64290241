// X integration-test harness: a private Xvfb per test process, child
// processes with captured output and a timeout, and Xlib/XTest helpers to
// find, hand over, poke and photograph windows. No window manager runs.
// Start with xharness::display(): it starts the server on first use.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace xharness {

// ---- the private X server ----
// Starts Xvfb (1920x1080x24, GLX) on a free display number chosen by the
// server itself, sets DISPLAY for this process and its children, and kills it
// by PID at exit (the kernel does, should this process end without its exit
// handlers). Returns the harness's own connection.
Display* display();
const std::string& display_name();  // ":N" of the private server
void stop_server();                  // kill the server now (for fault tests)

// ---- programs under test ----
// Path of a built program (bin/NAME of the build tree).
std::string program_path(const std::string& name);
// The saver programs of the build, in the build's order.
const std::vector<std::string>& saver_programs();

struct RunResult {
    int exit_status = -1;  // exit code, or -1 when ended by a signal
    int signal = 0;        // terminating signal, 0 when it exited
    bool timed_out = false;
    std::string out;  // standard output
    std::string err;  // standard error
};

// A started child. Output is collected while waiting; the destructor kills
// and reaps a child that is still running, and the kernel kills it should
// this process end without its destructors.
class Process {
public:
    // argv[0] is the program path; env entries are added to (or replace in)
    // this process's environment; unset names are removed. The private
    // server is started first unless DISPLAY is among env or unset.
    Process(const std::vector<std::string>& argv,
            const std::map<std::string, std::string>& env = {},
            const std::vector<std::string>& unset = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    bool running();                        // not yet exited
    void signal(int signum);               // kill(pid, signum)
    // Waits up to timeout_s for the exit; on a time-out the child is killed
    // (SIGKILL) and timed_out is set.
    RunResult wait(double timeout_s);
    // Collects output for up to timeout_s, until the output so far contains text.
    bool wait_for_output(const std::string& text, double timeout_s, bool on_stderr = false);
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

private:
    void drain(int timeout_ms);
    pid_t pid_ = -1;
    int out_fd_ = -1, err_fd_ = -1;
    bool exited_ = false;
    int wait_status_ = 0;
    std::string out_, err_;
};

// Runs a program to its end (or kills it after timeout_s).
RunResult run(const std::vector<std::string>& argv, double timeout_s,
              const std::map<std::string, std::string>& env = {},
              const std::vector<std::string>& unset = {});

// ---- windows ----
// The first window (depth-first from the root) whose WM_NAME is name, waiting
// up to timeout_s for it to appear and be mapped. 0 when none appears.
Window find_window(const std::string& name, double timeout_s = 10);
// A mapped InputOutput window of the default visual, child of parent (root
// when 0), to hand over with -window-id or XSCREENSAVER_WINDOW.
Window create_window(int width, int height, Window parent = 0, int x = 0, int y = 0);
void destroy_window(Window w);
void resize_window(Window w, int width, int height);
void move_window(Window w, int x, int y);
struct Geometry { int x, y, width, height; Window parent; };
Geometry geometry(Window w);
// Text properties (WM_NAME, WM_ICON_NAME, WM_COMMAND as NUL-separated text).
std::string text_property(Window w, const char* atom_name);
// Sets __SWM_VROOT on w to the window value (type WINDOW).
void set_vroot(Window w, Window value);

// ---- input ----
// Key press and release through XTest, with the input focus set to w first.
// keysym e.g. XK_q; with_control holds Control_L around it.
void send_key(Window w, unsigned long keysym, bool with_control = false);
// A WM_PROTOCOLS / WM_DELETE_WINDOW client message, as a window manager sends it.
void send_delete_window(Window w);

// ---- pixels ----
struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // width*height*3, top row first
    const unsigned char* at(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};
Image screenshot(Window w);  // the window's contents as the server has them
bool save_png(const Image& image, const std::string& path);
// Keeps what a failing check saw, to look at: NAME.png in the test's working
// directory (ctest runs a test in its build folder), its path on stderr.
void keep_picture(const Image& image, const std::string& name);

// ---- time ----
void sleep_for(double seconds);
// Asks done every step_s until it says true or the sleeps between have come
// to timeout_s (it is asked once more then); what it said last.
bool wait_until(const std::function<bool()>& done, double timeout_s, double step_s = 0.05);

// ---- processes ----
// What /proc/PID/stat says of a process (or of its main thread alone).
struct ProcessStat {
    bool present = false;              // the file was there: the process is (or is a zombie)
    char state = 0;                    // 'R', 'S', 'Z', ...
    pid_t ppid = -1;
    std::string name;                  // the command name, without its parentheses
    unsigned long long cpu_ticks = 0;  // user plus system, in clock ticks
};
ProcessStat process_stat(pid_t pid, bool main_thread_only = false);
// User plus system CPU seconds of every thread of pid so far, or of its main
// thread only (/proc); 0 when gone.
double cpu_seconds(pid_t pid, bool main_thread_only = false);
// A kB field of /proc/pid/status, named with its colon ("VmRSS:"); -1 when
// the process or the field is not there.
long status_kib(pid_t pid, const char* field);

}  // namespace xharness
