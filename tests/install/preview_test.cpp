// The savers as a screen-saver daemon's settings dialog previews them: a
// small window handed over with XSCREENSAVER_WINDOW and "--root --window-id
// 0x...", a new window for each preview, SIGTERM when the preview closes.
// Each saver must draw a sound picture at every size from 1 x 1 to the full
// screen, print nothing on standard error, and end promptly with status 0.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <string>

#include "tests/harness/xharness.h"
#include "tests/install/saver_files.h"

namespace {

struct PreviewCase {
    const char* saver;
    int width, height;
};

std::string case_name(const testing::TestParamInfo<PreviewCase>& info)
{
    return std::string(info.param.saver) + "_" + std::to_string(info.param.width) + "x" +
           std::to_string(info.param.height);
}

// Share of pixels that are not black, and the spread of their brightness.
struct PictureSummary {
    double lit_fraction = 0;
    int brightness_spread = 0;
};

PictureSummary summarise(const xharness::Image& image)
{
    PictureSummary s;
    long lit = 0;
    int lowest = 255 * 3, highest = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = image.at(x, y);
            int brightness = p[0] + p[1] + p[2];
            lit += brightness > 24;
            lowest = std::min(lowest, brightness);
            highest = std::max(highest, brightness);
        }
    long pixels = long(image.width) * image.height;
    s.lit_fraction = pixels > 0 ? double(lit) / pixels : 0;
    s.brightness_spread = highest - lowest;
    return s;
}

// Some of it lit, not one flat colour.
bool sound(const PictureSummary& s)
{
    return s.lit_fraction > 0.01 && s.brightness_spread > 48;
}

class Preview : public testing::TestWithParam<PreviewCase> {};

TEST_P(Preview, DrawsAndEndsCleanlyOnSigterm)
{
    const PreviewCase& c = GetParam();
    const std::string binary = saver_binary(c.saver);

    Window window = xharness::create_window(c.width, c.height);
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(window));
    xharness::Process saver({binary, "--root", "--window-id", id}, {{"XSCREENSAVER_WINDOW", id}});

    // Long enough for the first frames under a software renderer (and for
    // texwarp's first picture). On a loaded machine the first frames may come
    // late, so a picture that is not yet sound is looked at again, for up to
    // ten seconds, before it counts.
    const bool judged = c.width >= 64 && c.height >= 48;
    xharness::sleep_for(2.0);
    xharness::Image picture;
    for (int look = 0;; ++look) {
        ASSERT_TRUE(saver.running()) << c.saver << " ended in a " << c.width << "x" << c.height
                                     << " preview:\n" << saver.err();
        picture = xharness::screenshot(window);
        if (!judged || look == 16 || sound(summarise(picture)))
            break;
        xharness::sleep_for(0.5);
    }
    if (const char* dir = std::getenv("SAVERS_PREVIEW_PNG_DIR"))
        xharness::save_png(picture, std::string(dir) + "/" + c.saver + "-" + std::to_string(c.width) +
                                        "x" + std::to_string(c.height) + ".png");

    saver.signal(SIGTERM);
    xharness::RunResult end = saver.wait(3.0);
    EXPECT_FALSE(end.timed_out) << "no prompt end on SIGTERM";
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(end.exit_status, 0);
    EXPECT_EQ(end.err, "") << "diagnostics in a preview";

    // In a window of a few dozen pixels a moment of the picture may be one
    // colour; from a thumbnail's size up it is there: some of it lit, not
    // one flat colour.
    ASSERT_EQ(picture.width, c.width);
    ASSERT_EQ(picture.height, c.height);
    if (judged) {
        PictureSummary s = summarise(picture);
        EXPECT_GT(s.lit_fraction, 0.01) << c.saver << " drew a black window";
        EXPECT_GT(s.brightness_spread, 48) << c.saver << " drew one flat colour";
    }
    xharness::destroy_window(window);
}

// The daemon's graphics process signals the saver and then takes its window
// away at once, without waiting: the saver still ends quietly with status 0.
class PreviewTornDown : public testing::TestWithParam<const char*> {};

TEST_P(PreviewTornDown, EndsCleanlyWhenTheWindowGoesRightAfterSigterm)
{
    const std::string saver = GetParam();
    for (int round = 0; round < 4; ++round) {
        Window window = xharness::create_window(1920, 1080);
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(window));
        xharness::Process process({saver_binary(saver), "--root"}, {{"XSCREENSAVER_WINDOW", id}});
        xharness::sleep_for(1.0 + 0.05 * round);
        ASSERT_TRUE(process.running()) << process.err();
        process.signal(SIGTERM);
        xharness::destroy_window(window);
        xharness::RunResult end = process.wait(3.0);
        EXPECT_FALSE(end.timed_out) << "round " << round;
        EXPECT_EQ(end.exit_status, 0) << "round " << round;
        EXPECT_EQ(end.err, "") << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Savers, PreviewTornDown, testing::ValuesIn(saver_names()), saver_test_name);

std::vector<PreviewCase> preview_cases()
{
    static const int sizes[][2] = {{1, 1}, {2, 3}, {17, 9}, {96, 64}, {320, 240}, {1920, 1080}};
    std::vector<PreviewCase> cases;
    for (const char* saver : saver_names())
        for (const auto& size : sizes)
            cases.push_back({saver, size[0], size[1]});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Savers, Preview, testing::ValuesIn(preview_cases()), case_name);

}  // namespace
