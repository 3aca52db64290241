// Measures texwarp over crafted picture folders, as whole-program runs under
// the harness's private Xvfb (1920 x 1080): the peak resident memory
// (VmHWM) over each folder, of the saver itself and of its largest picture
// decoder (texwarp-decoder, one per picture), the lines it logs, files the
// image library leaves in a private temporary directory, the time from
// SIGTERM to the exit while the largest allowed decode is in progress, and
// that no decoder outlives the saver. Prints a table; `make picture-bounds`
// runs it. Exits 1 when a bound is broken (saver and decoder together over
// 512 MiB, a file left, an exit later than 0.3 s after SIGTERM, a decoder
// left).
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "loader_pictures.h"
#include "tests/harness/xharness.h"

namespace {

double now_s()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int entries(const std::string& dir)
{
    int n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

int lines(const std::string& text)
{
    return int(std::count(text.begin(), text.end(), '\n'));
}

std::string comm_of(pid_t pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// The decoders of pid: its child processes, from each of its threads, that
// run texwarp-decoder (a child about to run it still shares pid's memory).
std::vector<pid_t> children_of(pid_t pid)
{
    std::vector<pid_t> found;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* d = opendir(tasks.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            std::ifstream list(tasks + "/" + e->d_name + "/children");
            for (pid_t child; list >> child;)
                if (comm_of(child) == "texwarp-decoder")
                    found.push_back(child);
        }
        closedir(d);
    }
    return found;
}

// User CPU ticks of process pid (0 when it is gone).
long user_ticks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    for (int i = 0; i < 11 && rest >> field; i++) {
    }
    long utime = 0;
    rest >> utime;
    return utime;
}

// Live processes named texwarp-decoder whose parent is gone or is pid.
int decoders_left(pid_t pid)
{
    int n = 0;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            const int other = std::atoi(e->d_name);
            if (other <= 0)
                continue;
            if (comm_of(other) != "texwarp-decoder")
                continue;
            std::ifstream status("/proc/" + std::to_string(other) + "/status");
            std::string line;
            bool dead = false;
            while (std::getline(status, line)) {
                dead = dead || line.rfind("State:\tZ", 0) == 0;
                if (!dead && line.rfind("PPid:", 0) == 0 &&
                    (std::atoi(line.c_str() + 5) == pid || std::atoi(line.c_str() + 5) <= 1))
                    n++;
            }
        }
        closedir(d);
    }
    return n;
}

struct Folder {
    std::string label, dir;
};

bool failed = false;

std::vector<std::string> texwarp_args(const std::string& dir, bool root)
{
    std::vector<std::string> args{xharness::program_path("texwarp"), "--images", dir,
                                  "--texinterval", "1"};
    if (root)
        args.push_back("--root");
    return args;
}

// One run of seconds: peak memory, lines logged, files left.
void measure_folder(const Folder& folder, double seconds, bool root)
{
    std::string temporary = pictures::temp_dir();
    xharness::Process program(texwarp_args(folder.dir, root),
                              {{"TMPDIR", temporary}, {"MAGICK_TEMPORARY_PATH", temporary}});
    long peak = 0, decoder_peak = 0;
    int most_files = 0;
    double end = now_s() + seconds;
    while (now_s() < end && program.running()) {
        program.wait_for_output("\n-never-\n", 0.02, true);
        peak = std::max(peak, xharness::status_kib(program.pid(), "VmHWM:"));
        for (pid_t decoder : children_of(program.pid()))
            decoder_peak = std::max(decoder_peak, xharness::status_kib(decoder, "VmHWM:"));
        most_files = std::max(most_files, entries(temporary));
    }
    const pid_t saver = program.pid();
    program.signal(SIGTERM);
    xharness::RunResult result = program.wait(10);
    int left = entries(temporary);
    const int decoders = decoders_left(saver);
    std::printf("%-34s %-5s saver %7.1f MiB decoder %7.1f MiB %6d lines %4d files seen %4d left "
                "%d decoders left  status %d\n",
                folder.label.c_str(), root ? "root" : "own", double(peak) / 1024,
                double(decoder_peak) / 1024, lines(result.err), most_files, left, decoders,
                result.exit_status);
    if (peak + decoder_peak > 512 * 1024 || left || most_files || decoders ||
        result.exit_status != 0)
        failed = true;
}

// SIGTERM while a decoder is decoding (its CPU time rising), runs times:
// the time to the exit; no decoder may be left.
void measure_sigterm(const Folder& folder, int runs)
{
    std::vector<double> took;
    std::mt19937 rng(7);
    for (int i = 0; i < runs; i++) {
        xharness::Process program(texwarp_args(folder.dir, false), {{"LP_NUM_THREADS", "0"}});
        xharness::sleep_for(1.0 + std::uniform_real_distribution<double>(0, 1.5)(rng));
        // Wait until a decode is under way: a decoder's CPU time grows.
        for (int k = 0; k < 400; k++) {
            std::vector<pid_t> decoders = children_of(program.pid());
            long before = decoders.empty() ? 0 : user_ticks(decoders.front());
            xharness::sleep_for(0.02);
            if (!decoders.empty() && user_ticks(decoders.front()) > before)
                break;
        }
        const pid_t saver = program.pid();
        double start = now_s();
        program.signal(SIGTERM);
        xharness::RunResult result = program.wait(10);
        took.push_back(now_s() - start);
        if (result.exit_status != 0 || decoders_left(saver) != 0)
            failed = true;
    }
    std::sort(took.begin(), took.end());
    std::printf("%-34s SIGTERM to exit over %d runs: min %.3f s, median %.3f s, max %.3f s\n",
                folder.label.c_str(), runs, took.front(), took[took.size() / 2], took.back());
    if (took.back() > 0.3)
        failed = true;
}

std::string folder_with(const std::string& name)
{
    std::string dir = pictures::temp_dir();
    return dir + "/" + name;
}

}  // namespace

int main(int argc, char** argv)
{
    double seconds = argc > 1 ? std::atof(argv[1]) : 15;
    int runs = argc > 2 ? std::atoi(argv[2]) : 20;
    pictures::library();

    std::vector<Folder> folders;
    auto add = [&](const std::string& label, const std::string& path) {
        folders.push_back({label, path.substr(0, path.rfind('/'))});
    };
    std::string p;
    p = folder_with("long.png");
    pictures::write_flat_png(p, 16000, 4000);
    add("16000 x 4000 PNG (192 KB)", p);
    p = folder_with("square.png");
    pictures::write_flat_png(p, 8192, 8192);
    add("8192 x 8192 PNG", p);
    p = folder_with("photo.jpg");
    pictures::write_large_jpeg(p, 8000, 6000, false);
    add("8000 x 6000 JPEG (48 MP)", p);
    p = folder_with("deep.png");
    pictures::write_noise_png(p, 4096, 3072, 1, true);
    add("4096 x 3072 PNG 16-bit RGBA noise", p);
    p = folder_with("noise.png");
    pictures::write_noise_png(p, 4096, 3072, 2, false);
    add("4096 x 3072 PNG 8-bit RGB noise", p);
    p = folder_with("progressive.jpg");
    pictures::write_large_jpeg(p, 4096, 3072, true);
    add("4096 x 3072 progressive JPEG", p);
    std::string junk = pictures::temp_dir();
    for (int i = 0; i < 5000; i++)
        pictures::write_text(junk + "/junk" + std::to_string(i), "not a picture\n");
    pictures::copy_standard("300x200.png", junk, "picture.png");
    folders.push_back({"5000 junk files + 1 PNG", junk});

    std::printf("texwarp --images FOLDER --texinterval 1, %.0f s each; peak resident (VmHWM)\n",
                seconds);
    for (const Folder& f : folders)
        measure_folder(f, seconds, false);
    for (const Folder& f : folders)
        if (f.label.find("4096") != std::string::npos)
            measure_folder(f, seconds, true);
    for (size_t i = 2; i < 6; i++)
        measure_sigterm(folders[i], runs);
    std::printf(failed ? "a bound is broken\n" : "all within the bounds\n");
    return failed ? 1 : 0;
}
