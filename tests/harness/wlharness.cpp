// The Wayland integration-test harness: private headless sway, its tools, a
// request trace and picture helpers. See wlharness.h.
#include "tests/harness/wlharness.h"
#include "tests/harness/scratch_folder.h"

#include <dirent.h>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace wlharness {

// sway refuses to run as root; as root it runs as nobody.
static const uid_t unprivileged_id = 65534;

// Where a tool is: in the first folder of PATH (/usr/bin:/bin when unset)
// that holds it, "" when none does. The skip checks and every run of a tool
// find it so.
static std::string tool_path(const char* tool)
{
    // The first folder that holds an executable file of this name wins, as in a shell's own
    // search. Empty PATH entries, which a shell reads as the current folder, are passed over.
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0)
            return dir + "/" + tool;
    return "";
}

static bool on_path(const char* tool) { return !tool_path(tool).empty(); }

std::string unavailable()
{
    // The tools are tried in this order and the first one absent gives the whole reason, so a
    // machine that lacks two of them names one at a time.
    for (const char* tool : {"sway", "swaymsg", "grim", "wtype"})
        if (!on_path(tool))
            return std::string(tool) + " is not installed (scripts/install-deps.sh installs it)";
    return "";
}

// The whole file; what was read when it goes away meanwhile (a process's
// /proc file), "" when it cannot be opened.
static std::string read_file(const std::string& path)
{
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[65536];
    // Reading goes on until read() returns 0 or an error instead of trusting a file size, because
    // files under /proc report a size of 0 whatever they hold.
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(fd);
    return text;
}

// The socket names sway made in dir: the Wayland display and the IPC socket.
static void find_sockets(const std::string& dir, std::string* display, std::string* ipc)
{
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    while (dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        struct stat st;
        // libwayland keeps a lock file beside its socket, such as wayland-1.lock beside wayland-1.
        // The lock is a regular file, so this test drops it before the name prefixes are compared.
        if (stat((dir + "/" + name).c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        // The display is handed back as a bare name, because WAYLAND_DISPLAY is resolved against
        // XDG_RUNTIME_DIR. The IPC socket gets its full path, as SWAYSOCK needs.
        if (name.compare(0, 8, "wayland-") == 0)
            *display = name;
        else if (name.compare(0, 9, "sway-ipc.") == 0)
            *ipc = dir + "/" + name;
    }
    closedir(d);
}

// Whether a process's environment names this runtime directory.
static bool runs_on(pid_t pid, const std::string& runtime_entry)
{
    // Entries in environ end in a NUL byte, hence the separator. Comparing whole entries keeps a
    // directory from matching a longer path that merely starts with it. An unreadable environ
    // reads as "", so such a process does not match.
    std::istringstream environ(read_file("/proc/" + std::to_string(pid) + "/environ"));
    for (std::string entry; std::getline(environ, entry, '\0');)
        if (entry == runtime_entry)
            return true;
    return false;
}

// Every live process whose environment names dir as its runtime directory.
static std::vector<pid_t> processes_on(const std::string& dir)
{
    std::vector<pid_t> found;
    const std::string entry = "XDG_RUNTIME_DIR=" + dir;
    DIR* proc = opendir("/proc");
    if (!proc)
        return found;
    while (dirent* e = readdir(proc)) {
        const pid_t pid = std::atoi(e->d_name);
        // atoi gives 0 for names that are not numbers, such as "self" or "meminfo", which filters
        // /proc down to processes. The test process is left out because the destructor sends
        // SIGKILL to what this returns.
        if (pid > 0 && pid != getpid() && runs_on(pid, entry))
            found.push_back(pid);
    }
    closedir(proc);
    return found;
}

// Constructors here report trouble through failure_ and do not throw. Later steps look at failure_
// themselves, so a derived constructor can run to its end and the test then checks ok().
Compositor::Compositor()
{
    char dir[] = "/tmp/wlharness-XXXXXX";
    if (!mkdtemp(dir)) {
        failure_ = "cannot make a runtime directory";
        // dir_ stays empty here, which log() and the destructor read as having no directory to
        // look into or remove.
        return;
    }
    dir_ = dir;
    // mkdtemp makes the directory with mode 0700 for the calling user. Under root, the compositor
    // running as uid 65534 could not even enter it without this change of owner.
    if (geteuid() == 0 && chown(dir, unprivileged_id, unprivileged_id) != 0)
        failure_ = "cannot hand the runtime directory to uid 65534";
}

// Forks, and in the child sets up output, user, death signal and environment, in that order,
// before exec. The parent learns only of a failed fork; a child that fails later exits with 127,
// which wait_until_up notices for the compositor's own process.
pid_t Compositor::spawn(const std::vector<std::string>& argv, std::vector<std::string> env,
                        const std::string& log_name)
{
    if (!failure_.empty())
        return -1;
    // log() reads the file named by the latest spawn. That is why a session bus and the compositor
    // it serves are given the same log name.
    log_name_ = log_name;
    const std::string log_path = dir_ + "/" + log_name;
    env.push_back("HOME=" + dir_);
    env.push_back("XDG_RUNTIME_DIR=" + dir_);
    const bool as_root = geteuid() == 0;
    // Taken before the fork so that the child can compare it with its parent later.
    const pid_t test_process = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // O_APPEND lets the bus and the compositor share one log without overwriting each other.
        // The descriptor itself closes at exec, but the copies that dup2 puts on 1 and 2 do not
        // inherit that flag and stay open.
        const int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        const int devnull = open("/dev/null", O_RDONLY);
        if (log < 0 || devnull < 0)
            _exit(127);
        dup2(devnull, 0);
        dup2(log, 1);
        dup2(log, 2);
        // The order matters: supplementary groups and group ids go first, since after the change
        // of user id the process no longer has the privilege to change them.
        if (as_root && (setgroups(0, nullptr) != 0 ||
                        setresgid(unprivileged_id, unprivileged_id, unprivileged_id) != 0 ||
                        setresuid(unprivileged_id, unprivileged_id, unprivileged_id) != 0)) {
            std::fprintf(stderr, "cannot become uid 65534: %s\n", std::strerror(errno));
            _exit(127);
        }
        // After the change of user, which clears it: the compositor dies
        // with the test process however that ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the test process ended between fork and prctl, the death signal would not come. The
        // child would by then have another parent, so it gives up here.
        if (getppid() != test_process)
            _exit(127);
        // Nothing of the tester's own session, such as its display or bus address, reaches the
        // compositor; it sees just the entries in env.
        clearenv();
        // putenv keeps the pointer and makes no copy. The strings belong to env, which lives until
        // exec replaces the process, and the loop takes references so that no temporary is stored.
        for (const auto& entry : env)
            putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        // execvp finds the end of the argument list by this null pointer.
        args.push_back(nullptr);
        execvp(args[0], args.data());
        std::fprintf(stderr, "exec %s failed: %s\n", args[0], std::strerror(errno));
        // _exit skips the exit handlers and stdio buffers inherited from the test process, which
        // would otherwise run or be written a second time.
        _exit(127);
    }
    if (pid < 0)
        failure_ = "fork failed";
    return pid;
}

// Polls 400 times with 0.05 s between, which makes the 20 s; time spent inside ready() comes on
// top. A failure_ set earlier skips the loop, which also keeps waitpid from being called with a
// pid_ of -1, meaning any child.
template <class Ready>
void Compositor::wait_until_up(const std::string& wayland_name, Ready ready)
{
    for (int i = 0; i < 400 && failure_.empty(); ++i) {
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // waitpid has already reaped the process, so its number may be reused. Clearing pid_
            // stops kill_now from signalling a stranger.
            pid_ = -1;
            failure_ = "the compositor ended at start-up:\n" + log();
            return;
        }
        std::string display, ipc;
        find_sockets(dir_, &display, &ipc);
        // The environment is filled in before ready() is called because ready() may itself run a
        // client through run(), which takes env_. A false answer just leads to another round.
        if (!display.empty() && (wayland_name.empty() || display == wayland_name)) {
            env_["XDG_RUNTIME_DIR"] = dir_;
            env_["WAYLAND_DISPLAY"] = display;
            if (ready(ipc))
                return;
        }
        xharness::sleep_for(0.05);
    }
    // The loop also ends with failure_ already set, and that earlier reason is kept in place of
    // the time-out message.
    if (failure_.empty())
        failure_ = "the compositor did not come up within 20 s:\n" + log();
}

// By the language's rules the members of a derived class are destroyed before this body runs, so
// Sway has already let go of its keyboard and pointer processes when the compositor is killed.
Compositor::~Compositor()
{
    for (pid_t pid : helpers_)
        kill(pid, SIGTERM);
    kill_now();
    for (pid_t pid : helpers_) {
        int status;
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    // Programs the compositor started from its configuration are in
    // sessions of their own; they and any client left over are found by
    // the runtime directory.
    if (dir_.empty())
        return;
    // Killing comes before removal, as a live process could still create files in the tree while
    // it is being deleted.
    for (pid_t pid : processes_on(dir_))
        kill(pid, SIGKILL);
    if (!scratch::remove_tree(dir_))
        std::fprintf(stderr, "wlharness: could not remove %s\n", dir_.c_str());
}

void Compositor::kill_now()
{
    // Resetting pid_ makes a second call do nothing, so a test may call this and leave the
    // destructor to call it again. The waitpid leaves no zombie behind.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

std::string Compositor::log() const
{
    return dir_.empty() || log_name_.empty() ? "" : read_file(dir_ + "/" + log_name_);
}

const std::vector<std::string>& Compositor::unset()
{
    // WAYLAND_SOCKET matters most here: libwayland prefers an inherited connection in it over
    // WAYLAND_DISPLAY, so a client could end up on some other compositor.
    static const std::vector<std::string> names = {"DISPLAY", "XSCREENSAVER_WINDOW", "WAYLAND_SOCKET"};
    return names;
}

std::unique_ptr<xharness::Process> Compositor::start(const std::vector<std::string>& argv,
                                                     const std::map<std::string, std::string>& extra) const
{
    // Works on a copy, so extra entries hold for this one client. An extra entry with a name
    // already in env_ replaces that value.
    std::map<std::string, std::string> env = env_;
    for (const auto& [name, value] : extra)
        env[name] = value;
    return std::make_unique<xharness::Process>(argv, env, unset());
}

xharness::RunResult Compositor::run(const std::vector<std::string>& argv, double timeout_s) const
{
    return xharness::run(argv, timeout_s, env_, unset());
}

std::vector<pid_t> Compositor::clients_named(const std::string& name) const
{
    std::vector<pid_t> found;
    for (pid_t pid : processes_on(dir_)) {
        // A process may end between the listing and this look at it, so its presence is checked
        // again. Zombies are not counted as live.
        const xharness::ProcessStat stat = xharness::process_stat(pid);
        if (stat.present && stat.name == name && stat.state != 'Z')
            found.push_back(pid);
    }
    return found;
}

// Writes text to path, a file of the compositor's user.
static bool write_owned(const std::string& path, const std::string& text)
{
    std::ofstream file(path);
    file << text;
    // Closed before the stream is tested, so that an error while flushing the last bytes counts as
    // a failure too.
    file.close();
    return file && (geteuid() != 0 || chown(path.c_str(), unprivileged_id, unprivileged_id) == 0);
}

Sway::Sway(const std::string& extra_config, const std::string& path)
{
    // extra_config goes after the built-in lines, so its settings are read last.
    const std::string config_path = dir_ + "/config";
    if (failure_.empty() && !write_owned(config_path, "output HEADLESS-1 resolution 1024x768\n"
                                                      "default_border none\n"
                                                      "xwayland disable\n" +
                                                          extra_config + "\n"))
        failure_ = "cannot hand the configuration to uid 65534";
    // With path "/opt/a" this gives "/opt/a:/usr/local/bin:/usr/bin:/bin". It governs what sway
    // starts; sway itself is looked up through the test process's own PATH.
    const std::string search_path = (path.empty() ? "" : path + ":") + "/usr/local/bin:/usr/bin:/bin";
    pid_ = spawn({tool_path("sway"), "-c", config_path},
                 {"PATH=" + search_path, "WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
                  "WLR_LIBINPUT_NO_DEVICES=1"},
                 "sway.log");
    // Ready when the IPC socket is there too and lists the output.
    wait_until_up("", [this](const std::string& ipc) {
        if (ipc.empty())
            return false;
        // Has to be set before outputs() is called, since swaymsg finds the compositor through
        // SWAYSOCK. The comparison wants exactly this one active output, so an extra_config that
        // adds or disables outputs would run into the time-out.
        env_["SWAYSOCK"] = ipc;
        return outputs() == std::vector<std::string>{"HEADLESS-1"};
    });
    // A keyboard plugged in for the whole run, as on a desk: without one the
    // seat has none until wtype makes its own, and a program binds it too
    // late for the key that wtype then sends at once.
    if (ok())
        keyboard_ = start({tool_path("wtype"), "-s", "86400000"});
}

void Sway::hold_pointer()
{
    // A second call keeps the pointer that is already held.
    if (ok() && !pointer_)
        pointer_ = start({VIRTUAL_POINTER_PROGRAM});
}

void Sway::pointer_motion() const
{
    // The pointer program is driven by signals: SIGUSR1 asks for a motion and SIGUSR2 for a click.
    // Without an earlier hold_pointer() both calls do nothing.
    if (pointer_)
        pointer_->signal(SIGUSR1);
}

void Sway::click() const
{
    if (pointer_)
        pointer_->signal(SIGUSR2);
}

std::string mutter_unavailable()
{
    for (const char* tool : {"mutter", "dbus-daemon"})
        if (!on_path(tool))
            return std::string(tool) + " is not installed (scripts/install-deps.sh installs it)";
    return "";
}

std::string Compositor::start_session_bus(const std::string& log_name)
{
    const std::string bus = "unix:path=" + dir_ + "/bus";
    helpers_.push_back(spawn(
        {tool_path("dbus-daemon"), "--session", "--nofork", "--nopidfile", "--address=" + bus},
        {"PATH=/usr/bin:/bin"}, log_name));
    // The compositor is given the bus address at its start, so the socket should exist before the
    // constructor goes on to spawn it.
    xharness::wait_until([&] { return access((dir_ + "/bus").c_str(), F_OK) == 0; }, 10);
    return bus;
}

Mutter::Mutter()
{
    // The bus comes first because its address is part of mutter's environment.
    const std::string bus = start_session_bus("mutter.log");
    pid_ = spawn({tool_path("mutter"), "--headless", "--wayland", "--no-x11", "--wayland-display", "wayland-0",
                  "--virtual-monitor", "1024x768"},
                 {"PATH=/usr/bin:/bin", "DBUS_SESSION_BUS_ADDRESS=" + bus}, "mutter.log");
    // Unlike Sway and Kwin, the socket's appearance alone counts as ready here.
    wait_until_up("wayland-0", [](const std::string&) { return true; });
}

std::string kwin_unavailable()
{
    for (const char* tool : {"kwin_wayland", "dbus-daemon", "dbus-send"})
        if (!on_path(tool))
            return std::string(tool) + " is not installed (make wayland-test installs it)";
    return "";
}

// The wl_output globals that a client of the socket at path sees; -1 when it
// cannot connect.
static int outputs_listed(const std::string& path)
{
    // An absolute path is used as it stands, so the test process needs no XDG_RUNTIME_DIR of its
    // own for this connection.
    wl_display* display = wl_display_connect(path.c_str());
    if (!display)
        return -1;
    int outputs = 0;
    static const wl_registry_listener listener = {
        [](void* count, wl_registry*, uint32_t, const char* interface, uint32_t) {
            if (std::strcmp(interface, wl_output_interface.name) == 0)
                ++*static_cast<int*>(count);
        },
        [](void*, wl_registry*, uint32_t) {}};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &outputs);
    // One round trip is enough: the compositor announces its globals in answer to get_registry,
    // which was sent earlier, so they arrive before the reply to the round trip.
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return answered ? outputs : -1;
}

Kwin::Kwin(const std::string& scale, int outputs)
{
    // The installed kwin_wayland carries a file capability (CAP_SYS_RESOURCE,
    // to raise its own limits); where the bounding set lacks it, as in a
    // container, the kernel refuses to start that file for any user. A copy
    // carries none, and KWin runs without it.
    const std::string program = dir_ + "/kwin_wayland";
    // KWin looks for kwinrc in .config under HOME, and spawn makes dir_ the HOME. The two desktops
    // written there are what show_desktop switches between.
    const std::string config = dir_ + "/.config";
    std::error_code copy_error;
    // The steps are chained so that each runs only if the one before it worked: the folder must
    // exist before its owner is changed and before kwinrc is written into it.
    if (failure_.empty() &&
        (!std::filesystem::copy_file(tool_path("kwin_wayland"), program, copy_error) ||
         mkdir(config.c_str(), 0755) != 0 ||
         (geteuid() == 0 && chown(config.c_str(), unprivileged_id, unprivileged_id) != 0) ||
         !write_owned(config + "/kwinrc", "[Desktops]\nNumber=2\nRows=1\n")))
        failure_ = "cannot copy kwin_wayland and its configuration into the runtime directory";
    bus_ = start_session_bus("kwin.log");
    pid_ = spawn({program, "--virtual", "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities",
                  "--width", std::to_string(logical_width), "--height", std::to_string(logical_height),
                  "--scale", scale, "--output-count", std::to_string(outputs), "--socket", "wayland-1"},
                 {"PATH=/usr/bin:/bin", "DBUS_SESSION_BUS_ADDRESS=" + bus_}, "kwin.log");
    // The socket can exist before the outputs are announced, so the count must match exactly. A
    // refused connection gives -1, which leads to another try.
    wait_until_up("wayland-1", [this, outputs](const std::string&) {
        return outputs_listed(dir_ + "/wayland-1") == outputs;
    });
}

bool Kwin::show_desktop(int desktop) const
{
    // The bus answers only its own user: as root, the call is made as that user.
    std::vector<std::string> argv;
    if (geteuid() == 0)
        argv = {tool_path("setpriv"), "--reuid=" + std::to_string(unprivileged_id),
                "--regid=" + std::to_string(unprivileged_id), "--clear-groups"};
    // As root the call is appended to the setpriv prefix, otherwise it is the entire command. For
    // desktop 2 the last argument is "int32:2".
    argv.insert(argv.end(), {tool_path("dbus-send"), "--bus=" + bus_, "--print-reply", "--dest=org.kde.KWin",
                             "/KWin", "org.kde.KWin.setCurrentDesktop", "int32:" + std::to_string(desktop)});
    const xharness::RunResult result = run(argv);
    // dbus-send also exits with 0 when KWin replies false, so the printed reply is searched for
    // the value itself.
    return result.exit_status == 0 && result.out.find("boolean true") != std::string::npos;
}

bool Sway::msg(const std::vector<std::string>& args, std::string* out) const
{
    std::vector<std::string> argv = {tool_path("swaymsg")};
    argv.insert(argv.end(), args.begin(), args.end());
    const xharness::RunResult result = run(argv);
    // Filled on failure as well, with standard output first and standard error after it, so that a
    // test can show why swaymsg refused.
    if (out)
        *out = result.out + result.err;
    return result.exit_status == 0;
}

std::vector<std::string> Sway::outputs() const
{
    std::string out;
    std::vector<std::string> names;
    // An empty list also stands for a failed call, which the readiness check in the constructor
    // treats as not ready yet.
    if (!msg({"-t", "get_outputs", "-r"}, &out))
        return names;
    // Each output's "name" in the raw JSON reply, when "active" follows
    // before the next output's name (a disabled output is still listed).
    const std::string key = "\"name\": \"";
    // Each round looks at the text from one name up to the next. With A active and B disabled, A's
    // stretch holds "active": true and A is added, while B's does not and B is dropped. After the
    // last output next is npos, which ends the loop.
    for (size_t at = out.find(key); at != std::string::npos;) {
        at += key.size();
        const std::string name = out.substr(at, out.find('"', at) - at);
        const size_t next = out.find(key, at);
        const std::string fields = out.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (fields.find("\"active\": true") != std::string::npos)
            names.push_back(name);
        at = next;
    }
    return names;
}

bool Sway::key(const std::string& name) const
{
    return run({tool_path("wtype"), "-k", name}).exit_status == 0;
}

bool Sway::type(const std::vector<std::string>& args) const
{
    std::vector<std::string> argv = {tool_path("wtype")};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv).exit_status == 0;
}

// ---- a window that logs keys ----
std::string key_window_unavailable()
{
    for (const char* tool : {"wev", "stdbuf"})
        if (!on_path(tool))
            return std::string(tool) + " is not installed (scripts/install-deps.sh installs it)";
    return "";
}

// Line-buffered: wev's log goes to a pipe, which stdio would fill before writing.
KeyWindow::KeyWindow(const Compositor& compositor)
    : wev_(compositor.start({tool_path("stdbuf"), "-oL", tool_path("wev")}))
{
    // The line wev logs on gaining keyboard focus. Until it appears, keys sent by a test could go
    // elsewhere.
    ok_ = wev_->wait_for_output("wl_keyboard] enter", 20);
}

int KeyWindow::presses()
{
    // The awaited text does not come, so each call takes the full 0.3 s.
    wev_->wait_for_output("text wev never prints", 0.3);  // collects what it logged
    const std::string& log = wev_->out();
    int count = 0;
    // Press and release are logged on separate "key:" lines, and only one that says "(pressed)"
    // counts, so one tap of a key adds 1. The count covers everything since the window started.
    for (size_t at = log.find("] key: "); at != std::string::npos; at = log.find("] key: ", at + 1))
        count += log.substr(at, log.find('\n', at) - at).find("(pressed)") != std::string::npos;
    return count;
}

// A binary PPM (P6, maxval 255) as grim writes it.
static xharness::Image read_ppm(const std::string& data)
{
    xharness::Image image;
    std::istringstream in(data);
    std::string magic;
    int maxval = 0;
    if (!(in >> magic >> image.width >> image.height >> maxval) || magic != "P6" || maxval != 255)
        return {};
    // Exactly one character is taken, since the first pixel bytes may themselves have the value of
    // white space and must not be skipped.
    in.get();  // the one white-space character before the pixels
    // A 1024x768 picture needs 1024 * 768 * 3 = 2359296 bytes after the header. Fewer than that
    // means a cut-off file and gives an empty Image.
    const size_t bytes = size_t(image.width) * image.height * 3;
    const size_t start = size_t(in.tellg());
    if (data.size() < start + bytes)
        return {};
    image.rgb.assign(data.begin() + start, data.begin() + start + bytes);
    return image;
}

xharness::Image Sway::screenshot(const std::string& output) const
{
    // mkstemp overwrites the X's in place, so path must be a modifiable string and holds the real
    // name afterwards.
    std::string path = scratch::program_folder() + "/shot-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0)
        return {};
    // The file just reserves a unique name; grim opens it again by path.
    close(fd);
    std::vector<std::string> argv = {tool_path("grim"), "-t", "ppm"};
    if (!output.empty())
        argv.insert(argv.end(), {"-o", output});
    argv.push_back(path);
    xharness::Image image;
    if (run(argv).exit_status == 0)
        image = read_ppm(read_file(path));
    // Removed whether or not grim succeeded; on failure image is still empty.
    std::remove(path.c_str());
    return image;
}

// ---- trace ----
Trace::Trace()
{
    std::string path = scratch::program_folder() + "/trace-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd >= 0)
        close(fd);
    path_ = path;
}

Trace::~Trace() { std::remove(path_.c_str()); }

std::map<std::string, std::string> Trace::env() const { return {{"WAYLAND_DEBUG", "client"}}; }

std::vector<std::string> Trace::wrap(const std::vector<std::string>& argv) const
{
    // sh assigns the first word after the script to $0 and the rest to $@, so {"wev", "-x"} runs
    // as wev -x without its words being parsed again. exec puts the program in the shell's place,
    // so the process started is the program itself, and >> lets several programs add to one trace.
    std::vector<std::string> wrapped = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>>'" + path_ + "'"};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
}

size_t Trace::commits() const
{
    // " -> wl_surface@12.commit()": a request, as libwayland prints it.
    const std::string text = read_file(path_);
    size_t count = 0;
    // The arrow marks requests, so events are not counted. The prefix is 14 characters long, which
    // puts at + 14 on the object's number; in the example, the digits 12 are passed and ".commit("
    // is compared from the dot.
    for (size_t at = text.find("-> wl_surface@"); at != std::string::npos; at = text.find("-> wl_surface@", at + 1)) {
        const size_t dot = text.find_first_not_of("0123456789", at + 14);
        if (text.compare(dot, 8, ".commit(") == 0)
            ++count;
    }
    return count;
}

size_t Trace::lines_with(const std::string& text) const
{
    std::istringstream lines(read_file(path_));
    size_t count = 0;
    // Counts lines, not occurrences: text that appears twice in one line adds 1.
    for (std::string line; std::getline(lines, line);)
        count += line.find(text) != std::string::npos;
    return count;
}

std::vector<std::string> Trace::messages() const
{
    std::istringstream text(read_file(path_));
    std::vector<std::string> lines;
    // libwayland starts its trace lines with a time stamp in square brackets, so a first character
    // of '[' decides. Blank lines are dropped too.
    for (std::string line; std::getline(text, line);)
        if (!line.empty() && line[0] != '[')
            lines.push_back(line);
    return lines;
}

std::vector<std::string> Trace::lines() const
{
    std::istringstream text(read_file(path_));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

// ---- pictures ----
double share_of_colour(const xharness::Image& image, const unsigned char rgb[3])
{
    const size_t pixels = size_t(image.width) * image.height;
    // An empty picture, such as a failed screenshot, counts as wholly of this colour, so a caller
    // that needs a real picture must check for one first.
    if (pixels == 0)
        return 1;
    size_t count = 0;
    for (size_t i = 0; i < pixels; ++i)
        if (std::memcmp(&image.rgb[i * 3], rgb, 3) == 0)
            ++count;
    return double(count) / pixels;
}

double share_changed(const xharness::Image& a, const xharness::Image& b, int threshold)
{
    // Pictures that cannot be compared, including two empty ones, count as changed throughout.
    if (a.width != b.width || a.height != b.height || a.rgb.empty())
        return 1;
    const size_t pixels = size_t(a.width) * a.height;
    size_t count = 0;
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(a.rgb[i * 3 + c]) - int(b.rgb[i * 3 + c])) > threshold) {
                ++count;
                // One differing channel is enough, and leaving the loop keeps a pixel from being
                // counted up to three times. At the default threshold of 8 a difference of 8 is
                // ignored and one of 9 counts.
                break;
            }
    return double(count) / pixels;
}

// ---- processes ----
// A process's parent (-1 when gone or a zombie).
static pid_t parent_of(pid_t pid)
{
    const xharness::ProcessStat stat = xharness::process_stat(pid);
    return !stat.present || stat.state == 'Z' ? -1 : stat.ppid;
}

std::vector<pid_t> process_tree(pid_t pid)
{
    std::vector<pid_t> tree;
    if (parent_of(pid) < 0)
        return tree;
    tree.push_back(pid);
    // A single pass over /proc records each process with its parent, so the tree is built from one
    // listing. Zombies get the parent -1 and so match nobody.
    std::vector<std::pair<pid_t, pid_t>> all;  // (pid, parent)
    if (DIR* proc = opendir("/proc")) {
        while (dirent* e = readdir(proc))
            if (const pid_t p = std::atoi(e->d_name); p > 0)
                all.emplace_back(p, parent_of(p));
        closedir(proc);
    }
    // The tree grows while it is walked, which is how deeper levels are reached: if 11 is a child
    // of 10 and 12 of 11, the round for 10 adds 11 and the round for 11 adds 12. An index is used
    // because push_back may move the elements.
    for (size_t i = 0; i < tree.size(); ++i)
        for (const auto& [p, parent] : all)
            if (parent == tree[i])
                tree.push_back(p);
    return tree;
}

double cpu_seconds(const std::vector<pid_t>& pids)
{
    unsigned long long total = 0;
    for (pid_t pid : pids)
        total += xharness::process_stat(pid).cpu_ticks;
    // Ticks are turned into seconds by the system's own rate: at 100 ticks a second, 250 ticks
    // give 2.5.
    return double(total) / sysconf(_SC_CLK_TCK);
}

}  // namespace wlharness
