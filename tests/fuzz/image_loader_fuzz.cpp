// Fuzzes texwarp's picture decoder on arbitrary file bytes: the bytes are a
// file of a picture folder, its format taken from its first bytes as the
// saver takes it, decoded by the decoder's own entry point (decode_picture)
// in this process, without the confinement. Under AddressSanitizer with leak
// checks; a picture that comes out must have the size the rule gives within
// the cap, and its pixels in place. A leak whose allocation lies inside the
// image library's own reading of the file is the library's (and ends with
// the decoder process): it is named, with the input, and the run goes on;
// any other leak is ours and ends the run.
#include <dirent.h>
#include <fcntl.h>
#include <sanitizer/allocator_interface.h>
#include <sanitizer/lsan_interface.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "effects/texwarp/decoder/decode.h"
#include "effects/texwarp/decoder/size_rule.h"
#include "effects/texwarp/loader.h"
#include "tests/fuzz/option_fuzzing.h"

// The library leaves memory behind on some error paths of its decoders
// (seen: about 32 KB for a crafted BMP it rejects in deb12u17, 4 KB at every
// header read of a PNM picture). Allocations made below its read and ping
// calls are its own; the wand we hold, and whatever else we allocate or are
// handed, are not matched.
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

static std::string folder;     // holds the one file, rewritten for each input
static std::string artifacts;  // -artifact_prefix, where named inputs go

// Allocations minus frees so far (the allocator's hooks).
static long live_blocks = 0;
static void count_malloc(const volatile void*, size_t) { live_blocks++; }
static void count_free(const volatile void*) { live_blocks--; }

// Decodes data as the decoder would, into out; false when it is of no
// accepted format (the saver would not start a decoder for it).
static bool decode(const void* data, size_t size, DecodedPicture* out)
{
    const std::string path = folder + "/picture";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    const char* format =
        picture_format(static_cast<const unsigned char*>(data), size < 24 ? size : 24);
    if (!format)
        return false;
    // Each decoder process starts the library for its one format.
    static bool started[std::size(picture_format_names)];
    for (size_t i = 0; i < std::size(picture_format_names); i++)
        if (std::strcmp(picture_format_names[i], format) == 0 && !started[i])
            started[i] = start_image_library(format);
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        std::abort();
    decode_picture(fd, DecodeRequest{format, -2, -2, int(max_picture_side)}, out);
    return true;
}

// The image library sets up its tables and each decoder once, on first use,
// and keeps them for the process: decode every picture of the corpus folders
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
            DecodedPicture out;
            if (decode(bytes.data(), n, &out))
                release_decoded(&out);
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
                          "reading of a file (not ours; allowed): %s\n",
                          blocks, path);
    if (n > 0 && write(2, line, size_t(n) < sizeof line ? size_t(n) : sizeof line - 1) < 0)
        return;
}

static void remove_folder()
{
    unlink((folder + "/picture").c_str());
    rmdir(folder.c_str());
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    char path[] = "/tmp/image-loader-fuzz-XXXXXX";
    if (!mkdtemp(path))
        std::abort();
    folder = path;
    std::atexit(remove_folder);
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-artifact_prefix=", 17) == 0)
            artifacts = (*argv)[i] + 17;
    silence_streams();
    warm_up(*argc, *argv);
    __sanitizer_install_malloc_and_free_hooks(count_malloc, count_free);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const long before = live_blocks;
    DecodedPicture out;
    if (!decode(data, size, &out))
        return 0;
    const ResultHead& h = out.head;
    FUZZ_CHECK(h.magic == result_magic);
    if (h.kind == uint32_t(ResultKind::picture)) {
        FUZZ_CHECK(out.pixels != nullptr);
        FUZZ_CHECK(h.width == loaded_dimension(-2, h.declared_width, int(max_picture_side)));
        FUZZ_CHECK(h.height == loaded_dimension(-2, h.declared_height, int(max_picture_side)));
        FUZZ_CHECK(h.width >= 1 && h.width <= max_picture_side);
        FUZZ_CHECK(h.height >= 1 && h.height <= max_picture_side);
        // Every byte is there: AddressSanitizer checks the reads, the sink
        // keeps the compiler from dropping them.
        static volatile unsigned char sink;
        unsigned char all = 0;
        for (size_t i = 0; i < size_t(h.width) * h.height * 4; ++i)
            all |= out.pixels[i];
        sink = all;
    } else {
        FUZZ_CHECK(h.kind == uint32_t(ResultKind::refused));
        FUZZ_CHECK(h.reason_bytes <= max_reason_bytes && out.pixels == nullptr);
    }
    release_decoded(&out);
    if (live_blocks == before)
        return 0;
    // More blocks live than before: a leak, or the library's tables for a
    // decoder met for the first time. The same bytes once more settle the
    // second; what is still added then leaked.
    const long again = live_blocks;
    if (decode(data, size, &out))
        release_decoded(&out);
    if (live_blocks <= again)
        return 0;
    // Ours when LeakSanitizer finds a leak outside the library's reading
    // (it prints it; the abort makes libFuzzer keep the input).
    FUZZ_CHECK(__lsan_do_recoverable_leak_check() == 0);
    name_library_leak(data, size, live_blocks - again);
    return 0;
}
