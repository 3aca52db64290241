// texwarp's image loader over a folder of crafted pictures (pictures/): each
// hostile entry alone in a directory, loaded the way the producer thread
// loads it. Every one is either skipped (reported, or silently when it is no
// regular file) or shown at a bounded size; nothing crashes, hangs or leaks
// (the suite also runs under AddressSanitizer).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "effects/texwarp/loader.h"
#include "effects/texwarp/producer.h"
#include "tests/harness/scratch_folder.h"

namespace {

enum class Expect {
    Reported,  // skipped with an "Error loading <path>: ..." line, then given up (one line)
    Silent,    // skipped without a word of its own (no regular file), then given up
    Shown,     // loaded at width x height
};

enum class Make { Copy, SymlinkLoop, Fifo, Unreadable };

struct PictureCase {
    const char* name;
    Make make;
    const char* picture;  // file in pictures/ (Copy, Unreadable)
    Expect expect;
    unsigned int width, height;  // Shown: the size after the power-of-two rule
    const char* reason = nullptr;  // Reported: text the reason holds
};


std::string pictures_dir()
{
    const char* source = std::getenv("SAVERS_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/reliability/pictures";
}

void copy_file(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    ASSERT_TRUE(in) << from;
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
}

class CraftedPicture : public testing::TestWithParam<PictureCase> {
protected:
    void SetUp() override { producer.image_dir = dir; }

    // One production; returns what it printed on standard error.
    std::string load()
    {
        producer.next_ready = false;
        testing::internal::CaptureStderr();
        load_next_image(&producer);
        return testing::internal::GetCapturedStderr();
    }

    TextureProducer producer;
    const scratch::Folder folder;
    const std::string dir = folder.path();
    std::string entry;  // the crafted entry's path
};

TEST_P(CraftedPicture, IsSkippedOrShownWithoutHarm)
{
    const PictureCase& c = GetParam();
    entry = dir + "/" + (c.picture ? c.picture : c.name);
    switch (c.make) {
    case Make::Copy:
        copy_file(pictures_dir() + "/" + c.picture, entry);
        break;
    case Make::SymlinkLoop:
        ASSERT_EQ(symlink(entry.c_str(), entry.c_str()), 0);
        break;
    case Make::Fifo:
        ASSERT_EQ(mkfifo(entry.c_str(), 0600), 0);
        break;
    case Make::Unreadable:
        if (geteuid() == 0)
            GTEST_SKIP() << "root reads every file";
        copy_file(pictures_dir() + "/" + c.picture, entry);
        ASSERT_EQ(chmod(entry.c_str(), 0), 0);
        break;
    }

    std::string err = load();
    std::string reported = "Error loading " + entry + ": ";
    std::string given_up =
        "--images: no picture in " + dir + " can be loaded; generated textures are shown instead\n";
    switch (c.expect) {
    case Expect::Shown:
        ASSERT_TRUE(producer.next_ready) << err;
        EXPECT_EQ(producer.next.width, c.width);
        EXPECT_EQ(producer.next.height, c.height);
        EXPECT_EQ(err, "");
        EXPECT_EQ(producer.image_dir, dir);
        break;
    case Expect::Reported:
        EXPECT_FALSE(producer.next_ready);
        EXPECT_EQ(err.compare(0, reported.size(), reported), 0) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
        EXPECT_EQ(err.substr(err.find('\n') + 1), given_up);
        if (c.reason) {
            EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        }
        EXPECT_EQ(producer.image_dir, "") << "the loader did not give up";
        break;
    case Expect::Silent:
        EXPECT_FALSE(producer.next_ready);
        EXPECT_EQ(err, given_up);
        EXPECT_EQ(producer.image_dir, "") << "the loader did not give up";
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, CraftedPicture,
    testing::Values(
        PictureCase{"empty_file", Make::Copy, "empty", Expect::Reported, 0, 0},
        PictureCase{"truncated_png", Make::Copy, "truncated.png", Expect::Reported, 0, 0},
        PictureCase{"truncated_jpeg", Make::Copy, "truncated.jpg", Expect::Shown, 64, 64},
        PictureCase{"bit_flipped_header", Make::Copy, "bit_flipped_header.png", Expect::Reported, 0, 0},
        PictureCase{"png_declaring_100000_square", Make::Copy, "declares_100000x100000.png",
                    Expect::Reported, 0, 0, "100000 x 100000 pixels is over the decode limit"},
        PictureCase{"ppm_declaring_100000_square", Make::Copy, "declares_100000x100000.ppm",
                    Expect::Reported, 0, 0, "100000 x 100000 pixels is over the decode limit"},
        PictureCase{"one_by_one", Make::Copy, "one_by_one.png", Expect::Shown, 1, 1},
        PictureCase{"one_by_65535", Make::Copy, "one_by_65535.png", Expect::Reported, 0, 0,
                    "1 x 65535 pixels is over the decode limit"},
        PictureCase{"animated_gif", Make::Copy, "animated.gif", Expect::Shown, 16, 16},
        PictureCase{"symlink_loop", Make::SymlinkLoop, nullptr, Expect::Silent, 0, 0},
        PictureCase{"fifo", Make::Fifo, nullptr, Expect::Silent, 0, 0},
        PictureCase{"unreadable", Make::Unreadable, "one_by_one.png", Expect::Reported, 0, 0},
        // A corrupt JPEG (found by the fuzzer) that the library decodes as
        // 0 x 0 without an error; the size rule turns 0 into 0.
        PictureCase{"decodes_to_zero_size", Make::Copy, "decodes_to_zero_size.jpg",
                    Expect::Reported, 0, 0},
        // A BMP (found by the fuzzer) whose rejection leaks about 32 KB inside
        // the library's own reading: the leak goes with the decoder process.
        PictureCase{"leaks_when_rejected", Make::Copy, "leaks_when_rejected.bmp",
                    Expect::Reported, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A file listed and then removed before it is read (the listing is carried
// over between productions, so it still names the file): skipped silently,
// and the next picture is shown.
TEST_F(CraftedPicture, FileRemovedBetweenListingAndReadingIsSkipped)
{
    std::string a = dir + "/a.png", b = dir + "/b.gif";
    copy_file(pictures_dir() + "/one_by_one.png", a);
    copy_file(pictures_dir() + "/animated.gif", b);
    ASSERT_EQ(load(), "");
    ASSERT_TRUE(producer.next_ready);
    unsigned int first_width = producer.next.width;
    // Remove the picture that was not shown; the open listing still has it.
    std::string removed = first_width == 1 ? b : a;
    entry = first_width == 1 ? a : b;
    ASSERT_EQ(unlink(removed.c_str()), 0);
    EXPECT_EQ(load(), "");
    ASSERT_TRUE(producer.next_ready);
    EXPECT_EQ(producer.next.width, first_width) << "the remaining picture again";
    EXPECT_EQ(producer.image_dir, dir);
}

}  // namespace
