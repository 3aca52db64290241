// texwarp's image loader run many times over the same picture: the saver's
// heap in use must not grow with the number of pictures loaded (a screen
// saver loads one every few seconds for days). Each picture is decoded by a
// decoder process of its own, whose losses end with it; what the saver
// takes per picture (the decoder's pipe, its result) must all come back.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator statistics (its runtime has it; gcc ships no header).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "effects/texwarp/loader.h"
#include "effects/texwarp/producer.h"
#include "tests/harness/scratch_folder.h"

namespace {

// Bytes the heap has handed out and not taken back.
size_t heap_in_use()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// One picture per format whose header the saver reads itself (PNG) or
// leaves to the decoder (PNM).
class LoaderLeak : public testing::TestWithParam<const char*> {};

TEST_P(LoaderLeak, HeapDoesNotGrowWithPicturesLoaded)
{
    const scratch::Folder folder;
    const std::string dir = folder.path(), picture = folder.file(GetParam());
    if (std::string(GetParam()) == "picture.ppm") {
        std::ofstream(picture, std::ios::binary) << "P6\n# a comment\n2 2\n255\n" << std::string(12, '\x7f');
    } else {
        const char* source = std::getenv("SAVERS_SOURCE_DIR");
        std::ifstream in(std::string(source ? source : ".") + "/tests/reliability/pictures/one_by_one.png",
                         std::ios::binary);
        ASSERT_TRUE(in);
        std::ofstream(picture, std::ios::binary) << in.rdbuf();
    }
    TextureProducer producer;
    producer.image_dir = dir;
    auto load = [&] {
        producer.next_ready = false;
        load_next_image(&producer);
        ASSERT_TRUE(producer.next_ready);
    };
    for (int i = 0; i < 20; ++i)  // the library's one-time set-up, the slot array
        load();
    size_t before = heap_in_use();
    const int pictures = 500;
    for (int i = 0; i < pictures; ++i)
        load();
    size_t after = heap_in_use();
    // A leak of even 32 bytes per picture would show as 16000.
    EXPECT_LT(after > before ? after - before : 0, 8192u)
        << "heap grew by " << (after - before) << " bytes over " << pictures << " pictures";
}

INSTANTIATE_TEST_SUITE_P(Formats, LoaderLeak, testing::Values("picture.png", "picture.ppm"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(8);
                         });

}  // namespace
