// texwarp over a folder of pictures that are too large to have, and of
// one that takes a while to decode, ended by each signal a daemon or a user
// sends: each ends it with status 0, the image library must leave no file
// behind in a private temporary directory, and the pictures over the limits
// are skipped with one line each.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "loader_pictures.h"
#include "tests/harness/xharness.h"

namespace {

int count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

std::vector<std::string> entries(const std::string& dir)
{
    std::vector<std::string> found;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                found.push_back(e->d_name);
        closedir(d);
    }
    return found;
}

class PictureSignal : public testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite()
    {
        folder = pictures::temp_dir();
        pictures::write_flat_png(folder + "/long.png", 16000, 4000);   // 192 KB
        pictures::write_flat_png(folder + "/square.png", 8192, 8192);  // 200 KB
        pictures::write_noise_png(folder + "/noise.png", 3000, 3000, 9);
    }
    static std::string folder;
};
std::string PictureSignal::folder;

TEST_P(PictureSignal, LeavesNoFileAndSkipsWhatIsTooLarge)
{
    const int signum = GetParam();
    const std::string temporary = pictures::temp_dir();
    xharness::Process program({xharness::program_path("texwarp"), "--images", folder,
                               "--texinterval", "1"},
                              {{"TMPDIR", temporary}, {"MAGICK_TEMPORARY_PATH", temporary}});
    // The skip lines come first; then several decodes of the noise picture
    // pass before the signal comes.
    program.wait_for_output("square.png", 10, true);
    xharness::sleep_for(2.5);
    program.signal(signum);
    // Each of them is a quit signal: the program ends by itself, status 0.
    xharness::RunResult result = program.wait(10);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0) << "ended by a signal";
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(entries(temporary), std::vector<std::string>{}) << "left in the temporary directory";
    const std::string& err = result.err;
    EXPECT_EQ(count(err, "Error loading " + folder + "/long.png: 16000 x 4000 pixels is over the "
                         "decode limit\n"),
              1)
        << err;
    EXPECT_EQ(count(err, "Error loading " + folder + "/square.png: 8192 x 8192 pixels is over the "
                         "decode limit\n"),
              1)
        << err;
    EXPECT_EQ(count(err, "noise.png"), 0) << err;
}

INSTANTIATE_TEST_SUITE_P(Signals, PictureSignal, testing::Values(SIGTERM, SIGHUP, SIGUSR1),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
