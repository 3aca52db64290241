// Fuzzes texwarp's picture decoder on arbitrary file bytes: the bytes are a
// file of a picture folder, its format taken from its first bytes as the
// saver takes it, decoded by the decoder's own entry point (decode_picture)
// in this process, without the confinement. Under AddressSanitizer with leak
// checks; a picture that comes out must have the size the rule gives within
// the cap, and its pixels in place.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "effects/texwarp/decoder/decode.h"
#include "effects/texwarp/decoder/size_rule.h"
#include "effects/texwarp/loader.h"
#include "tests/fuzz/option_fuzzing.h"

static std::string picture_path;  // the one file, rewritten for each input

// Decodes the file as the decoder would; false when it is no accepted format.
static bool decode_file(DecodedPicture* out)
{
    unsigned char head[24];
    int fd = open(picture_path.c_str(), O_RDONLY);
    if (fd < 0)
        std::abort();
    const ssize_t n = pread(fd, head, sizeof head, 0);
    const char* format = picture_format(head, n > 0 ? size_t(n) : 0);
    if (!format) {
        close(fd);
        return false;
    }
    static bool started[std::size(picture_format_names)];
    for (size_t i = 0; i < std::size(picture_format_names); i++)
        if (picture_format_names[i] == format && !started[i])
            started[i] = start_image_library(format);
    decode_picture(fd, DecodeRequest{format, -2, -2, int(max_picture_side)}, out);
    return true;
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
            write_picture(bytes.data(), n);
            DecodedPicture out;
            if (decode_file(&out))
                release_decoded(&out);
        }
        closedir(dir);
    }
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    char path[] = "/tmp/image-loader-fuzz-XXXXXX";
    if (!mkdtemp(path))
        std::abort();
    picture_path = std::string(path) + "/picture";
    silence_streams();
    warm_up(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    write_picture(data, size);
    DecodedPicture out;
    if (!decode_file(&out))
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
    return 0;
}
