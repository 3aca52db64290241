// The fractional-scale benchmark behind `make kwin-bench`: what each saver
// costs as a wallpaper (--root) on a headless KWin output of 1920 x 1080
// logical pixels at scale 1.5 (2880 x 1620 pixels), this build's programs
// (SAVERS_BIN_DIR) beside those of an older build (BEFORE_BIN_DIR), which
// drew such an output at the whole scale 2 (3840 x 2160 pixels, shrunk by
// KWin). Rounds alternate the two builds (the machine is shared: its load
// changes), each on a fresh KWin; each measures the CPU time of all the
// program's threads per buffer swap, and KWin's own per swap. Start reading
// at main.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/wayland/frame_cost.h"

namespace {

int rounds = 3;            // before/after pairs per program
double warm_seconds = 3;   // texwarp's first image, the driver's start, the scale settled
double shown_seconds = 6;  // per measurement
const char* scale = "1.5";

struct Cost {
    double ms = 0;       // the program's CPU per frame
    double fps = 0;      // frames per second
    double kwin_ms = 0;  // KWin's CPU per frame of the program
};

Cost cost(const std::string& bin_dir, const std::string& program)
{
    Cost c;
    wlharness::Kwin kwin(scale);
    if (!kwin.ok()) {
        std::fprintf(stderr, "KWin did not start: %s\n", kwin.failure().c_str());
        return c;
    }
    xharness::SwapCount swaps;
    auto process = kwin.start({bin_dir + "/" + program, "--root"}, frame_cost::with_swaps(swaps));
    c.ms = frame_cost::per_frame(*process, swaps, warm_seconds, shown_seconds, &c.fps, {kwin.pid()}, &c.kwin_ms);
    process->signal(SIGTERM);
    process->wait(10);
    return c;
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("SAVERS_BIN_DIR", SAVERS_BIN_DIR_DEFAULT, 0);
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--seconds"))
            shown_seconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--scale"))
            scale = argv[i + 1];
    }
    const char* before_dir = std::getenv("BEFORE_BIN_DIR");
    if (!before_dir || !*before_dir) {
        std::printf("BEFORE_BIN_DIR names no build to compare with (make kwin-bench builds one)\n");
        return 1;
    }
    if (const std::string why = wlharness::kwin_unavailable(); !why.empty()) {
        std::printf("no KWin: %s\n", why.c_str());
        return 1;
    }
    const std::string after_dir = std::getenv("SAVERS_BIN_DIR");
    std::printf("Each program --root at its default settings on headless KWin, 1920 x 1080 logical at scale %s.\n"
                "before: %s\nafter:  %s\n"
                "CPU of all the program's threads per buffer swap (and KWin's), median of %d rounds,\n"
                "the two builds alternating.\n\n",
                scale, before_dir, after_dir.c_str(), rounds);
    std::printf("%-10s %22s %22s %7s | %16s\n", "program", "before ms/frame", "after ms/frame", "ratio",
                "KWin before/after");
    bool failed = false;
    for (const std::string& program : xharness::saver_programs()) {  // the build's list
        std::vector<double> ms[2], fps[2], kwin_ms[2];
        for (int r = 0; r < rounds; ++r)
            for (int i = 0; i < 2; ++i) {
                const int side = (r + i) % 2;  // who goes first changes every round
                const Cost c = cost(side == 0 ? before_dir : after_dir, program);
                ms[side].push_back(c.ms);
                fps[side].push_back(c.fps);
                kwin_ms[side].push_back(c.kwin_ms);
            }
        const double before = frame_cost::median(ms[0]), after = frame_cost::median(ms[1]);
        std::printf("%-10s %9.2f (%5.1f fps) %9.2f (%5.1f fps) %6.2fx | %7.2f / %6.2f\n", program.c_str(), before,
                    frame_cost::median(fps[0]), after, frame_cost::median(fps[1]), before > 0 ? after / before : 0,
                    frame_cost::median(kwin_ms[0]), frame_cost::median(kwin_ms[1]));
        failed |= before == 0 || after == 0;
        std::fflush(stdout);
    }
    return failed ? 1 : 0;
}
