// The producer record without its thread: the sizing rule of the next slot
// (reuse, shrink, regrow, counted through operator new[]), the setters, and
// an exit with a record that was filled but whose thread never started.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "effects/texwarp/producer.h"

static int array_allocations = 0;  // operator new[] calls since the program started

void* operator new[](std::size_t size)
{
    array_allocations++;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

TEST(ProducerRecord, StartsWithTheDocumentedValues)
{
    reset_texture_producer();
    const TextureProducer& p = texture_producer;
    EXPECT_EQ(p.load_width, -2);
    EXPECT_EQ(p.load_height, -2);
    for (const ImageSlot* slot : {&p.previous, &p.current, &p.next}) {
        EXPECT_EQ(slot->pixels, nullptr);
        EXPECT_EQ(slot->width, 0u);
        EXPECT_EQ(slot->height, 0u);
    }
    EXPECT_FALSE(p.next_ready);
    EXPECT_FALSE(p.stop_requested);
    EXPECT_TRUE(p.image_dir.empty());
    EXPECT_EQ(p.dir_stream, nullptr);
    EXPECT_EQ(p.gen_width, 256u);
    EXPECT_EQ(p.gen_height, 256u);
    EXPECT_EQ(p.max_image_size, default_max_image_size);
}

// Each step asks for a size; the array is replaced exactly when the recorded
// size is too small in either direction, and the slot always records the ask.
TEST(ProducerRecord, NextSlotReusesItsArrayUntilTooSmall)
{
    struct Step {
        unsigned int w, h;
        bool allocates;
    };
    const Step steps[] = {
        {64, 32, true},    // empty slot
        {64, 32, false},   // same size: recycled
        {16, 8, false},    // smaller: lands in the larger array
        {16, 8, false},
        {64, 32, true},    // the recorded size is the smaller one now
        {65, 32, true},    // wider only
        {65, 33, true},    // taller only
        {1, 1, false},
    };
    TextureProducer p;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.w << " x " << s.h);
        unsigned char* before = p.next.pixels;
        int allocations = array_allocations;
        p.prepare_next_slot(s.w, s.h);
        EXPECT_EQ(array_allocations - allocations, s.allocates ? 1 : 0);
        if (!s.allocates) {
            EXPECT_EQ(p.next.pixels, before);
        }
        EXPECT_EQ(p.next.width, s.w);
        EXPECT_EQ(p.next.height, s.h);
        ASSERT_NE(p.next.pixels, nullptr);
        p.next.pixels[size_t(s.w) * s.h * 4 - 1] = 7;  // the whole image fits (ASan checks)
    }
}

TEST(ProducerRecord, LastImageDirectoryWins)
{
    reset_texture_producer();
    producer_set_image_dir("/tmp/first");
    producer_set_image_dir("/tmp/second dir/");
    EXPECT_EQ(texture_producer.image_dir, "/tmp/second dir/");
}

TEST(ProducerRecord, MaximumImageSizeIsBoundedAndIgnoresNonsense)
{
    struct Case {
        int set, expected;
    };
    const Case cases[] = {
        {1024, 1024}, {3000, 3000}, {4096, 4096}, {16384, max_image_size_ceiling},
        {0, default_max_image_size}, {-1, default_max_image_size},
    };
    for (const Case& c : cases) {
        reset_texture_producer();
        producer_set_max_image_size(c.set);
        EXPECT_EQ(texture_producer.max_image_size, c.expected) << "set " << c.set;
    }
}

// The process may end (after the usage text, say) with images in the slots,
// an open listing and no thread: destruction releases only what exists.
static void fill_record_and_exit()
{
    reset_texture_producer();
    producer_set_image_dir("/");
    texture_producer.dir_stream = opendir("/");
    texture_producer.prepare_next_slot(8, 8);
    texture_producer.current = texture_producer.next;
    texture_producer.next = ImageSlot{nullptr, 0, 0};
    texture_producer.prepare_next_slot(4, 4);
    std::exit(0);
}

TEST(ProducerRecordDeathTest, ExitWithoutThreadReleasesWhatExists)
{
    EXPECT_EXIT(fill_record_and_exit(), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(0), testing::ExitedWithCode(0), "");  // untouched record
}
