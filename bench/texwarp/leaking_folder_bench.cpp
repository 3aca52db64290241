// What the image library's own leaks cost texwarp: the resident memory
// (VmRSS) once the program has walked a folder of one picture and 0, 1 or
// 500 distinct files that the library leaks on when it rejects them (a
// crafted BMP, its reserved bytes varied), and for comparison 500 junk
// files that are refused before the library sees them (the loader's own
// record of each bad file). Pictures are decoded in processes of their
// own, which take the library's leaks with them, and a bad file is not read
// again while it is unchanged: texwarp itself should not grow. Whole-
// program runs under the harness's private Xvfb, the folders measured in
// turn, ROUNDS times (the machine's load moves the figures; the rounds show
// by how much). Prints one row per folder and round, then the medians;
// about 20 s per folder and round.
// Usage: texwarp_leak_bench [ROUNDS]
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/harness/xharness.h"

namespace {

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A folder holding a 64 x 64 grey PPM and count variants of bad (the
// leaking BMP: they differ in the header's four reserved bytes).
std::string make_folder(const std::string& bad, int count)
{
    char pattern[] = "/tmp/texwarp-leak-bench-XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    std::string dir = pattern;
    write_file(dir + "/picture.ppm", "P6\n64 64\n255\n" + std::string(64 * 64 * 3, '\x80'));
    for (int i = 0; i < count; i++) {
        std::string bytes = bad;
        std::memcpy(&bytes[6], &i, 4);
        write_file(dir + "/bad" + std::to_string(i) + ".bmp", bytes);
    }
    return dir;
}

// texwarp over dir until it has reported all count bad files and two more
// pictures have been shown: the resident KiB then, and once more after ten
// more passes over the folder (one at each image change) in *later.
long resident_after_walk(const std::string& dir, int count, long* later)
{
    xharness::Process program(
        {xharness::program_path("texwarp"), "--images", dir, "--texinterval", "1"});
    std::string last = "Error loading " + dir + "/bad" + std::to_string(count - 1) + ".bmp";
    if (count > 0 && !program.wait_for_output(last, 120, true)) {
        std::fprintf(stderr, "texwarp did not report %s\n", last.c_str());
        std::exit(1);
    }
    program.wait_for_output("\n-never-\n", 2.5, true);  // two image changes later
    long rss = xharness::status_kib(program.pid(), "VmRSS:");
    program.wait_for_output("\n-never-\n", 10, true);
    *later = xharness::status_kib(program.pid(), "VmRSS:");
    program.signal(SIGTERM);
    xharness::RunResult result = program.wait(20);
    int lines = int(std::count(result.err.begin(), result.err.end(), '\n'));
    if (result.exit_status != 0 || lines != count) {
        std::fprintf(stderr, "texwarp ended with status %d and %d lines for %d bad files\n",
                     result.exit_status, lines, count);
        std::exit(1);
    }
    return rss;
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("SAVERS_BIN_DIR", SAVERS_BIN_DIR_DEFAULT, 0);  // the programs of this build
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const char* source = std::getenv("SAVERS_SOURCE_DIR");
    const std::string leaking =
        read_file(std::string(source ? source : ".") + "/tests/reliability/pictures/leaks_when_rejected.bmp");
    if (leaking.size() < 10) {
        std::fprintf(stderr, "the leaking BMP is missing (set SAVERS_SOURCE_DIR)\n");
        return 1;
    }
    struct Folder {
        const char* label;
        int count;
        std::string dir;
        std::vector<long> resident;  // KiB after the walk, one per round
        std::vector<long> later;     // KiB ten passes later
    };
    const std::string junk(200, 'j');  // about the BMP's size
    Folder folders[] = {{"1 picture", 0, make_folder(leaking, 0), {}, {}},
                        {"1 picture +   1 leaking BMP", 1, make_folder(leaking, 1), {}, {}},
                        {"1 picture + 500 leaking BMPs", 500, make_folder(leaking, 500), {}, {}},
                        {"1 picture + 500 junk files", 500, make_folder(junk, 500), {}, {}}};
    std::printf("texwarp --images FOLDER --texinterval 1: resident memory after the walk\n");
    for (int round = 1; round <= rounds; round++) {
        for (Folder& f : folders) {
            long later = 0;
            long rss = resident_after_walk(f.dir, f.count, &later);
            f.resident.push_back(rss);
            f.later.push_back(later);
            std::printf("round %d  %-30s %8.1f MiB, ten passes later %8.1f MiB\n", round, f.label,
                        double(rss) / 1024, double(later) / 1024);
        }
    }
    std::printf("medians (difference to the folder of 1 picture):\n");
    double base = 0, base_later = 0;
    for (Folder& f : folders) {
        std::sort(f.resident.begin(), f.resident.end());
        std::sort(f.later.begin(), f.later.end());
        double median = double(f.resident[f.resident.size() / 2]) / 1024;
        double later = double(f.later[f.later.size() / 2]) / 1024;
        if (f.count == 0) {
            base = median;
            base_later = later;
        }
        std::printf("  %-30s %8.1f MiB (%+5.1f), ten passes later %8.1f MiB (%+5.1f)\n", f.label,
                    median, median - base, later, later - base_later);
        std::system(("rm -rf '" + f.dir + "'").c_str());
    }
    return 0;
}
