// The producer thread through its three calls on texture_producer: the
// first hand-over, tries that never wait, rotations and recycling, stops at
// awkward moments, an exit during a production, the seed of each process,
// and the switch to procedural textures when the directory has nothing to
// show. Run under ThreadSanitizer in CI (label "threads").

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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

// While a production runs, each try comes back at once, without the image:
// many tries fail before the production is over.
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

// Stopped before the thread has even taken the lock: it does not wait for a
// rotation, and the join returns. What it made by then is whole or not ready.
TEST_F(ProducerThread, StopRightAfterStart)
{
    texture_producer.gen_width = texture_producer.gen_height = 32;
    producer_start("test");
    producer_stop();
    EXPECT_FALSE(texture_producer.thread_started);
    if (texture_producer.next_ready) {
        EXPECT_EQ(texture_producer.next.width, 32u);
    }
    EXPECT_EQ(texture_producer.current.pixels, nullptr);
}

// A stop during a large procedural texture (a few hundred milliseconds at
// the least) ends it at the next row instead of finishing it: nothing is
// ready when the join returns.
TEST_F(ProducerThread, StopDuringALargeTextureAbandonsIt)
{
    texture_producer.gen_width = texture_producer.gen_height = 4096;
    producer_start("test");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    producer_stop();
    EXPECT_FALSE(texture_producer.thread_started);
    EXPECT_FALSE(texture_producer.next_ready) << "the whole texture was made before the stop";
    EXPECT_FALSE(producer_try_swap());
}

// exit() on the drawing thread while a texture is being made (the X
// connection lost, say): the thread is ended by then, before any object
// that existed when it started is destroyed, so nothing frees the memory
// it writes. The check runs in an exit handler registered before the
// start, which the runtime calls after the producer's own one and before
// it destroys the objects made before it.
static void report_thread_at_exit()
{
    std::fprintf(stderr, "at exit: thread %s, texture %s\n",
                 texture_producer.thread_started ? "running" : "ended",
                 texture_producer.next_ready ? "finished" : "abandoned");
}

static void exit_during_a_large_texture()
{
    std::atexit(report_thread_at_exit);
    texture_producer.gen_width = texture_producer.gen_height = 4096;
    producer_start("test");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::exit(3);
}

TEST(ProducerThreadDeathTest, ExitDuringAProductionEndsTheThreadFirst)
{
    // A fresh process, so that the producer's exit handler is registered
    // after this test's one, as in the program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    reset_texture_producer();
    EXPECT_EXIT(exit_during_a_large_texture(), testing::ExitedWithCode(3),
                "at exit: thread ended, texture abandoned");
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

// Two programs started in the same second (one saver per monitor, say) make
// different textures: two processes each start a producer and report their
// first texture; a pair that straddles a second change is tried again.
TEST_F(ProducerThread, TwoProcessesInTheSameSecondMakeDifferentTextures)
{
    struct Report {
        long long second_before, second_after;
        unsigned long long texture_hash;
    };
    auto run_child = [](int fd) {
        Report r{};
        r.second_before = std::time(nullptr);
        texture_producer.gen_width = texture_producer.gen_height = 64;
        producer_start("test");
        r.second_after = std::time(nullptr);
        if (swap_within(30)) {
            r.texture_hash = 1469598103934665603ull;  // a byte-wise xor-multiply hash of the pixels
            for (unsigned char byte : bytes(texture_producer.current))
                r.texture_hash = (r.texture_hash ^ byte) * 1099511628211ull;
        }
        producer_stop();
        ssize_t written = write(fd, &r, sizeof r);
        _exit(written == ssize_t(sizeof r) ? 0 : 1);
    };
    for (int attempt = 0; attempt < 5; ++attempt) {
        Report reports[2];
        for (Report& report : reports) {
            int fds[2];
            ASSERT_EQ(pipe(fds), 0);
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                close(fds[0]);
                run_child(fds[1]);
            }
            close(fds[1]);
            ASSERT_EQ(read(fds[0], &report, sizeof report), ssize_t(sizeof report));
            close(fds[0]);
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            ASSERT_NE(report.texture_hash, 0u) << "no texture in a child";
        }
        const long long second = reports[0].second_before;
        if (reports[0].second_after != second || reports[1].second_before != second ||
            reports[1].second_after != second)
            continue;  // not the same second throughout: no proof either way
        EXPECT_NE(reports[0].texture_hash, reports[1].texture_hash);
        return;
    }
    GTEST_SKIP() << "no two starts fell into the same second";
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
