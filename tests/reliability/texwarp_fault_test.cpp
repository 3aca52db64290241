// texwarp's exit paths and its small-texture path, with faults injected by a
// preloaded shim (texwarp_faults.c): exit() called on the producer thread in
// the middle of a texture, the drawing thread ending the process (an exit()
// of its own, or the X server gone) while a texture is being made, and a GL
// that holds no texture larger than 64 x 64. Each must end or run cleanly:
// no hang, no crash, and in sanitizer builds no report.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/harness/scratch_folder.h"
#include "tests/harness/xharness.h"

namespace {

// Sanitized programs start and draw several times slower.
double slowdown()
{
    return std::getenv("SAVERS_CHILD_PRELOAD") ? 4.0 : 1.0;
}

class TexwarpFault : public testing::Test {
protected:
    void SetUp() override { xharness::display(); }

    // texwarp in its own window with the shim preloaded (after the sanitizer
    // builds' module keeper) and the fault named.
    std::unique_ptr<xharness::Process> start(const std::string& fault,
                                             std::vector<std::string> args)
    {
        std::string preload = TEXWARP_FAULTS_LIBRARY;
        if (const char* keeper = std::getenv("SAVERS_CHILD_PRELOAD"))
            preload = std::string(keeper) + ":" + preload;
        args.insert(args.begin(), xharness::program_path("texwarp"));
        return std::make_unique<xharness::Process>(
            args, std::map<std::string, std::string>{{"LD_PRELOAD", preload}, {"TEXWARP_FAULT", fault}},
            std::vector<std::string>{"XSCREENSAVER_WINDOW"});
    }

    // A folder with one 100 x 100 picture of pure red.
    void make_red_picture()
    {
        std::ofstream file(room.file("red.ppm"), std::ios::binary);
        file << "P6\n100 100\n255\n";
        const char red[3] = {char(255), 0, 0};
        for (int i = 0; i < 100 * 100; ++i)
            file.write(red, 3);
    }

    const scratch::Folder room;
    const std::string folder = room.path();
};

void expect_no_sanitizer_report(const std::string& err)
{
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
}

// An exit() on the producer thread, in the middle of a production and with
// the mutex held, must complete: nothing on the way may wait for that mutex
// or join the thread that runs it.
TEST_F(TexwarpFault, ExitOnTheProducerThreadEnds)
{
    auto program = start("exit-on-producer-thread", {"--gentexsize", "10"});
    xharness::RunResult result = program->wait(15 * slowdown());
    EXPECT_FALSE(result.timed_out) << "hung in exit() on the producer thread";
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.exit_status, 1) << result.err;
    expect_no_sanitizer_report(result.err);
}

// The drawing thread ends the process while a large texture is being made:
// by an exit() of its own at a buffer swap, or because the X server went
// away. The producer's memory must outlive the production (sanitizer builds
// report a use after free otherwise), and the production is abandoned, not
// finished (it crawls in these runs: finishing it would take far longer than
// the bound).
TEST_F(TexwarpFault, ExitOnTheDrawingThreadDuringAProductionIsClean)
{
    auto program = start("exit-during-production", {"--gentexsize", "12"});
    xharness::RunResult result = program->wait(15 * slowdown());
    EXPECT_FALSE(result.timed_out) << "still running";
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.exit_status, 1) << result.err;
    expect_no_sanitizer_report(result.err);
}

TEST_F(TexwarpFault, ServerKilledDuringAProductionIsClean)
{
    auto program = start("slow-production", {"--gentexsize", "12"});
    ASSERT_NE(xharness::find_window("texwarp", 30), 0u) << program->err();
    xharness::sleep_for(0.5 * slowdown());  // the first texture has begun
    ASSERT_TRUE(program->running()) << program->err();
    xharness::stop_server();
    xharness::RunResult result = program->wait(15 * slowdown());
    EXPECT_FALSE(result.timed_out) << "still running after the server went away";
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_FALSE(result.err.empty()) << "no message";
    expect_no_sanitizer_report(result.err);
}

// A GL whose largest texture is 64 x 64 (the least a GL may offer): the
// drawing path without fragment programs gets 64 x 64 images and must look
// them up within their bounds. With a picture of pure red and no blur, every
// part of the window shows red (reads outside the image would show whatever
// memory held there; sanitizer builds report them).
TEST_F(TexwarpFault, SmallestTexturesOnTheCpuPath)
{
    make_red_picture();
    auto program = start("max-texture-size=64",
                         {"--no-shader", "--images", folder, "--blur", "0", "--texinterval", "1"});
    Window w = xharness::find_window("texwarp", 30);
    ASSERT_NE(w, 0u) << program->err();
    xharness::sleep_for(3 * slowdown());  // first image, and a change or two
    ASSERT_TRUE(program->running()) << program->err();
    xharness::Image shot = xharness::screenshot(w);
    ASSERT_GT(shot.width, 0);
    int not_red = 0;
    for (int gy = 1; gy < 10; ++gy)
        for (int gx = 1; gx < 10; ++gx) {
            const unsigned char* p = shot.at(shot.width * gx / 10, shot.height * gy / 10);
            if (!(p[0] > 200 && p[1] < 40 && p[2] < 40))
                ++not_red;
        }
    EXPECT_EQ(not_red, 0) << "of 81 points of the window";
    program->signal(SIGTERM);
    xharness::RunResult result = program->wait(10 * slowdown());
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.exit_status, 0) << result.err;
    expect_no_sanitizer_report(result.err);
}

// The same GL with generated textures (64 x 64 too): runs and ends cleanly.
TEST_F(TexwarpFault, SmallestGeneratedTexturesOnTheCpuPath)
{
    auto program = start("max-texture-size=64", {"--no-shader", "--texinterval", "1",
                                                 "--texfadeinterval", "5"});
    ASSERT_NE(xharness::find_window("texwarp", 30), 0u) << program->err();
    xharness::sleep_for(3 * slowdown());
    ASSERT_TRUE(program->running()) << program->err();
    program->signal(SIGTERM);
    xharness::RunResult result = program->wait(10 * slowdown());
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.exit_status, 0) << result.err;
    expect_no_sanitizer_report(result.err);
}

}  // namespace
