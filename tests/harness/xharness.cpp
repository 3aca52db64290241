// The X integration-test harness: private Xvfb, child processes, window and
// pixel helpers. See xharness.h.
#include "tests/harness/xharness.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace xharness {

// ---- the private X server ----
static pid_t server_pid = -1;         // Xvfb, -1 when not running
static std::string server_name;       // ":N"
// Doubles as the running flag: display() starts a server whenever this is null, and stop_server()
// resets it, so a call after a stop starts a new server.
static Display* harness_display = nullptr;  // our own connection

// The monotonic clock is not moved by changes to the wall time, so the deadlines computed from it
// keep their length.
static double seconds_now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

void sleep_for(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

bool wait_until(const std::function<bool()>& done, double timeout_s, double step_s)
{
    // Adds up only the sleeps, not the time done() takes, so a slow check makes the call last
    // longer than timeout_s. With a timeout of 1 and a step of 0.25 it asks at 0, 0.25, 0.5 and
    // 0.75, then once more below.
    for (double waited = 0; waited < timeout_s; waited += step_s) {
        if (done())
            return true;
        sleep_for(step_s);
    }
    return done();
}

ProcessStat process_stat(pid_t pid, bool main_thread_only)
{
    const std::string dir = "/proc/" + std::to_string(pid);
    std::ifstream file(main_thread_only ? dir + "/task/" + std::to_string(pid) + "/stat" : dir + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // pid (name) state ppid ...: the name may hold spaces and parentheses.
    ProcessStat stat;
    // The first opening and the last closing parenthesis bound the name whatever it holds: "42 (my
    // (x) app) S 7" gives "my (x) app". A file that could not be read leaves the text empty, and
    // the result keeps present == false.
    const size_t start_of_name = text.find('('), end_of_name = text.rfind(')');
    if (start_of_name == std::string::npos || end_of_name == std::string::npos ||
        end_of_name < start_of_name)
        return stat;
    stat.present = true;
    stat.name = text.substr(start_of_name + 1, end_of_name - start_of_name - 1);
    std::istringstream fields(text.substr(end_of_name + 1));
    long ppid = -1;
    fields >> stat.state >> ppid;
    stat.ppid = pid_t(ppid);
    // Fields 5.. follow state and ppid; utime and stime are 14 and 15.
    std::string field;
    // The string takes each field in turn, so the ones in between need no type of their own. A
    // line that ends early stops the loop and leaves the ticks added so far.
    for (int i = 5; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15)
            stat.cpu_ticks += std::strtoull(field.c_str(), nullptr, 10);
    return stat;
}

double cpu_seconds(pid_t pid, bool main_thread_only)
{
    // With 100 ticks a second, 250 ticks come to 2.5 seconds. A process that is gone has 0 ticks
    // and so gives 0.
    return double(process_stat(pid, main_thread_only).cpu_ticks) / double(sysconf(_SC_CLK_TCK));
}

long status_kib(pid_t pid, const char* field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // The field must stand at the start of the line. atol then skips the blanks and stops at the
    // unit: "VmRSS:   1234 kB" gives 1234 for "VmRSS:".
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

// May be called more than once: the display pointer and the pid are reset here, so the exit
// handler finds nothing left to do after an explicit stop.
void stop_server()
{
    if (harness_display) {
        XCloseDisplay(harness_display);
        harness_display = nullptr;
    }
    if (server_pid > 0) {
        kill(server_pid, SIGTERM);
        int status;
        // Gives the server about two seconds (200 times 10 ms) to end on SIGTERM before the
        // SIGKILL.
        for (int i = 0; i < 200 && waitpid(server_pid, &status, WNOHANG) == 0; ++i)
            sleep_for(0.01);
        kill(server_pid, SIGKILL);
        waitpid(server_pid, &status, 0);
        server_pid = -1;
    }
}

// In a child just forked by the test process: the kernel kills the child when
// the test process ends without its destructors and exit handlers (a crash,
// an abort, a kill at a time-out), which would leave the server, or a program
// drawing on it, running for good.
static void end_with_test_process(pid_t test_process)
{
    // The request outlasts the exec that follows, so it holds for the program itself. Linux ties
    // it to the thread that forked: the signal also comes when that thread ends before the process
    // does.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != test_process)  // it ended before the request was made
        _exit(127);
}

// Xlib's default handler would end the test process on an error about a
// window that a program under test has just destroyed.
static int tolerate_x_error(Display*, XErrorEvent*) { return 0; }

// Leaves server_pid, server_name, DISPLAY and harness_display set together. The steps depend on
// their order: the number must be read before the name can be built, and the name before the
// connection can be opened.
static void start_server()
{
    // Xvfb picks a free display number itself and writes it to the pipe.
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    // Taken before the fork, because a child whose parent has already ended would see another
    // process as its parent.
    const pid_t test_process = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        end_with_test_process(test_process);
        close(fds[0]);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        // The pipe's write end stays open across the exec, so Xvfb only needs to be told its
        // descriptor number.
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24",
               "+extension", "GLX", "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's copy closed, a server that dies early gives end of file on the read end,
    // and the loop below stops at once instead of running to its deadline.
    close(fds[1]);
    server_pid = pid;
    std::string number;
    char c;
    pollfd pfd{fds[0], POLLIN, 0};
    double deadline = seconds_now() + 20;
    while (seconds_now() < deadline && poll(&pfd, 1, 200) >= 0) {
        // A poll that timed out leaves revents at 0, so the loop looks at the deadline again and
        // never blocks in read().
        if (!(pfd.revents & (POLLIN | POLLHUP)))
            continue;
        ssize_t n = read(fds[0], &c, 1);
        // The number ends at the newline: the bytes "1", "2", newline make number "12" and the
        // display ":12". End of file before any digit leaves it empty, which is reported below as
        // a failed start.
        if (n <= 0 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty())
        throw std::runtime_error("Xvfb did not start");
    server_name = ":" + number;
    // Set in this process, so that programs forked later inherit it.
    setenv("DISPLAY", server_name.c_str(), 1);
    // The programs under test draw on this server: the compositor of a
    // Wayland session that runs the tests would otherwise be chosen.
    unsetenv("WAYLAND_DISPLAY");
    std::atexit(stop_server);
    harness_display = XOpenDisplay(server_name.c_str());
    if (!harness_display)
        throw std::runtime_error("cannot connect to Xvfb " + server_name);
    // The handler holds for the whole process. Helpers below therefore see a vanished window as a
    // failed call, through the return value they check.
    XSetErrorHandler(tolerate_x_error);
}

Display* display()
{
    if (!harness_display)
        start_server();
    return harness_display;
}

const std::string& display_name()
{
    // Makes sure the server is up, since server_name is filled only by the start.
    display();
    return server_name;
}

// ---- programs under test ----
std::string program_path(const std::string& name)
{
    // Without the variable the path is relative, as in "bin/NAME", and depends on the working
    // directory.
    const char* dir = std::getenv("SAVERS_BIN_DIR");
    return std::string(dir ? dir : "bin") + "/" + name;
}

const std::vector<std::string>& saver_programs()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        std::istringstream words(SAVERS_PROGRAMS);  // the build's list, space-separated
        for (std::string name; words >> name;)
            list.push_back(name);
        return list;
    }();
    return names;
}

Process::Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                 const std::vector<std::string>& unset)
{
    // The server must exist before a program looks for it, unless the
    // program is given a display of its own or none.
    bool own_display = env.count("DISPLAY") ||
                       std::find(unset.begin(), unset.end(), "DISPLAY") != unset.end();
    // Has to come before the fork: the start sets DISPLAY in this process, and the child gets its
    // copy of the environment at the fork.
    if (!own_display)
        display();
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        throw std::runtime_error("pipe failed");
    // As in start_server(), the pid the child compares its parent with must be read before the
    // fork.
    const pid_t test_process = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        end_with_test_process(test_process);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        close(out_pipe[1]);
        close(err_pipe[1]);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        // Applied only in the child, so the test process runs without the preload. The ASan option
        // is appended to those already set, and keeps its runtime from refusing to start when
        // another library is loaded ahead of it.
        if (const char* preload = std::getenv("SAVERS_CHILD_PRELOAD")) {
            setenv("LD_PRELOAD", preload, 1);
            std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
            setenv("ASAN_OPTIONS", (asan + ":verify_asan_link_order=0").c_str(), 1);
        }
        // Removal comes before the additions, so a name found in both lists ends up set. Both come
        // after the preload settings and can override them.
        for (const auto& name : unset)
            unsetenv(name.c_str());
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        // execv wants a null-terminated array of non-const pointers. They point into argv's own
        // strings, which stay alive until the exec.
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // No search through PATH is made, so argv[0] must be a usable path. The call returns only
        // on failure; the message then lands in the captured standard error and the exit status is
        // 127.
        execv(args[0], args.data());
        std::fprintf(stderr, "exec %s failed\n", args[0]);
        // _exit skips the exit handlers inherited from the test process. A plain exit would run
        // stop_server() here and kill the server the tests still use.
        _exit(127);
    }
    // The parent must give up its write ends, or drain() would never see end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
}

Process::~Process()
{
    // Once exited_ is set the child has been reaped and its pid may belong to another process, so
    // it must not be signalled again.
    if (!exited_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &wait_status_, 0);
    }
    if (out_fd_ >= 0)
        close(out_fd_);
    if (err_fd_ >= 0)
        close(err_fd_);
}

// Reads what the child has written, waiting at most timeout_ms for something.
void Process::drain(int timeout_ms)
{
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    int nfds = 0;
    pollfd active[2];
    // Only streams still open are polled. A closed one has descriptor -1, and with one closed the
    // other moves to the front of active.
    for (auto& f : fds)
        if (f.fd >= 0)
            active[nfds++] = f;
    // With both streams closed there is nothing to poll. The sleep keeps wait() from spinning
    // while a child that closed its output runs on.
    if (nfds == 0) {
        if (timeout_ms > 0)
            sleep_for(timeout_ms / 1000.0);
        return;
    }
    if (poll(active, nfds, timeout_ms) <= 0)
        return;
    char buffer[65536];
    for (int i = 0; i < nfds; ++i) {
        // A hang-up can arrive with data still in the pipe, so it is read like input. The stream
        // is closed only when read() returns 0 or fails.
        if (!(active[i].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        ssize_t n = read(active[i].fd, buffer, sizeof buffer);
        // Worked out before the close below, which resets the descriptor it is compared with.
        bool is_out = active[i].fd == out_fd_;
        if (n > 0) {
            (is_out ? out_ : err_).append(buffer, n);
        } else {
            close(active[i].fd);
            (is_out ? out_fd_ : err_fd_) = -1;
        }
    }
}

bool Process::running()
{
    if (exited_)
        return false;
    // waitpid gives 0 while the child runs and its pid once, when it is reaped. The status is
    // therefore kept in wait_status_ for wait() to decode later.
    if (waitpid(pid_, &wait_status_, WNOHANG) == pid_)
        exited_ = true;
    return !exited_;
}

void Process::signal(int signum)
{
    if (!exited_)
        kill(pid_, signum);
}

RunResult Process::wait(double timeout_s)
{
    RunResult result;
    double deadline = seconds_now() + timeout_s;
    // Output is collected during the wait because a child that fills a pipe blocks in its write
    // and would never get to exit.
    while (running() && seconds_now() < deadline)
        drain(20);
    // On a time-out the status comes from the SIGKILL, so the result has timed_out set, signal 9
    // and exit_status still -1.
    if (!exited_) {
        result.timed_out = true;
        kill(pid_, SIGKILL);
        waitpid(pid_, &wait_status_, 0);
        exited_ = true;
    }
    // What the child wrote just before its end may still be in the pipes, and each drain() takes
    // at most one buffer from each stream.
    while (out_fd_ >= 0 || err_fd_ >= 0)  // the rest of the output, up to end of file
        drain(100);
    if (WIFEXITED(wait_status_))
        result.exit_status = WEXITSTATUS(wait_status_);
    else if (WIFSIGNALED(wait_status_))
        result.signal = WTERMSIG(wait_status_);
    result.out = out_;
    result.err = err_;
    return result;
}

bool Process::wait_for_output(const std::string& text, double timeout_s, bool on_stderr)
{
    double deadline = seconds_now() + timeout_s;
    for (;;) {
        // Searches all output collected so far, so text that arrived earlier or was split over two
        // reads is found. The check precedes the deadline test, so even a timeout of 0 looks once.
        if ((on_stderr ? err_ : out_).find(text) != std::string::npos)
            return true;
        if (seconds_now() >= deadline || (out_fd_ < 0 && err_fd_ < 0))
            return false;
        drain(20);
    }
}

RunResult run(const std::vector<std::string>& argv, double timeout_s,
              const std::map<std::string, std::string>& env, const std::vector<std::string>& unset)
{
    Process process(argv, env, unset);
    return process.wait(timeout_s);
}

// ---- windows ----
static std::string window_name(Display* d, Window w)
{
    char* name = nullptr;
    std::string result;
    if (XFetchName(d, w, &name) && name) {
        result = name;
        XFree(name);
    }
    return result;
}

static Window search(Display* d, Window w, const std::string& name)
{
    // A window of the right name that is not viewable is passed over, and the search goes on among
    // its children. Viewable means that its ancestors are mapped too.
    if (window_name(d, w) == name) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(d, w, &attributes) && attributes.map_state == IsViewable)
            return w;
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    // Fails for a window destroyed since its parent was listed. children then stays null and the
    // search carries on with the siblings.
    if (XQueryTree(d, w, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i)
            found = search(d, children[i], name);
    }
    if (children)
        XFree(children);
    return found;
}

Window find_window(const std::string& name, double timeout_s)
{
    Display* d = display();
    double deadline = seconds_now() + timeout_s;
    for (;;) {
        XSync(d, False);
        // Searched before the deadline is tested, so a timeout of 0 still makes one attempt.
        if (Window w = search(d, DefaultRootWindow(d), name))
            return w;
        if (seconds_now() >= deadline)
            return 0;
        sleep_for(0.02);
    }
}

Window create_window(int width, int height, Window parent, int x, int y)
{
    Display* d = display();
    if (!parent)
        parent = DefaultRootWindow(d);
    Window w = XCreateSimpleWindow(d, parent, x, y, width, height, 0, BlackPixel(d, 0),
                                   BlackPixel(d, 0));
    XMapWindow(d, w);
    // Waits until the server has handled the requests, so the id is known there before it is
    // handed to another program.
    XSync(d, False);
    return w;
}

void destroy_window(Window w)
{
    XDestroyWindow(display(), w);
    XSync(display(), False);
}

void resize_window(Window w, int width, int height)
{
    XResizeWindow(display(), w, width, height);
    XSync(display(), False);
}

void move_window(Window w, int x, int y)
{
    XMoveWindow(display(), w, x, y);
    XSync(display(), False);
}

Geometry geometry(Window w)
{
    Display* d = display();
    // Zeroed first: a window that is gone gives all zeros and parent 0. The position is relative
    // to the parent, not to the screen.
    Geometry g{};
    XWindowAttributes attributes;
    if (XGetWindowAttributes(d, w, &attributes)) {
        g.x = attributes.x;
        g.y = attributes.y;
        g.width = attributes.width;
        g.height = attributes.height;
    }
    Window root, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, w, &root, &g.parent, &children, &count) && children)
        XFree(children);
    return g;
}

std::string text_property(Window w, const char* atom_name)
{
    Display* d = display();
    Atom atom = XInternAtom(d, atom_name, False);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    std::string result;
    // The length limit counts 32-bit units, so up to 262144 bytes are fetched. A property that is
    // not set gives no items and an empty result.
    if (XGetWindowProperty(d, w, atom, 0, 65536, False, AnyPropertyType, &type, &format, &items,
                           &after, &data) == Success && data) {
        // Copied by length, not up to a NUL, so the separators in WM_COMMAND survive. Text has
        // format 8: 12 items make 12 bytes.
        result.assign(reinterpret_cast<char*>(data), items * (format / 8));
        XFree(data);
    }
    return result;
}

void set_vroot(Window w, Window value)
{
    Display* d = display();
    Atom vroot = XInternAtom(d, "__SWM_VROOT", False);
    // Xlib takes format 32 data as an array of longs, which is the type behind Window, so the
    // address of value can be passed as it is.
    XChangeProperty(d, w, vroot, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
    XSync(d, False);
}

// ---- input ----
void send_key(Window w, unsigned long keysym, bool with_control)
{
    Display* d = display();
    // XTest events go to whichever window has the focus, as real keys do. The server refuses the
    // focus to a window that is not viewable.
    XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
    KeyCode control = XKeysymToKeycode(d, XK_Control_L);
    KeyCode code = XKeysymToKeycode(d, keysym);
    // Compares with what the key gives unshifted. For XK_Q that is XK_q, so Shift is held; for
    // XK_q the two agree and it is not.
    bool shifted = XkbKeycodeToKeysym(d, code, 0, 0) != keysym;
    KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    if (with_control)
        XTestFakeKeyEvent(d, control, True, CurrentTime);
    if (shifted)
        XTestFakeKeyEvent(d, shift, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    // The modifiers are released in the reverse order of their pressing, so none stays down for
    // the next key.
    if (shifted)
        XTestFakeKeyEvent(d, shift, False, CurrentTime);
    if (with_control)
        XTestFakeKeyEvent(d, control, False, CurrentTime);
    XSync(d, False);
}

void send_delete_window(Window w)
{
    Display* d = display();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server sends the event to the client that created the window,
    // whatever events it has selected.
    XSendEvent(d, w, False, NoEventMask, &event);
    XSync(d, False);
}

// ---- pixels ----
Image screenshot(Window w)
{
    Display* d = display();
    Image image;
    XWindowAttributes attributes;
    // A failure here or in XGetImage gives an image of width and height 0, so callers must check
    // the size before using at().
    if (!XGetWindowAttributes(d, w, &attributes))
        return image;
    XImage* x = XGetImage(d, w, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!x)
        return image;
    image.width = attributes.width;
    image.height = attributes.height;
    image.rgb.resize(size_t(image.width) * image.height * 3);
    for (int y = 0; y < image.height; ++y)
        for (int xx = 0; xx < image.width; ++xx) {
            unsigned long pixel = XGetPixel(x, xx, y);
            unsigned char* p = &image.rgb[(size_t(y) * image.width + xx) * 3];
            // Each mask picks out a channel, and its count of trailing zeros is the shift. With a
            // red mask of 0xff0000 the shift is 16, and pixel 0x123456 gives 0x12.
            p[0] = (pixel & x->red_mask) >> __builtin_ctzl(x->red_mask);
            p[1] = (pixel & x->green_mask) >> __builtin_ctzl(x->green_mask);
            p[2] = (pixel & x->blue_mask) >> __builtin_ctzl(x->blue_mask);
        }
    XDestroyImage(x);
    return image;
}

// A PNG with stored (uncompressed) deflate blocks: no image library needed.
static unsigned long crc32_of(const unsigned char* data, size_t n, unsigned long crc = 0)
{
    static unsigned long table[256];
    // Entry 0 is 0 even in a filled table, so entry 1 tells whether the table has been built.
    if (!table[1])
        for (unsigned long i = 0; i < 256; ++i) {
            unsigned long c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xedb88320UL ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
    // Inverting on the way in and out lets an earlier result be passed as crc to carry on over
    // further data.
    crc ^= 0xffffffffUL;
    for (size_t i = 0; i < n; ++i)
        crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffUL;
}

static void put32(std::string& s, unsigned long v)
{
    // Highest byte first, as PNG wants: 1024 becomes 00 00 04 00.
    for (int shift = 24; shift >= 0; shift -= 8)
        s += static_cast<char>((v >> shift) & 0xff);
}

static void chunk(std::string& png, const char* type, const std::string& data)
{
    // The length counts the data alone, while the checksum below covers the type as well. IHDR has
    // a length of 13 but a checksum over 17 bytes.
    put32(png, data.size());
    std::string body = std::string(type, 4) + data;
    png += body;
    put32(png, crc32_of(reinterpret_cast<const unsigned char*>(body.data()), body.size()));
}

bool save_png(const Image& image, const std::string& path)
{
    std::string raw;
    for (int y = 0; y < image.height; ++y) {
        // Each row starts with a filter byte, 0 for none. A 2 by 2 image makes 2 * (1 + 6) = 14
        // raw bytes.
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(image.at(0, y)), size_t(image.width) * 3);
    }
    std::string z = "\x78\x01";
    // The two sums of Adler-32, which zlib wants over the uncompressed bytes and after the last
    // block.
    unsigned long a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block holds at most 65535 bytes, as its length has 16 bits. 70000 bytes make blocks
    // of 65535 and 4465. The second condition gives empty input the one final block the format
    // needs.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        size_t n = std::min<size_t>(65535, raw.size() - at);
        bool last = at + n >= raw.size();
        z += static_cast<char>(last ? 1 : 0);
        // The length goes low byte first and is followed by its complement: 4465 is 0x1171,
        // written 71 11 8e ee.
        z += static_cast<char>(n & 0xff);
        z += static_cast<char>(n >> 8);
        z += static_cast<char>(~n & 0xff);
        z += static_cast<char>((~n >> 8) & 0xff);
        z.append(raw, at, n);
        if (last)
            break;
    }
    put32(z, (b << 16) | a);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    put32(header, image.width);
    put32(header, image.height);
    // The explicit length is needed because the literal holds NULs, at which a plain conversion
    // would stop. The bytes say 8 bits a channel, RGB, and no interlacing.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    std::ofstream file(path, std::ios::binary);
    file.write(png.data(), png.size());
    return bool(file);
}

void keep_picture(const Image& image, const std::string& name)
{
    char cwd[4096];
    // Uses the full directory so the printed path can be opened from anywhere, and falls back to
    // "./NAME.png" when getcwd fails.
    const std::string path = std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + name + ".png";
    if (save_png(image, path))
        std::fprintf(stderr, "screenshot saved to %s\n", path.c_str());
}

}  // namespace xharness
