// The image loader on picture files in temporary directories: the size rule
// and its cap, listing order, what is skipped silently and what is reported
// (once, escaped), the give-up, a folder lost for a while, files added during
// the run, the memory bounds and the stop, and hostile files (names the
// library must not read meaning into, formats it must not decode, pictures
// over the decode limits). The decoder's own faults are decoder_test.cpp's.

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "effects/texwarp/loader.h"
#include "loader_pictures.h"

namespace {

class Loader : public testing::Test {
protected:
    void SetUp() override
    {
        dir = pictures::temp_dir();
        producer.image_dir = dir;
    }

    // One production; returns what it printed on standard error.
    std::string load()
    {
        producer.next_ready = false;
        testing::internal::CaptureStderr();
        load_next_image(&producer);
        return testing::internal::GetCapturedStderr();
    }
    std::string add(const std::string& standard, const std::string& as)
    {
        return pictures::copy_standard(standard, dir, as);
    }
    const unsigned char* first_pixel() const { return producer.next.pixels; }

    TextureProducer producer;
    std::string dir;
};

// Lines of text, each ending in a newline.
int count_lines(const std::string& text)
{
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

TEST(LoaderSizeRule, PowersOfTwoOwnSizesFixedSizesAndTheCap)
{
    struct Case {
        int rule;
        unsigned int size;
        int cap;
        unsigned int expected;
    };
    const Case cases[] = {
        {-2, 300, 2048, 512},  {-2, 200, 2048, 256},   {-2, 256, 2048, 256},
        {-2, 257, 2048, 512},  {-2, 1, 2048, 1},       {-2, 2, 2048, 2},
        {-2, 3, 2048, 4},      {-2, 2048, 2048, 2048}, {-2, 2049, 2048, 2048},
        {-2, 3000, 3000, 2048}, {-2, 6000, 4096, 4096}, {-1, 300, 2048, 300},
        {-1, 5000, 4096, 4096}, {256, 300, 2048, 256},  {256, 10, 2048, 256},
        {256, 256, 128, 128},
    };
    for (const Case& c : cases)
        EXPECT_EQ(loaded_dimension(c.rule, c.size, c.cap), c.expected)
            << "rule " << c.rule << " size " << c.size << " cap " << c.cap;
}

TEST_F(Loader, ScalesBySizeRule)
{
    struct Case {
        const char* picture;
        int rule;
        unsigned int w, h;
    };
    const Case cases[] = {
        {"300x200.png", -2, 512, 256}, {"256x256.png", -2, 256, 256}, {"257x1.png", -2, 512, 1},
        {"300x200.png", 256, 256, 256}, {"256x256.png", 256, 256, 256}, {"8x8.png", 256, 256, 256},
        {"300x200.png", -1, 300, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture << " rule " << c.rule);
        std::string sub = pictures::temp_dir();
        pictures::copy_standard(c.picture, sub, "picture.png");
        TextureProducer p;
        p.image_dir = sub;
        p.load_width = p.load_height = c.rule;
        testing::internal::CaptureStderr();
        load_next_image(&p);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_TRUE(p.next_ready);
        EXPECT_EQ(p.next.width, c.w);
        EXPECT_EQ(p.next.height, c.h);
        // Orange, opaque, RGBA order, at both ends of the buffer.
        for (size_t i : {size_t(0), size_t(c.w) * c.h - 1}) {
            const unsigned char* px = p.next.pixels + i * 4;
            EXPECT_NEAR(px[0], 200, 2);
            EXPECT_NEAR(px[1], 40, 2);
            EXPECT_NEAR(px[2], 10, 2);
            EXPECT_EQ(px[3], 255);
        }
    }
}

TEST_F(Loader, CapsEachDimensionKeepingPowersOfTwo)
{
    add("300x200.png", "p.png");
    producer.max_image_size = 200;
    load();
    ASSERT_TRUE(producer.next_ready);
    EXPECT_EQ(producer.next.width, 128u);
    EXPECT_EQ(producer.next.height, 128u);
    producer.load_width = producer.load_height = -1;
    load();
    EXPECT_EQ(producer.next.width, 200u);
    EXPECT_EQ(producer.next.height, 200u);
}

TEST_F(Loader, FollowsTheListingOrderAndStartsAgain)
{
    add("a.png", "a");
    add("b.png", "b");
    add("c.png", "c");
    std::vector<std::string> listing;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.')
            listing.push_back(e->d_name);
    closedir(d);
    ASSERT_EQ(listing.size(), 3u);

    for (int round = 0; round < 7; round++) {
        EXPECT_EQ(load(), "");
        ASSERT_TRUE(producer.next_ready);
        const std::string& name = listing[round % 3];
        const unsigned char* want = name == "a"   ? pictures::a_colour
                                    : name == "b" ? pictures::b_colour
                                                  : pictures::c_colour;
        SCOPED_TRACE(testing::Message() << "production " << round << " expects " << name);
        EXPECT_NEAR(first_pixel()[0], want[0], 2);
        EXPECT_NEAR(first_pixel()[1], want[1], 2);
        EXPECT_NEAR(first_pixel()[2], want[2], 2);
    }
}

TEST_F(Loader, ReadsTheOrdinaryFormatsByContent)
{
    for (const char* ext : {"jpg", "gif", "bmp", "tif", "webp", "ppm"}) {
        SCOPED_TRACE(ext);
        std::string sub = pictures::temp_dir();
        // The name says nothing true about the content.
        pictures::copy_standard(std::string("sample.") + ext, sub, "picture.txt");
        TextureProducer p;
        p.image_dir = sub;
        testing::internal::CaptureStderr();
        load_next_image(&p);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_TRUE(p.next_ready);
        EXPECT_EQ(p.next.width, 16u);
        EXPECT_NEAR(p.next.pixels[2], 250, 8);
        EXPECT_NEAR(p.next.pixels[0], 0, 8);
    }
}

TEST_F(Loader, SkipsSubdirectoriesFifosAndDanglingLinksSilently)
{
    ASSERT_EQ(mkdir((dir + "/subdir").c_str(), 0755), 0);
    pictures::copy_standard("a.png", dir + "/subdir", "inside.png");
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink((dir + "/nowhere.png").c_str(), (dir + "/dangling").c_str()), 0);
    std::string b = add("b.png", ".hidden-b");  // hidden files are tried like any other
    for (int round = 0; round < 3; round++) {
        EXPECT_EQ(load(), "");
        ASSERT_TRUE(producer.next_ready);
        EXPECT_NEAR(first_pixel()[1], pictures::b_colour[1], 2);
    }
    // A link to a picture is followed.
    ASSERT_EQ(unlink(b.c_str()), 0);
    ASSERT_EQ(symlink((pictures::library() + "/c.png").c_str(), (dir + "/link").c_str()), 0);
    EXPECT_EQ(load(), "");
    ASSERT_TRUE(producer.next_ready);
    EXPECT_NEAR(first_pixel()[2], pictures::c_colour[2], 2);
}

TEST_F(Loader, UndecodableFileAloneIsReportedOnceThenGivenUp)
{
    ASSERT_EQ(mkdir((dir + "/subdir").c_str(), 0755), 0);
    pictures::write_text(dir + "/broken.png", "\x89PNG\r\n\x1a\nnot really");
    std::string err = load();
    EXPECT_EQ(count_lines(err), 2) << err;
    EXPECT_EQ(err.rfind("Error loading " + dir + "/broken.png: ", 0), 0u) << err;
    // The library's text names the file too, where it would quote it.
    EXPECT_NE(err.find("`" + dir + "/broken.png'"), std::string::npos) << err;
    EXPECT_EQ(err.find("`'"), std::string::npos) << err;
    EXPECT_NE(err.find("\n--images: no picture in " + dir +
                       " can be loaded; generated textures are shown instead\n"),
              std::string::npos)
        << err;
    EXPECT_FALSE(producer.next_ready);
    EXPECT_TRUE(producer.image_dir.empty());
}

// 5000 junk files beside one picture: each is reported once in the run, not
// at every pass over the listing; the picture keeps coming.
TEST_F(Loader, BadFilesAreReportedOncePerRun)
{
    const int junk = 5000;
    add("a.png", "a.png");
    for (int i = 0; i < junk; i++)
        pictures::write_text(dir + "/junk" + std::to_string(i), "just some words\n");
    pictures::write_text(dir + "/truncated.png", "\x89PNG\r\n\x1a\nnot really");
    int shown = 0;
    std::string err;
    for (int round = 0; round < 6; round++) {
        err += load();
        shown += producer.next_ready && first_pixel()[0] > 240;
    }
    EXPECT_EQ(shown, 6);
    EXPECT_EQ(count_lines(err), junk + 1);
    EXPECT_NE(err.find("Error loading " + dir + "/junk4999: "), std::string::npos);
    EXPECT_NE(err.find("Error loading " + dir + "/truncated.png: "), std::string::npos);

    // A bad file that changes is tried again: here it has become a picture.
    pictures::copy_standard("b.png", dir, "truncated.png");
    bool seen_b = false;
    for (int round = 0; round < 3 && !seen_b; round++) {
        EXPECT_EQ(load(), "");
        seen_b = producer.next_ready && first_pixel()[1] > 240;
    }
    EXPECT_TRUE(seen_b);
}

TEST_F(Loader, GivesUpOnAFolderWithoutPictures)
{
    std::string err = load();
    EXPECT_EQ(err, "--images: no picture in " + dir +
                       " can be loaded; generated textures are shown instead\n");
    EXPECT_FALSE(producer.next_ready);
    EXPECT_TRUE(producer.image_dir.empty());
}

// A folder that cannot be read for a while (moved away here, as a network or
// removable disk goes away) gives generated textures meanwhile and is tried
// again at each production; its loss and its return are each told once.
TEST_F(Loader, FolderThatCannotBeReadIsTriedAgain)
{
    initstate_r(7, producer.rng_array, sizeof producer.rng_array, &producer.rng_state);
    add("a.png", "a.png");
    EXPECT_EQ(load(), "");
    ASSERT_TRUE(producer.next_ready);
    const std::string away = dir + "-away";
    ASSERT_EQ(rename(dir.c_str(), away.c_str()), 0);
    std::string err;
    for (int round = 0; round < 4; round++) {
        err += load();
        ASSERT_TRUE(producer.next_ready) << "no generated texture meanwhile";
        EXPECT_EQ(producer.next.width, producer.gen_width);
        EXPECT_EQ(producer.image_dir, dir);
    }
    EXPECT_EQ(err, "--images: " + dir + " can't be read (No such file or directory); generated "
                   "textures are shown until it can\n");
    ASSERT_EQ(rename(away.c_str(), dir.c_str()), 0);
    EXPECT_EQ(load(), "--images: " + dir + " can be read again\n");
    ASSERT_TRUE(producer.next_ready);
    EXPECT_EQ(producer.next.width, 8u);
    EXPECT_NEAR(first_pixel()[0], pictures::a_colour[0], 2);
    EXPECT_EQ(load(), "");

    // A second loss is told again.
    ASSERT_EQ(rename(dir.c_str(), away.c_str()), 0);
    EXPECT_NE(load().find("can't be read"), std::string::npos);
    ASSERT_EQ(rename(away.c_str(), dir.c_str()), 0);
}

TEST_F(Loader, FolderGoneFromTheStartIsTriedAgain)
{
    TextureProducer gone;
    initstate_r(7, gone.rng_array, sizeof gone.rng_array, &gone.rng_state);
    gone.image_dir = dir + "/later";
    testing::internal::CaptureStderr();
    load_next_image(&gone);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(gone.next_ready);
    EXPECT_EQ(gone.image_dir, dir + "/later");
    EXPECT_EQ(count_lines(err), 1) << err;
    ASSERT_EQ(mkdir((dir + "/later").c_str(), 0755), 0);
    pictures::copy_standard("c.png", dir + "/later", "c.png");
    gone.next_ready = false;
    testing::internal::CaptureStderr();
    load_next_image(&gone);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "--images: " + dir + "/later can be read again\n");
    ASSERT_TRUE(gone.next_ready);
    EXPECT_NEAR(gone.next.pixels[2], pictures::c_colour[2], 2);
}

// Escape sequences and newlines in a name reach the log escaped, in the
// name and in the library's text that quotes it: one line, nothing forged.
// The bad file is a BMP without a header: the library's own check refuses
// it, with a text that quotes the file, whatever decoder libraries a build
// has. Two productions: the listing order (which varies between file
// systems) may put the picture first.
TEST_F(Loader, NamesAndLibraryTextsArePrintedEscaped)
{
    const std::string name = "evil\x1b]0;owned\x07\x1b[2J\nError loading forged";
    const std::string shown = "evil\\x1B]0;owned\\x07\\x1B[2J\\x0AError loading forged";
    pictures::write_text(dir + "/" + name, "BMnot really");
    add("a.png", "a.png");
    std::string err = load();
    err += load();
    EXPECT_EQ(count_lines(err), 1) << err;
    EXPECT_EQ(err.find('\x1b'), std::string::npos);
    EXPECT_EQ(err.find('\x07'), std::string::npos);
    EXPECT_EQ(err.rfind("Error loading " + dir + "/" + shown + ": ", 0), 0u) << err;
    EXPECT_NE(err.find("`" + dir + "/" + shown + "'"), std::string::npos) << err;
}

TEST_F(Loader, PictureAddedDuringTheRunAppearsInALaterPass)
{
    add("a.png", "a.png");
    load();
    ASSERT_TRUE(producer.next_ready);
    add("b.png", "b.png");
    bool seen_b = false;
    for (int round = 0; round < 3 && !seen_b; round++) {
        load();
        ASSERT_TRUE(producer.next_ready);
        seen_b = first_pixel()[1] > 200;
    }
    EXPECT_TRUE(seen_b);
}

TEST_F(Loader, SmallerPictureLandsInTheRecycledArray)
{
    add("300x200.png", "big.png");
    load();
    ASSERT_EQ(producer.next.width, 512u);
    unsigned char* array = producer.next.pixels;
    ASSERT_EQ(unlink((dir + "/big.png").c_str()), 0);
    add("8x8.png", "small.png");
    load();
    load();  // the listing of the first pass ends; the second finds the small one
    ASSERT_TRUE(producer.next_ready);
    EXPECT_EQ(producer.next.pixels, array);
    EXPECT_EQ(producer.next.width, 8u);
    EXPECT_EQ(producer.next.height, 8u);
}

// Names that the image library would read as format prefixes, frame or size
// selections or file lists: each holds the 300 x 200 picture and must load
// as exactly that, with the full name in no way interpreted.
TEST_F(Loader, FileNamesAreNeverInterpreted)
{
    const char* names[] = {"png:picture", "gradient:red-blue", "picture.png[1x1]", "picture[0]",
                           "@list", "xc:white", "picture.png[2x2+1+1]"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::string sub = pictures::temp_dir();
        pictures::copy_standard("300x200.png", sub, name);
        pictures::write_text(sub + "/list", (pictures::library() + "/a.png\n"));
        TextureProducer p;
        p.image_dir = sub;
        int loaded = 0;
        testing::internal::CaptureStderr();
        for (int round = 0; round < 2; round++) {
            p.next_ready = false;
            load_next_image(&p);
            if (p.next_ready && p.next.width == 512 && p.next.height == 256 &&
                p.next.pixels[0] > 190 && p.next.pixels[1] < 50)
                loaded++;
        }
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded, 2);  // the picture on each pass; "list" itself is text, refused
        EXPECT_EQ(err.find("Error loading " + sub + "/" + name), std::string::npos) << err;
    }
}

// Content in formats that would run external programs or read files named
// inside them: refused with the "Error loading" line before any decoder.
TEST_F(Loader, RefusesFormatsThatRunProgramsOrReadOtherFiles)
{
    std::string secret = pictures::library() + "/a.png";
    struct Hostile {
        const char* name;
        std::string content;
    };
    const Hostile files[] = {
        {"postscript.ps", "%!PS-Adobe-3.0\n0 0 moveto 10 10 lineto stroke showpage\n"},
        {"document.pdf", "%PDF-1.4\n1 0 obj << >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n"},
        {"drawing.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\nshowpage\n"},
        {"vector.svg", "<svg xmlns='http://www.w3.org/2000/svg' "
                       "xmlns:xlink='http://www.w3.org/1999/xlink' width='10' height='10'>"
                       "<image xlink:href='" + secret + "' width='10' height='10'/></svg>\n"},
        {"draw.mvg", "viewbox 0 0 10 10\nimage over 0,0 10,10 '" + secret + "'\n"},
        {"script.msl", "<?xml version='1.0'?><image><read filename='" + secret + "'/></image>\n"},
        {"text.txt", "@" + secret + "\n"},
        {"movie.mpg", std::string("\x00\x00\x01\xba", 4) + std::string(64, '\0')},
        {"empty", ""},
    };
    for (const Hostile& f : files)
        pictures::write_text(dir + "/" + f.name, f.content);
    add("a.png", "z-good.png");

    int reports = 0, shown = 0;
    std::string err;
    for (int round = 0; round < 2; round++) {
        err += load();
        shown += producer.next_ready && first_pixel()[0] > 240;
    }
    reports = count_lines(err);
    EXPECT_EQ(shown, 2);
    for (const Hostile& f : files)
        EXPECT_NE(err.find("Error loading " + dir + "/" + f.name + ": "), std::string::npos)
            << f.name << "\n" << err;
    EXPECT_GE(reports, int(std::size(files)));
}

// Headers that declare enormous pictures in a few KiB, refused before
// decoding with the size as the reason; the picture after them still loads.
// 16001 x 4 is over the side limit that the system's own policy holds too.
TEST_F(Loader, RefusesPicturesOverTheDecodeLimits)
{
    struct Case {
        const char* name;
        unsigned int w, h;
    };
    const Case cases[] = {{"wide.png", max_decode_side + 1, 4},
                          {"area.png", 9000, 9000},
                          {"long.png", 16000, 4000},
                          {"square.png", 8192, 8192}};
    for (const Case& c : cases)
        pictures::write_bilevel_png(dir + "/" + c.name, c.w, c.h);
    add("a.png", "z-good.png");
    std::string err;
    int shown = 0;
    for (int round = 0; round < 2; round++) {
        err += load();
        shown += producer.next_ready;
    }
    EXPECT_EQ(shown, 2);
    for (const Case& c : cases)
        EXPECT_NE(err.find("Error loading " + dir + "/" + c.name + ": " + std::to_string(c.w) +
                           " x " + std::to_string(c.h) + " pixels is over the decode limit\n"),
                  std::string::npos)
            << err;
    EXPECT_EQ(producer.next.width, 8u);
}

// Right at the limits: 12 Mi pixels, and 16000 on a side, still load.
TEST_F(Loader, PicturesAtTheDecodeLimitsLoad)
{
    struct Case {
        unsigned int w, h, shown_w, shown_h;
    };
    const Case cases[] = {{4096, 3072, 2048, 2048}, {max_decode_side, 16, 2048, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        std::string sub = pictures::temp_dir();
        pictures::write_flat_png(sub + "/limit.png", c.w, c.h);
        TextureProducer p;
        p.image_dir = sub;
        testing::internal::CaptureStderr();
        load_next_image(&p);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_TRUE(p.next_ready);
        EXPECT_EQ(p.next.width, c.shown_w);
        EXPECT_EQ(p.next.height, c.shown_h);
    }
}

TEST(LoaderJpegScale, SmallestScaleThatStillGivesTheSize)
{
    struct Case {
        unsigned int w0, h0, w, h, eighths;
    };
    const Case cases[] = {
        {8000, 6000, 2048, 2048, 3}, {8000, 6000, 256, 256, 1},   {4000, 3000, 2048, 2048, 8},
        {4096, 4096, 2048, 2048, 4}, {16000, 16000, 2048, 2048, 2}, {9248, 5200, 2048, 2048, 4},
        {2048, 2048, 2048, 2048, 8}, {5000, 800, 2048, 512, 8},   {6000, 6000, 1500, 1500, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jpeg_scale_eighths(c.w0, c.h0, c.w, c.h), c.eighths)
            << c.w0 << " x " << c.h0 << " for " << c.w << " x " << c.h;
}

// A 48-megapixel photo: decoded by the JPEG decoder at 3/8 (its pixels at
// full size would not fit the library's memory), then scaled to the size rule.
TEST_F(Loader, LargeJpegIsDecodedAtReducedScale)
{
    pictures::write_large_jpeg(dir + "/photo.jpg", 8000, 6000, false);
    EXPECT_EQ(load(), "");
    ASSERT_TRUE(producer.next_ready);
    EXPECT_EQ(producer.next.width, 2048u);
    EXPECT_EQ(producer.next.height, 2048u);
    // The gradient survives: dark at the top left, bright red at the right.
    EXPECT_LT(first_pixel()[0], 40);
    EXPECT_GT(producer.next.pixels[(2047) * 4], 200);
}

}  // namespace
