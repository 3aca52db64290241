// The texwarp program under a private X server, on both drawing paths (the
// fragment program, and the CPU lookup with --no-shader or without the
// extension): the first picture, a changing warp, an image folder's colour,
// the crossfade rule, resizes, tiny guest windows, the root window and a
// clean end on SIGTERM.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/harness/scratch_folder.h"
#include "tests/harness/xharness.h"

namespace {

using xharness::Image;

struct Rgb {
    int r, g, b;
};

// A width x height picture of one colour, as a binary PPM.
void write_solid_ppm(const std::string& path, int width, int height, Rgb colour)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fprintf(f, "P6\n%d %d\n255\n", width, height);
    for (int i = 0; i < width * height; ++i) {
        const unsigned char px[3] = {(unsigned char)colour.r, (unsigned char)colour.g, (unsigned char)colour.b};
        std::fwrite(px, 1, 3, f);
    }
    std::fclose(f);
}

bool near(const unsigned char* px, Rgb c, int tolerance)
{
    return std::abs(px[0] - c.r) <= tolerance && std::abs(px[1] - c.g) <= tolerance &&
           std::abs(px[2] - c.b) <= tolerance;
}

int brightest(const Image& image)
{
    int best = 0;
    for (unsigned char v : image.rgb)
        best = std::max(best, int(v));
    return best;
}

// Share of pixels that differ by more than a little between two pictures.
double changed_share(const Image& a, const Image& b)
{
    if (a.width != b.width || a.height != b.height)
        return 1.0;
    size_t changed = 0;
    for (size_t i = 0; i + 2 < a.rgb.size(); i += 3)
        if (std::abs(a.rgb[i] - b.rgb[i]) + std::abs(a.rgb[i + 1] - b.rgb[i + 1]) +
                std::abs(a.rgb[i + 2] - b.rgb[i + 2]) > 24)
            ++changed;
    return double(changed) / double(a.width * a.height);
}

// The five probe points: the corners and the centre.
std::vector<const unsigned char*> probes(const Image& image)
{
    const int w = image.width - 1, h = image.height - 1;
    return {image.at(0, 0), image.at(w, 0), image.at(0, h), image.at(w, h), image.at(w / 2, h / 2)};
}

// Size and probe colours of a picture, for failure messages.
std::string describe(const Image& image)
{
    std::ostringstream text;
    text << image.width << "x" << image.height;
    if (image.width > 0)
        for (const unsigned char* px : probes(image))
            text << " (" << int(px[0]) << "," << int(px[1]) << "," << int(px[2]) << ")";
    return text.str();
}

// One of the two drawing paths, chosen by option or by hiding the extension.
struct Path {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
};

const Path paths[] = {
    {"fragment_program", {}, {}},
    {"no_shader_option", {"--no-shader"}, {}},
    {"extension_hidden", {}, {{"MESA_EXTENSION_OVERRIDE", "-GL_ARB_fragment_program"}}},
};

class TexwarpProgram : public testing::TestWithParam<Path> {
protected:
    void SetUp() override
    {
        xharness::display();
    }

    void add_picture(const std::string& name, int width, int height, Rgb colour)
    {
        write_solid_ppm(folder.file(name), width, height, colour);
    }

    // child_signal_ignored: started with SIGCHLD ignored, as a daemon may
    // start it (exec keeps it so; perl, which is always there, sets it: a
    // shell's trap does not).
    std::unique_ptr<xharness::Process> start(std::vector<std::string> args,
                                             bool child_signal_ignored = false)
    {
        args.insert(args.begin(), xharness::program_path("texwarp"));
        if (child_signal_ignored)
            args.insert(args.begin(),
                        {"/usr/bin/perl", "-e", "$SIG{CHLD} = 'IGNORE'; exec @ARGV or die"});
        for (const std::string& a : GetParam().args)
            args.push_back(a);
        return std::make_unique<xharness::Process>(args, GetParam().env,
                                                   std::vector<std::string>{"XSCREENSAVER_WINDOW"});
    }

    // Screenshots of w until one satisfies done, for up to timeout_s.
    static bool wait_for_picture(Window w, const std::function<bool(const Image&)>& done, double timeout_s,
                                 Image* last = nullptr)
    {
        return xharness::wait_until([&] {
            Image image = xharness::screenshot(w);
            const bool ok = image.width > 0 && done(image);
            if (last)
                *last = image;
            return ok;
        }, timeout_s, 0.2);
    }

    // SIGTERM ends the program normally: status 0, nothing on stderr.
    static void expect_clean_end(xharness::Process& process)
    {
        process.signal(SIGTERM);
        const xharness::RunResult result = process.wait(20);
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.err, "");
    }

    // A folder of one picture: the window comes to its colour.
    void expect_picture_colour(bool child_signal_ignored)
    {
        const Rgb colour = {200, 60, 120};
        add_picture("solid.ppm", 64, 48, colour);
        auto process = start({"--images", dir}, child_signal_ignored);
        const Window w = xharness::find_window("texwarp");
        ASSERT_NE(w, 0u);
        Image last;
        const bool converged = wait_for_picture(w, [&](const Image& image) {
            for (const unsigned char* px : probes(image))
                if (!near(px, colour, 10))  // 8-bit blending stops a few steps short
                    return false;
            return true;
        }, 20, &last);
        EXPECT_TRUE(converged) << describe(last);
        expect_clean_end(*process);
    }

    const scratch::Folder folder;
    const std::string dir = folder.path();
};

TEST_P(TexwarpProgram, DrawsAChangingPicture)
{
    auto process = start({});
    const Window w = xharness::find_window("texwarp");
    ASSERT_NE(w, 0u);
    Image first;
    ASSERT_TRUE(wait_for_picture(w, [](const Image& i) { return brightest(i) > 40; }, 20, &first));
    xharness::sleep_for(1.0);
    const Image later = xharness::screenshot(w);
    EXPECT_GT(changed_share(first, later), 0.05);
    if (HasFailure())
        xharness::keep_picture(later, std::string("texwarp-") + GetParam().name);
    expect_clean_end(*process);
}

TEST_P(TexwarpProgram, ConvergesToTheColourOfAOnePictureFolder)
{
    expect_picture_colour(false);
}

// The picture decoder's end is read (and its picture shown) however SIGCHLD
// was set when the saver started.
TEST_P(TexwarpProgram, ShowsPicturesWhenStartedWithChildSignalsIgnored)
{
    expect_picture_colour(true);
}

// Two 256 x 256 pictures alternate every 2 s with a 2 s fade and no blur: in
// a guest window of 257 x 257 mixed colours show, in 256 x 256 the pictures
// switch at once.
TEST_P(TexwarpProgram, CrossfadesOnlyWhenBothImagesAreSmallerThanTheWindow)
{
    const Rgb red = {220, 20, 20}, blue = {20, 20, 220};
    add_picture("a.ppm", 256, 256, red);
    add_picture("b.ppm", 256, 256, blue);
    for (int side : {256, 257}) {
        SCOPED_TRACE(side);
        const Window guest = xharness::create_window(side, side);
        std::ostringstream id;
        id << "0x" << std::hex << guest;
        auto process = start({"-window-id", id.str(), "--images", dir, "--blur", "0", "--texinterval", "2",
                              "--texfadeinterval", "20"});
        bool seen_red = false, seen_blue = false, seen_mix = false;
        for (double t = 0; t < 6.5; t += 0.1) {
            const Image image = xharness::screenshot(guest);
            if (image.width > 0) {
                const unsigned char* px = image.at(side / 2, side / 2);
                seen_red |= near(px, red, 12);
                seen_blue |= near(px, blue, 12);
                seen_mix |= px[0] > 60 && px[0] < 180 && px[2] > 60 && px[2] < 180;
            }
            xharness::sleep_for(0.1);
        }
        EXPECT_TRUE(seen_red && seen_blue) << "no change of picture";
        EXPECT_EQ(seen_mix, side == 257);
        expect_clean_end(*process);
        xharness::destroy_window(guest);
    }
}

TEST_P(TexwarpProgram, FollowsResizes)
{
    const Rgb colour = {30, 160, 90};
    add_picture("solid.ppm", 32, 32, colour);
    auto process = start({"--images", dir, "--blur", "0"});
    const Window w = xharness::find_window("texwarp");
    ASSERT_NE(w, 0u);
    // Past the host's start-up clearing, which drops configure events.
    ASSERT_TRUE(wait_for_picture(w, [](const Image& i) { return brightest(i) > 40; }, 20));
    // A grow shows only once the program has taken the new size; each resize
    // waits for the host's clearing after the last one, which drops events.
    for (auto [width, height] :
         {std::pair{300, 200}, std::pair{900, 500}, std::pair{120, 90}, std::pair{700, 400}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        xharness::resize_window(w, width, height);
        xharness::sleep_for(1.0);
        Image last;
        EXPECT_TRUE(wait_for_picture(w, [&](const Image& image) {
            if (image.width != width || image.height != height)
                return false;
            for (const unsigned char* px : probes(image))
                if (!near(px, colour, 6))
                    return false;
            return true;
        }, 10, &last)) << describe(last);
    }
    expect_clean_end(*process);
}

// A settings dialog's preview can be a few pixels: the map then has one cell.
TEST_P(TexwarpProgram, RunsInTinyGuestWindows)
{
    for (auto [width, height] : {std::pair{3, 3}, std::pair{1, 1}, std::pair{2, 60}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        const Window guest = xharness::create_window(width, height);
        std::ostringstream id;
        id << guest;
        auto process = start({"-window-id", id.str()});
        xharness::sleep_for(1.5);
        EXPECT_TRUE(process->running());
        expect_clean_end(*process);
        xharness::destroy_window(guest);
    }
}

TEST_P(TexwarpProgram, DrawsIntoTheRootWindow)
{
    Display* display = xharness::display();
    const Window root = DefaultRootWindow(display);
    auto process = start({"--root"});
    Image last;
    EXPECT_TRUE(wait_for_picture(root, [](const Image& i) {
        return i.width == 1920 && i.height == 1080 && brightest(i) > 40;
    }, 20, &last));
    expect_clean_end(*process);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, TexwarpProgram, testing::ValuesIn(paths),
                         [](const testing::TestParamInfo<Path>& info) { return info.param.name; });

// Until the producer delivers its first image the window stays as the host
// cleared it; a large generated texture makes that first image slow.
TEST(TexwarpFirstImage, NothingIsDrawnBeforeIt)
{
    xharness::display();
    xharness::Process process({xharness::program_path("texwarp"), "--gentexsize", "12"}, {},
                              {"XSCREENSAVER_WINDOW"});
    const Window w = xharness::find_window("texwarp");
    ASSERT_NE(w, 0u);
    const Image early = xharness::screenshot(w);
    ASSERT_GT(early.width, 0);
    EXPECT_EQ(brightest(early), 0);
    EXPECT_TRUE(xharness::wait_until([&] { return brightest(xharness::screenshot(w)) > 40; }, 60, 0.25));
    process.signal(SIGTERM);
    EXPECT_EQ(process.wait(30).exit_status, 0);
}

// A BMP that the image library rejects and leaks on (about 32 KB inside its
// own reading, in the decoder process): one line for it, and the two
// pictures beside it keep taking turns.
TEST(TexwarpRejectedPicture, OneLineForItAndThePicturesGoOn)
{
    xharness::display();
    const scratch::Folder folder;
    const std::string dir = folder.path();
    const Rgb red = {220, 20, 20}, blue = {20, 20, 220};
    write_solid_ppm(dir + "/a.ppm", 256, 256, red);
    write_solid_ppm(dir + "/b.ppm", 256, 256, blue);
    const char* source = std::getenv("SAVERS_SOURCE_DIR");
    const std::string bad = dir + "/leaks.bmp";
    {
        std::ifstream in(std::string(source ? source : ".") +
                             "/tests/reliability/pictures/leaks_when_rejected.bmp",
                         std::ios::binary);
        ASSERT_TRUE(in);
        std::ofstream(bad, std::ios::binary) << in.rdbuf();
    }
    const Window guest = xharness::create_window(256, 256);
    std::ostringstream id;
    id << "0x" << std::hex << guest;
    xharness::Process process({xharness::program_path("texwarp"), "-window-id", id.str(), "--images", dir,
                               "--blur", "0", "--texinterval", "1", "--texfadeinterval", "1"});
    int turns = 0;  // changes between the two colours at the centre
    const Rgb* last = nullptr;
    for (double t = 0; t < 30 && turns < 4; t += 0.1) {
        const Image image = xharness::screenshot(guest);
        if (image.width > 0) {
            const unsigned char* px = image.at(128, 128);
            const Rgb* now = near(px, red, 12) ? &red : near(px, blue, 12) ? &blue : nullptr;
            if (now && last && now != last)
                turns++;
            if (now)
                last = now;
        }
        xharness::sleep_for(0.1);
    }
    EXPECT_GE(turns, 4) << "the pictures stopped taking turns";
    process.signal(SIGTERM);
    const xharness::RunResult result = process.wait(20);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(result.err.rfind("Error loading " + bad + ": ", 0), 0u) << result.err;
    xharness::destroy_window(guest);
}

}  // namespace
