// The cost benchmark behind `make cost-bench`: frames per second with no
// frame limit and process CPU time per frame (all threads, user + system)
// of each program drawing into a screen-sized daemon window (1920 x 1080 on
// the harness's Xvfb), next to the textured floor (texfloor: one 256 x 256
// texture stretched over the window). The cases run in interleaved rounds
// (floor, texwarp, feedback, orbitrail, ... then again), so that a change
// in the load of a shared machine reaches every case alike; each saver's
// CPU per frame is also divided by the floor's of the same round. Frames are
// counted by the preloaded swap counter. Prints one line per run and a
// table of medians and ranges.
// Usage: cost_bench [--rounds N] [--seconds S] [case...]; a case is one of
// the names below or PROGRAM,OPTION,... (e.g. orbitrail,--line-width,1), where
// a PROGRAM with a slash is a path (a build of another tree, to compare); the
// environment reaches every program (e.g. LP_NUM_THREADS).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/stage.h"
#include "tests/harness/swap_count.h"
#include "tests/harness/xharness.h"

namespace {

struct Case {
    std::string name;
    std::string program;
    std::vector<std::string> options;
    std::map<std::string, std::string> env;
};

// The floor first: every ratio is taken against it.
const std::vector<Case> all_cases = {
    {"floor", "texfloor", {}, {}},
    {"texwarp", "texwarp", {}, {}},
    {"feedback", "feedback", {}, {}},
    {"orbitrail", "orbitrail", {}, {}},
    // orbitrail as drawn where the GL has no buffer objects: the whole strip from its display list.
    {"orbitrail-list", "orbitrail", {}, {{"MESA_EXTENSION_OVERRIDE", "-GL_ARB_vertex_buffer_object"}}},
    {"orbitrail-widest", "orbitrail", {"--line-width", "100", "--line-width-sat", "100"}, {}},
    {"orbitrail-widest-list",
     "orbitrail",
     {"--line-width", "100", "--line-width-sat", "100"},
     {{"MESA_EXTENSION_OVERRIDE", "-GL_ARB_vertex_buffer_object"}}},
};

struct Run {
    double fps = 0;
    double cpu_ms_per_frame = 0;
    double main_ms_per_frame = 0;  // the part on the main thread (GL calls, the driver's set-up)
    bool ok = false;
};

double warm_up_s = 3;  // past start-up and the GL driver's first compiles

Run measure(const Case& c, double seconds)
{
    Run run;
    Display* d = xharness::display();
    xharness::Stage stage =
        xharness::make_stage(xharness::Placement::daemon, DisplayWidth(d, 0), DisplayHeight(d, 0));
    xharness::SwapCount swaps;
    const bool path = c.program.find('/') != std::string::npos;
    std::vector<std::string> argv = {path ? c.program : xharness::program_path(c.program), "--maxfps", "0"};
    argv.insert(argv.end(), stage.args.begin(), stage.args.end());
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    std::map<std::string, std::string> env = stage.env;
    for (const auto& [name, value] : swaps.env())
        env[name] = value;
    for (const auto& [name, value] : c.env)
        env[name] = value;
    {
        xharness::Process process(argv, env);
        xharness::sleep_for(warm_up_s);
        if (process.running() && swaps.swaps() > 0) {
            const double cpu0 = xharness::cpu_seconds(process.pid());
            const double main0 = xharness::cpu_seconds(process.pid(), true);
            const uint64_t swaps0 = swaps.swaps();
            const double t0 = xharness::monotonic_s();
            xharness::sleep_for(seconds);
            const double cpu = xharness::cpu_seconds(process.pid()) - cpu0;
            const double main_thread = xharness::cpu_seconds(process.pid(), true) - main0;
            const uint64_t frames = swaps.swaps() - swaps0;
            const double elapsed = xharness::monotonic_s() - t0;
            if (frames > 0 && process.running()) {
                run.fps = frames / elapsed;
                run.cpu_ms_per_frame = 1000 * cpu / frames;
                run.main_ms_per_frame = 1000 * main_thread / frames;
                run.ok = true;
            }
        }
        if (!run.ok)
            std::fprintf(stderr, "cost_bench: %s drew no frames: %s\n", c.name.c_str(), process.err().c_str());
    }
    xharness::clear_stage(stage);
    return run;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int usage()
{
    std::fprintf(stderr, "usage: cost_bench [--rounds N] [--seconds S] [case...]\ncases:");
    for (const Case& c : all_cases)
        std::fprintf(stderr, " %s", c.name.c_str());
    std::fprintf(stderr, "\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("SAVERS_BIN_DIR", SAVERS_BIN_DIR_DEFAULT, 0);  // the programs of this build
    int rounds = 3;
    double seconds = 5;
    std::vector<Case> cases = {all_cases[0]};
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else {
            auto c = std::find_if(all_cases.begin() + 1, all_cases.end(),
                                  [&](const Case& k) { return k.name == argv[i]; });
            if (c != all_cases.end()) {
                cases.push_back(*c);
                continue;
            }
            Case own{argv[i], "", {}, {}};
            std::istringstream words(argv[i]);
            for (std::string word; std::getline(words, word, ',');)
                (own.program.empty() ? own.program : own.options.emplace_back()) = word;
            if (own.options.empty() && own.program.find('/') == std::string::npos)
                return usage();
            cases.push_back(own);
        }
    }
    if (cases.size() == 1)
        cases.insert(cases.end(), all_cases.begin() + 1, all_cases.begin() + 4);
    if (rounds < 1 || seconds <= 0)
        return usage();

    Display* d = xharness::display();
    std::printf("%d x %d, %d rounds of %.0f s per case, --maxfps 0\n", DisplayWidth(d, 0),
                DisplayHeight(d, 0), rounds, seconds);
    std::vector<std::vector<Run>> runs(cases.size());
    for (int r = 0; r < rounds; ++r)
        for (size_t k = 0; k < cases.size(); ++k) {
            const Run run = measure(cases[k], seconds);
            runs[k].push_back(run);
            std::printf("round %d  %-24s %8.1f frames/s %8.1f ms CPU/frame (main thread %.1f)\n", r + 1,
                        cases[k].name.c_str(), run.fps, run.cpu_ms_per_frame, run.main_ms_per_frame);
            std::fflush(stdout);
        }

    std::printf("\n%-24s %22s %26s %20s %12s\n", "case", "frames/s median (range)",
                "CPU ms/frame median (range)", "over floor (range)", "main thread");
    bool all_ok = true;
    for (size_t k = 0; k < cases.size(); ++k) {
        std::vector<double> fps, cpu, ratio, main_thread;
        for (int r = 0; r < rounds; ++r) {
            const Run& run = runs[k][r];
            all_ok = all_ok && run.ok;
            if (!run.ok)
                continue;
            fps.push_back(run.fps);
            cpu.push_back(run.cpu_ms_per_frame);
            main_thread.push_back(run.main_ms_per_frame);
            if (runs[0][r].ok)
                ratio.push_back(run.cpu_ms_per_frame / runs[0][r].cpu_ms_per_frame);
        }
        const auto [fps_lo, fps_hi] = std::minmax_element(fps.begin(), fps.end());
        const auto [cpu_lo, cpu_hi] = std::minmax_element(cpu.begin(), cpu.end());
        const auto [ratio_lo, ratio_hi] = std::minmax_element(ratio.begin(), ratio.end());
        if (fps.empty() || ratio.empty()) {
            std::printf("%-24s no frames\n", cases[k].name.c_str());
            continue;
        }
        std::printf("%-24s %7.1f (%5.1f-%5.1f) %9.1f (%5.1f-%5.1f) %9.2f (%4.2f-%4.2f) %9.1f ms\n",
                    cases[k].name.c_str(), median(fps), *fps_lo, *fps_hi, median(cpu), *cpu_lo, *cpu_hi,
                    median(ratio), *ratio_lo, *ratio_hi, median(main_thread));
    }
    return all_ok ? 0 : 1;
}
