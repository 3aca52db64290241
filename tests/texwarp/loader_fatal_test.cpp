// A fatal error inside the image library on the producer thread (here one
// of its allocations fails, which the library treats as fatal and answers
// by ending the process) must neither end nor block texwarp: the producer
// reports it and goes on with generated textures, and a stop still returns.
// Run in a child process, since the library is not used again after it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <wand/MagickWand.h>

#include "effects/texwarp/producer.h"
#include "effects/texwarp/producer_thread.h"
#include "loader_pictures.h"

namespace {

// The library's allocator, with one failure on demand: the next request
// of an ImageInfo's size, which the library allocates only where it must
// (a failure there is fatal to it).
std::atomic<bool> fail_next_image_info{false};

void* acquire(size_t size)
{
    if (size == sizeof(ImageInfo) && fail_next_image_info.exchange(false))
        return nullptr;
    return std::malloc(size);
}
void* resize(void* memory, size_t size) { return std::realloc(memory, size); }
void destroy(void* memory) { std::free(memory); }

// Exit status of the child: 0 when generated textures came after the
// failure and the stop returned.
int run_producer_through_a_fatal_library_error()
{
    alarm(60);  // a hang ends the child instead of the suite
    std::string dir = pictures::temp_dir();
    pictures::copy_standard("a.png", dir, "a.png");
    SetMagickMemoryMethods(acquire, resize, destroy);
    reset_texture_producer();
    producer_set_image_dir(dir.c_str());
    texture_producer.gen_width = texture_producer.gen_height = 16;
    fail_next_image_info = true;
    producer_start("test");
    int generated = 0;
    for (int i = 0; i < 20000 && generated < 2; i++) {
        if (producer_try_swap() && texture_producer.current.width == 16)
            generated++;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    producer_stop();
    if (fail_next_image_info)
        return 3;  // the failure never happened: the test proves nothing
    if (generated < 2 || !texture_producer.image_dir.empty())
        return 4;
    return 0;
}

TEST(LoaderFatalError, NeitherEndsNorBlocksTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(run_producer_through_a_fatal_library_error()),
                testing::ExitedWithCode(0),
                "Error loading .*/a.png: .*\n--images: the image library has failed; generated "
                "textures are shown instead\n");
}

}  // namespace
