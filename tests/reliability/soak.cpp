// The soak driver behind `make soak` (scripts/soak.sh) and its one-minute
// version in the test suite: runs each program, texwarp on both drawing paths
// and with a picture folder, for a set time under a private Xvfb with the
// frame-rate report on ("f"), samples its memory once a second from /proc and
// reads the "%.4f fps" lines. A run fails when the program ends early, when
// the report stops (frames stopped), when it does not end cleanly on SIGTERM,
// or when the peak of its anonymous memory in the second half of the time
// after the warm-up tops the first half's by more than the bound (judged
// when at least a minute follows the warm-up). Prints one table row per run.
// Start reading at main.
#include <X11/keysym.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/scratch_folder.h"
#include "tests/harness/xharness.h"

namespace {

struct Config {
    std::string label;               // the table's program column
    std::string program;             // binary in SAVERS_BIN_DIR
    std::string window_name;         // its effect_name
    std::vector<std::string> args;
};

struct Sample {
    double t;           // seconds since the start
    long rss_kib;       // VmRSS
    long anon_kib;      // RssAnon: heap and other private memory
};

struct Outcome {
    bool ran = false;
    std::string failure;            // empty when the run passed
    long start_anon = 0;            // peak anonymous memory, first half after the warm-up
    long end_anon = 0;              // the same, second half
    long end_rss = 0;               // VmRSS at the end
    double frames = 0;              // sum over the report lines (one line per second)
    int report_lines = 0;
    double minutes = 0;
};

// ---- settings of this run ----
double run_seconds = 600;          // per configuration
double warmup_seconds = 60;        // memory before this is not judged
long growth_bound_kib = 2048;      // allowed rise of the memory peak after the warm-up
double min_judged_seconds = 60;    // a shorter time after the warm-up is not judged
double stall_seconds = 5;          // no report line for this long: frames stopped
bool judge_memory = true;          // off under a sanitizer (its allocator holds freed memory)
std::string trace_path;            // --trace: every sample to this file, for a closer look
std::vector<std::string> only;     // --only: the labels to run; empty = all

double now_s()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool read_memory(pid_t pid, long* rss_kib, long* anon_kib)
{
    *rss_kib = xharness::status_kib(pid, "VmRSS:");
    *anon_kib = xharness::status_kib(pid, "RssAnon:");
    return *rss_kib >= 0 && *anon_kib >= 0;
}

// The "%.4f fps" lines in the output so far.
std::vector<double> report_values(const std::string& out)
{
    std::vector<double> values;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        double fps;
        char rest[8];
        if (std::sscanf(line.c_str(), "%lf fps%7s", &fps, rest) == 1)
            values.push_back(fps);
    }
    return values;
}

Outcome soak(const Config& config)
{
    Outcome outcome;
    std::string path = xharness::program_path(config.program);
    if (access(path.c_str(), X_OK) != 0) {
        outcome.failure = "not built";
        return outcome;
    }
    outcome.ran = true;
    std::vector<std::string> argv = {path};
    argv.insert(argv.end(), config.args.begin(), config.args.end());
    xharness::Process process(argv, {}, {"XSCREENSAVER_WINDOW"});
    double start = now_s();

    Window w = xharness::find_window(config.window_name, 30);
    if (!w) {
        outcome.failure = "no window";
        return outcome;
    }
    xharness::send_key(w, XK_f);
    double last_key = now_s();
    std::vector<Sample> samples;
    size_t lines_seen = 0;
    double last_line = now_s();
    while (now_s() - start < run_seconds) {
        process.wait_for_output("\n-never-\n", 1.0);
        if (!process.running()) {
            outcome.failure = "ended early";
            break;
        }
        Sample s{now_s() - start, 0, 0};
        if (read_memory(process.pid(), &s.rss_kib, &s.anon_kib))
            samples.push_back(s);
        size_t lines = report_values(process.out()).size();
        // The start-up clearing drops early keys; a report switched on
        // prints within about two seconds, so a silence of four means the
        // key was lost.
        if (lines == 0 && now_s() - last_key > 4) {
            xharness::send_key(w, XK_f);
            last_key = now_s();
        }
        if (lines > lines_seen) {
            lines_seen = lines;
            last_line = now_s();
        } else if (now_s() - last_line > stall_seconds + (lines_seen ? 0 : 5)) {
            outcome.failure = "frames stopped";
            break;
        }
    }
    outcome.minutes = (now_s() - start) / 60;
    if (!trace_path.empty()) {
        std::ofstream trace(trace_path, std::ios::app);
        for (const auto& s : samples)
            trace << config.label << "\t" << s.t << "\t" << s.rss_kib << "\t" << s.anon_kib << "\n";
    }

    if (outcome.failure.empty()) {
        process.signal(SIGTERM);
        xharness::RunResult result = process.wait(10);
        if (result.timed_out || result.exit_status != 0)
            outcome.failure = "bad end on SIGTERM: status " + std::to_string(result.exit_status) +
                              " signal " + std::to_string(result.signal);
    }

    std::vector<double> values = report_values(process.out());
    outcome.report_lines = int(values.size());
    if (outcome.failure.empty() && values.empty())
        outcome.failure = "no frame-rate report";
    for (double v : values)
        outcome.frames += v;
    // Memory after the warm-up rises and falls as pictures of different
    // sizes pass through the slots and the allocator hands memory back, so
    // the peaks of the two halves of the judged time are compared: a leak
    // lifts the second peak, the sawtooth does not.
    if (!samples.empty()) {
        double judged_start = std::min(warmup_seconds, samples.back().t);
        double middle = (judged_start + samples.back().t) / 2;
        for (const auto& s : samples) {
            if (s.t < judged_start)
                continue;
            long& peak = s.t < middle ? outcome.start_anon : outcome.end_anon;
            peak = std::max(peak, s.anon_kib);
        }
        outcome.end_rss = samples.back().rss_kib;
        if (outcome.failure.empty() && judge_memory &&
            outcome.end_anon - outcome.start_anon > growth_bound_kib)
            outcome.failure = "memory grew";
    }
    return outcome;
}

// A few pictures of different sizes and shapes for texwarp --images, as
// binary PPM so that no image tool is needed to make them.
void make_pictures(const std::string& dir)
{
    struct Size { int w, h; };
    const Size sizes[] = {{300, 200}, {256, 256}, {640, 480}, {100, 700}};
    int n = 0;
    for (const Size& size : sizes) {
        std::ofstream file(dir + "/picture" + std::to_string(n++) + ".ppm",
                           std::ios::binary);
        file << "P6\n" << size.w << " " << size.h << "\n255\n";
        for (int y = 0; y < size.h; ++y)
            for (int x = 0; x < size.w; ++x) {
                unsigned char rgb[3] = {static_cast<unsigned char>(x * 255 / size.w),
                                        static_cast<unsigned char>(y * 255 / size.h),
                                        static_cast<unsigned char>((x ^ y) & 0xff)};
                file.write(reinterpret_cast<const char*>(rgb), 3);
            }
    }
}

void usage(const char* name)
{
    std::fprintf(stderr,
                 "usage: %s [--seconds S] [--warmup S] [--growth-kib K] [--with-hosttest]\n"
                 "          [--trace FILE] [--only LABEL]...\n",
                 name);
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv)
{
    bool with_hosttest = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool has_value = i + 1 < argc;
        if (a == "--seconds" && has_value)
            run_seconds = std::atof(argv[++i]);
        else if (a == "--warmup" && has_value)
            warmup_seconds = std::atof(argv[++i]);
        else if (a == "--growth-kib" && has_value)
            growth_bound_kib = std::atol(argv[++i]);
        else if (a == "--with-hosttest")
            with_hosttest = true;
        else if (a == "--trace" && has_value)
            trace_path = argv[++i];
        else if (a == "--only" && has_value)
            only.push_back(argv[++i]);
        else
            usage(argv[0]);
    }
    const char* not_judged = "";
    if (std::getenv("SAVERS_CHILD_PRELOAD")) {
        judge_memory = false;  // set in sanitizer builds (tests/CMakeLists.txt)
        not_judged = " (memory not judged: sanitizer build)";
    } else if (run_seconds - warmup_seconds < min_judged_seconds) {
        // Start-up takes texwarp's slots and the GL driver's caches well
        // past a few seconds: a short run only proves frames and a clean end.
        judge_memory = false;
        not_judged = " (memory not judged: under a minute after the warm-up)";
    }

    const scratch::Folder picture_folder("soak-pictures");
    const std::string& pictures = picture_folder.path();
    make_pictures(pictures);
    std::vector<Config> configs;
    if (with_hosttest)
        configs.push_back({"hosttest", "hosttest", "hosttest", {}});
    configs.push_back({"orbitrail", "orbitrail", "orbitrail", {}});
    configs.push_back({"feedback", "feedback", "feedback", {}});
    // A short image interval so that many images pass through the producer.
    configs.push_back({"texwarp", "texwarp", "texwarp", {"--texinterval", "2"}});
    configs.push_back({"texwarp --no-shader", "texwarp", "texwarp",
                       {"--no-shader", "--texinterval", "2"}});
    configs.push_back({"texwarp --images", "texwarp", "texwarp",
                       {"--images", pictures, "--texinterval", "2"}});

    std::printf("soak: %.0f s per program, warm-up %.0f s, growth bound %ld KiB%s\n", run_seconds,
                warmup_seconds, growth_bound_kib, not_judged);
    std::printf("%-22s %7s %14s %12s %10s %9s %8s  %s\n", "program", "minutes",
                "anon peak 1 KiB", "anon peak 2", "growth KiB", "RSS KiB", "frames", "result");
    std::fflush(stdout);
    int failures = 0, ran = 0;
    for (const Config& config : configs) {
        if (!only.empty() && std::find(only.begin(), only.end(), config.label) == only.end())
            continue;
        Outcome o = soak(config);
        if (!o.ran) {
            std::printf("%-22s %7s %14s %12s %10s %9s %8s  skipped (%s)\n", config.label.c_str(),
                        "-", "-", "-", "-", "-", "-", o.failure.c_str());
            std::fflush(stdout);
            continue;
        }
        ++ran;
        if (!o.failure.empty())
            ++failures;
        std::printf("%-22s %7.1f %14ld %12ld %10ld %9ld %8.0f  %s\n", config.label.c_str(),
                    o.minutes, o.start_anon, o.end_anon, o.end_anon - o.start_anon, o.end_rss,
                    o.frames, o.failure.empty() ? "ok" : o.failure.c_str());
        std::fflush(stdout);
    }
    std::printf("%d run, %d failed\n", ran, failures);
    return failures || !ran ? 1 : 0;
}
