// Fuzzes texwarp's image loader on arbitrary file bytes: the bytes are the
// one file of a picture folder, loaded the way the producer thread loads it.
// Under AddressSanitizer with leak checks; a picture that loads must have a
// size within the producer's cap and its pixels in place. A leak whose
// allocation lies inside the image library's own reading of the file is the
// library's: it is named, with the input, and the run goes on; any other
// leak is ours and ends the run.
#include <dirent.h>
#include <sanitizer/allocator_interface.h>
#include <sanitizer/lsan_interface.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "effects/texwarp/loader.h"
#include "effects/texwarp/producer.h"
#include "tests/fuzz/option_fuzzing.h"

// The library leaves memory behind on some error paths of its decoders
// (seen: about 32 KB for a crafted BMP it rejects in deb12u17). Allocations
// made below its read and ping calls are its own; the wand we hold, and
// whatever else we allocate or are handed, are not matched.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:MagickPingImageFile\n"
           "leak:MagickReadImageFile\n";
}

// The library is built without frame pointers: only the full unwinder sees
// through it to the call that allocated.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

// Two folders of one file each, used in turn: a folder change makes the
// loader forget its record of the bad file, so that every input is read
// (a rewritten file of the same size may keep its time stamp) and the
// records of bad files cancel out in the count of live blocks.
static std::string folders[2];    // the picture folders, made once
static int folder_in_use = 0;     // index of the folder of the last load
static std::string artifacts;     // -artifact_prefix, where named inputs go

static TextureProducer producer;  // the record the loader fills

// Allocations minus frees so far (the allocator's hooks).
static long live_blocks = 0;
static void count_malloc(const volatile void*, size_t) { live_blocks++; }
static void count_free(const volatile void*) { live_blocks--; }

// One production from the other folder's file, holding data; returns
// whether a picture came.
static bool load_picture(const void* data, size_t size)
{
    folder_in_use = 1 - folder_in_use;
    const std::string& folder = folders[folder_in_use];
    FILE* file = std::fopen((folder + "/picture").c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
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
            load_picture(bytes.data(), n);
        }
        closedir(dir);
    }
}

// Names an input that the library leaked on: one line on standard error
// and the bytes kept as <artifacts>library-leak-<hash>. The same input
// again (libFuzzer repeats one to confirm a leak) is not named again.
static void name_library_leak(const uint8_t* data, size_t size, long blocks)
{
    unsigned long long hash = 14695981039346656037ull;  // FNV-1a
    for (size_t i = 0; i < size; i++)
        hash = (hash ^ data[i]) * 1099511628211ull;
    char path[4096];
    std::snprintf(path, sizeof path, "%slibrary-leak-%016llx", artifacts.c_str(), hash);
    if (access(path, F_OK) == 0)
        return;
    FILE* file = std::fopen(path, "wb");
    if (file) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    char line[4200];
    int n = std::snprintf(line, sizeof line,
                          "image_loader: the image library leaked %ld blocks inside its own "
                          "reading of a file it rejected (not ours; allowed): %s\n",
                          blocks, path);
    if (n > 0 && write(2, line, size_t(n) < sizeof line ? size_t(n) : sizeof line - 1) < 0)
        return;
}

static void remove_folders()
{
    for (const std::string& folder : folders) {
        unlink((folder + "/picture").c_str());
        rmdir(folder.c_str());
    }
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    for (std::string& folder : folders) {
        char path[] = "/tmp/image-loader-fuzz-XXXXXX";
        if (!mkdtemp(path))
            std::abort();
        folder = path;
    }
    std::atexit(remove_folders);
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-artifact_prefix=", 17) == 0)
            artifacts = (*argv)[i] + 17;
    silence_streams();  // the "Error loading" lines
    warm_up(*argc, *argv);
    __sanitizer_install_malloc_and_free_hooks(count_malloc, count_free);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const long before = live_blocks;
    if (load_picture(data, size)) {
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
        return 0;
    }
    FUZZ_CHECK(producer.image_dir.empty());  // gave up after the one file
    if (live_blocks == before)
        return 0;
    // More blocks live than before: a leak, or what a first rejection
    // keeps (the record of the bad file, the library's tables for a
    // decoder met for the first time). The same bytes once more, in the
    // other folder, settle the second; what is still added then leaked.
    const long again = live_blocks;
    load_picture(data, size);
    if (live_blocks <= again)
        return 0;
    // Ours when LeakSanitizer finds a leak outside the library's reading
    // (it prints it; the abort makes libFuzzer keep the input).
    FUZZ_CHECK(__lsan_do_recoverable_leak_check() == 0);
    name_library_leak(data, size, live_blocks - again);
    return 0;
}
