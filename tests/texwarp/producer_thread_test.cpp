// The producer thread through its three calls on texture_producer: the
// first hand-over, tries that never wait, rotations and recycling, stops at
// awkward moments, and the switch to procedural textures when the directory
// has nothing to show. Run under ThreadSanitizer in CI (label "threads").

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "effects/texwarp/producer.h"
#include "effects/texwarp/producer_thread.h"
#include "loader_pictures.h"

namespace {

using Clock = std::chrono::steady_clock;

class ProducerThread : public testing::Test {
protected:
    void SetUp() override { reset_texture_producer(); }
    void TearDown() override
    {
        if (texture_producer.thread_started)
            producer_stop();
        reset_texture_producer();
    }

    // Tries every millisecond until a rotation; false after timeout_s.
    static bool swap_within(double timeout_s)
    {
        auto end = Clock::now() + std::chrono::duration<double>(timeout_s);
        while (Clock::now() < end) {
            if (producer_try_swap())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    static std::vector<unsigned char> bytes(const ImageSlot& slot)
    {
        return std::vector<unsigned char>(slot.pixels,
                                          slot.pixels + size_t(slot.width) * slot.height * 4);
    }
};

TEST_F(ProducerThread, FirstTryFailsThenTheFirstImageArrives)
{
    texture_producer.gen_width = texture_producer.gen_height = 1024;
    producer_start("test");
    EXPECT_FALSE(producer_try_swap());  // at most just begun: 1024 x 1024 takes a while
    ASSERT_TRUE(swap_within(30));
    EXPECT_NE(texture_producer.current.pixels, nullptr);
    EXPECT_EQ(texture_producer.current.width, 1024u);
    EXPECT_EQ(texture_producer.current.height, 1024u);
    EXPECT_EQ(texture_producer.previous.pixels, nullptr);
    EXPECT_EQ(texture_producer.previous.width, 0u);
}

// While a production runs, each try comes back at once: every single try
// takes a small fraction of the time the production takes as a whole.
TEST_F(ProducerThread, TryDuringAProductionDoesNotWait)
{
    // A try that waited for the producer would get its image on the first or
    // second call; one that never waits fails many times while the next
    // image is being made. (Counting tries, not timing them: the machines
    // running this are shared and noisy.)
    texture_producer.gen_width = texture_producer.gen_height = 2048;
    producer_start("test");
    ASSERT_TRUE(swap_within(60));  // the next production starts now

    auto production_start = Clock::now();
    int tries = 0;
    for (;;) {
        bool rotated = producer_try_swap();
        tries++;
        if (rotated)
            break;
        ASSERT_LT(Clock::now() - production_start, std::chrono::seconds(60));
    }
    EXPECT_GT(tries, 10);
}

TEST_F(ProducerThread, RotationsHandOverDifferentImagesAndRecycleArrays)
{
    texture_producer.gen_width = texture_producer.gen_height = 64;
    producer_start("test");
    ASSERT_TRUE(swap_within(30));
    std::vector<unsigned char> first = bytes(texture_producer.current);
    unsigned char* first_array = texture_producer.current.pixels;
    ASSERT_TRUE(swap_within(30));
    EXPECT_NE(bytes(texture_producer.current), first);
    EXPECT_EQ(texture_producer.previous.pixels, first_array);
    EXPECT_EQ(bytes(texture_producer.previous), first);

    // From the third rotation on, the array that leaves previous is the one
    // the next image is made in: three arrays circulate, none is added.
    ASSERT_TRUE(swap_within(30));
    std::set<unsigned char*> arrays = {texture_producer.previous.pixels,
                                       texture_producer.current.pixels};
    unsigned char* left_before = nullptr;  // left previous one rotation ago
    for (int round = 0; round < 6; round++) {
        unsigned char* leaving = texture_producer.previous.pixels;
        ASSERT_TRUE(swap_within(30));
        arrays.insert(texture_producer.current.pixels);
        if (left_before) {
            EXPECT_EQ(texture_producer.current.pixels, left_before) << "round " << round;
        }
        left_before = leaving;
    }
    EXPECT_EQ(arrays.size(), 3u);
}

// Stopped before the thread has even taken the lock: it still completes its
// first production, does not wait, and the join returns.
TEST_F(ProducerThread, StopRightAfterStart)
{
    texture_producer.gen_width = texture_producer.gen_height = 32;
    producer_start("test");
    producer_stop();
    EXPECT_FALSE(texture_producer.thread_started);
    EXPECT_TRUE(texture_producer.next_ready);
    EXPECT_EQ(texture_producer.next.width, 32u);
    EXPECT_EQ(texture_producer.current.pixels, nullptr);
}

// A stop during a slow load (a large noise picture) returns at once: the
// decode is abandoned (or, if it was done already, the picture is whole),
// and the folder stays.
TEST_F(ProducerThread, StopDuringASlowLoadReturns)
{
    std::string dir = pictures::temp_dir();
    pictures::write_noise_png(dir + "/noise.png", 1500, 1000, 1);
    producer_set_image_dir(dir.c_str());
    producer_start("test");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    producer_stop();
    EXPECT_FALSE(texture_producer.thread_started);
    if (texture_producer.next_ready) {
        EXPECT_EQ(texture_producer.next.width, 2048u);
        EXPECT_EQ(texture_producer.next.height, 1024u);
    }
    EXPECT_EQ(texture_producer.image_dir, dir);
}

TEST_F(ProducerThread, PicturesThenProceduralWhenTheDirectoryHasNone)
{
    std::string pics = pictures::temp_dir();
    pictures::copy_standard("300x200.png", pics, "p.png");
    producer_set_image_dir(pics.c_str());
    texture_producer.gen_width = texture_producer.gen_height = 16;
    producer_start("test");
    ASSERT_TRUE(swap_within(30));
    EXPECT_EQ(texture_producer.current.width, 512u);
    producer_stop();
    reset_texture_producer();

    std::string none = pictures::temp_dir();
    pictures::write_text(none + "/notes.txt", "no picture\n");
    producer_set_image_dir(none.c_str());
    texture_producer.gen_width = texture_producer.gen_height = 16;
    testing::internal::CaptureStderr();
    producer_start("test");
    bool first = swap_within(30), second = swap_within(30);
    producer_stop();
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(texture_producer.current.width, 16u);
    EXPECT_EQ(texture_producer.previous.width, 16u);
    EXPECT_TRUE(texture_producer.image_dir.empty());
    EXPECT_EQ(err, "Error loading " + none + "/notes.txt: not a PNG, JPEG, GIF, BMP, TIFF, WebP or PNM picture\n"
                   "--images: no picture in " + none + " can be loaded; generated textures are shown instead\n");
}

}  // namespace
