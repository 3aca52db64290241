// Fuzzes texwarp's image loader on arbitrary file bytes: the bytes are the
// one file of a picture folder, loaded the way the producer thread loads it.
// Under AddressSanitizer with leak checks; a picture that loads must have a
// size within the producer's cap and its pixels in place.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "effects/texwarp/loader.h"
#include "effects/texwarp/producer.h"
#include "tests/fuzz/option_fuzzing.h"

static std::string folder;        // the picture folder, made once
static std::string picture_path;  // its one file

static TextureProducer producer;  // the record the loader fills

// One production from the folder's file; returns whether a picture came.
static bool load_picture()
{
    producer.image_dir = folder;
    producer.next_ready = false;
    load_next_image(&producer);
    // The listing stays open after a picture; the next input starts afresh.
    if (producer.dir_stream) {
        closedir(producer.dir_stream);
        producer.dir_stream = nullptr;
    }
    return producer.next_ready;
}

static void write_picture(const void* data, size_t size)
{
    FILE* file = std::fopen(picture_path.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
}

// The image library sets up its tables and each decoder once, on first use,
// and keeps them for the process: load every picture of the corpus folders
// given on the command line once before fuzzing, so that the leak check of
// each input sees only what that input leaked.
static void warm_up(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-')
            continue;
        DIR* dir = opendir(argv[i]);
        if (!dir)
            continue;
        while (dirent* entry = readdir(dir)) {
            std::string path = std::string(argv[i]) + "/" + entry->d_name;
            FILE* file = std::fopen(path.c_str(), "rb");
            struct stat st;
            if (!file || fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
                if (file)
                    std::fclose(file);
                continue;
            }
            std::string bytes(size_t(st.st_size), '\0');
            size_t n = std::fread(&bytes[0], 1, bytes.size(), file);
            std::fclose(file);
            write_picture(bytes.data(), n);
            load_picture();
        }
        closedir(dir);
    }
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    char path[] = "/tmp/image-loader-fuzz-XXXXXX";
    if (!mkdtemp(path))
        std::abort();
    folder = path;
    picture_path = folder + "/picture";
    silence_streams();  // the "Error loading" lines
    warm_up(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    write_picture(data, size);
    if (load_picture()) {
        FUZZ_CHECK(producer.next.pixels != nullptr);
        FUZZ_CHECK(producer.next.width >= 1 && int(producer.next.width) <= producer.max_image_size);
        FUZZ_CHECK(producer.next.height >= 1 && int(producer.next.height) <= producer.max_image_size);
        // Every byte of the slot is there: AddressSanitizer checks the reads,
        // the sink keeps the compiler from dropping them.
        static volatile unsigned char sink;
        unsigned char all = 0;
        for (size_t i = 0; i < size_t(producer.next.width) * producer.next.height * 4; ++i)
            all |= producer.next.pixels[i];
        sink = all;
    } else {
        FUZZ_CHECK(producer.image_dir.empty());  // gave up after the one file
    }
    return 0;
}
