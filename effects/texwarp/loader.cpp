// load_next_image: walks the image directory one entry per call, carrying
// the open listing over from call to call and starting again at its end.
// The files are outside input, so a file is opened by us (its name is never
// parsed by the image library), its format is taken from its first bytes and
// must be one of a few plain raster formats, and the library runs under a
// policy that allows only those decoders, no external programs and bounded
// memory. Start at load_next_image at the bottom.

#include "effects/texwarp/loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <wand/MagickWand.h>

// Only these decoders may run; every delegate (external program) is refused,
// and so are the "@file" indirections of the library's own name syntax.
static const char library_policy[] =
    "<policymap>"
    "<policy domain=\"delegate\" rights=\"none\" pattern=\"*\"/>"
    "<policy domain=\"coder\" rights=\"none\" pattern=\"*\"/>"
    "<policy domain=\"coder\" rights=\"read\" pattern=\"{PNG,JPEG,GIF,BMP,TIFF,WEBP,PNM}\"/>"
    "<policy domain=\"path\" rights=\"none\" pattern=\"@*\"/>"
    "</policymap>";

static const char unsupported_format_text[] =
    "not a PNG, JPEG, GIF, BMP, TIFF, WebP or PNM picture";

// ---- module state (producer thread, once) ----
static pthread_once_t library_once = PTHREAD_ONCE_INIT;  // guards set_up_library

static void set_up_library()
{
    MagickWandGenesis();
    ExceptionInfo* exception = AcquireExceptionInfo();
    SetMagickSecurityPolicy(library_policy, exception);
    DestroyExceptionInfo(exception);
    SetMagickResourceLimit(WidthResource, max_decode_side);
    SetMagickResourceLimit(HeightResource, max_decode_side);
    // Pixel caches beyond memory may spill to temporary files, up to a bound.
    SetMagickResourceLimit(MemoryResource, 1024ull << 20);
    SetMagickResourceLimit(MapResource, 1024ull << 20);
    SetMagickResourceLimit(DiskResource, 1024ull << 20);
    // The producer is the one background thread; the library adds none.
    SetMagickResourceLimit(ThreadResource, 1);
}

unsigned int loaded_dimension(int rule, unsigned int size, int max_dimension)
{
    unsigned int cap = unsigned(max_dimension);
    if (rule == -2) {
        unsigned int n = size - 1;  // bit smearing; a size of 1 stays 1
        n |= n >> 1;
        n |= n >> 2;
        n |= n >> 4;
        n |= n >> 8;
        n |= n >> 16;
        n += 1;
        if (n > cap) {
            n = 1;
            while (n * 2 <= cap)
                n *= 2;
        }
        return n;
    }
    unsigned int wanted = rule == -1 ? size : unsigned(rule);
    return wanted > cap ? cap : wanted;
}

static void report_error(const std::string& path, const char* reason)
{
    std::fprintf(stderr, "Error loading %s: %s\n", path.c_str(), reason);
}

// Reports the wand's exception for path and clears it, so that the next
// failure reports its own reason. Some failures leave no text behind.
static void report_wand_error(MagickWand* wand, const std::string& path, const char* fallback)
{
    ExceptionType severity;
    char* text = MagickGetException(wand, &severity);
    report_error(path, text && *text ? text : fallback);
    if (text)
        MagickRelinquishMemory(text);
    MagickClearException(wand);
}

// The decoder for a file, from its first bytes, as the library's affirmed
// format prefix ("PNG:"); null when it is none of the accepted formats.
static const char* picture_format(const unsigned char* head, size_t n)
{
    if (n >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0)
        return "PNG:";
    if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
        return "JPEG:";
    if (n >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0))
        return "GIF:";
    if (n >= 2 && head[0] == 'B' && head[1] == 'M')
        return "BMP:";
    if (n >= 4 && (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0))
        return "TIFF:";
    if (n >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0)
        return "WEBP:";
    if (n >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' &&
        (head[2] == ' ' || head[2] == '\t' || head[2] == '\n' || head[2] == '\r'))
        return "PNM:";
    return nullptr;
}

// Decodes the regular file at path into the (empty) wand. False when the
// file is skipped: silently if it is no longer a regular file, else with
// the "Error loading" line.
static bool read_picture(MagickWand* wand, const std::string& path)
{
    // Non-blocking, so that a FIFO swapped in after the stat cannot hang us.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        report_error(path, std::strerror(errno));
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        report_error(path, std::strerror(errno));
        close(fd);
        return false;
    }

    unsigned char head[16];
    size_t n = std::fread(head, 1, sizeof head, file);
    const char* format = picture_format(head, n);
    if (!format) {
        report_error(path, unsupported_format_text);
        std::fclose(file);
        return false;
    }

    // The header first: a small file may declare an enormous picture.
    std::rewind(file);
    MagickSetFilename(wand, format);
    if (!MagickPingImageFile(wand, file)) {
        report_wand_error(wand, path, "unable to read image header");
        std::fclose(file);
        return false;
    }
    unsigned long long w = MagickGetImageWidth(wand), h = MagickGetImageHeight(wand);
    ClearMagickWand(wand);
    if (w > max_decode_side || h > max_decode_side || w * h > max_decode_pixels) {
        char reason[96];
        std::snprintf(reason, sizeof reason, "%llu x %llu pixels is over the decode limit", w, h);
        report_error(path, reason);
        std::fclose(file);
        return false;
    }

    std::rewind(file);
    MagickSetFilename(wand, format);
    bool ok = MagickReadImageFile(wand, file);
    std::fclose(file);
    if (!ok) {
        report_wand_error(wand, path, "unable to read image (over the memory bounds?)");
        ClearMagickWand(wand);
        return false;
    }
    // Some corrupt files decode without an error to a picture of no pixels,
    // which the size rule would turn into an empty texture.
    if (MagickGetImageWidth(wand) == 0 || MagickGetImageHeight(wand) == 0) {
        report_error(path, "image has no pixels");
        ClearMagickWand(wand);
        return false;
    }
    return true;
}

// Scales the wand's image to the producer's size rule and exports it into
// next. False (with the "Error loading" line) when the library runs out of
// its memory bounds on the way.
static bool export_picture(TextureProducer* producer, MagickWand* wand, const std::string& path)
{
    size_t w0 = MagickGetImageWidth(wand), h0 = MagickGetImageHeight(wand);
    unsigned int W = loaded_dimension(producer->load_width, unsigned(w0), producer->max_image_size);
    unsigned int H = loaded_dimension(producer->load_height, unsigned(h0), producer->max_image_size);
    const bool opaque = !MagickGetImageAlphaChannel(wand);
    if ((W != w0 || H != h0) && !MagickScaleImage(wand, W, H)) {
        report_wand_error(wand, path, "unable to scale image");
        return false;
    }
    if (MagickGetImageWidth(wand) != W || MagickGetImageHeight(wand) != H) {
        report_error(path, "unable to scale image");
        return false;
    }
    // Without an alpha channel the library leaves opacity undefined after a
    // scale, and the "A" of the export would carry whatever memory held.
    if (opaque)
        MagickSetImageAlphaChannel(wand, SetAlphaChannel);
    producer->prepare_next_slot(W, H);
    ExceptionInfo* exception = AcquireExceptionInfo();
    bool ok = ExportImagePixels(GetImageFromMagickWand(wand), 0, 0, W, H, "RGBA", CharPixel,
                                producer->next.pixels, exception);
    if (!ok)
        report_error(path, exception->reason ? exception->reason : "unable to export pixels");
    DestroyExceptionInfo(exception);  // a record from GetExceptionInfo would leak its parts
    return ok;
}

void load_next_image(TextureProducer* producer)
{
    pthread_once(&library_once, set_up_library);
    MagickWand* wand = NewMagickWand();
    bool opened = false;  // this call has opened the listing once already
    for (;;) {
        if (!producer->dir_stream) {
            if (opened)
                break;
            producer->dir_stream = opendir(producer->image_dir.c_str());
            opened = true;
            if (!producer->dir_stream)
                break;
        }
        dirent* entry = readdir(producer->dir_stream);
        if (!entry) {
            closedir(producer->dir_stream);
            producer->dir_stream = nullptr;
            continue;
        }
        std::string path = producer->image_dir + "/" + entry->d_name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (!read_picture(wand, path))
            continue;
        bool ok = export_picture(producer, wand, path);
        ClearMagickWand(wand);
        if (!ok)
            continue;
        DestroyMagickWand(wand);
        producer->next_ready = true;
        return;
    }
    // A whole pass without a picture: procedural textures from now on.
    producer->image_dir.clear();
    DestroyMagickWand(wand);
}
