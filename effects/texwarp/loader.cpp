// load_next_image: walks the image directory one entry per call, carrying
// the open listing over from call to call and starting again at its end.
// The files are outside input, so a file is opened by us (its name is never
// parsed by the image library), its format is taken from its first bytes and
// must be one of a few plain raster formats, its header is read for its size
// before anything is decoded, and the library runs under a policy that
// allows only those decoders, no external programs, memory only within a
// bound and no disk. The library's fatal errors come back here instead of
// ending the process (take_picture). Start reading at load_next_image at
// the bottom.

#include "effects/texwarp/loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <unordered_map>

#include <wand/MagickWand.h>

#include "effects/texwarp/generator.h"
#include "effects/texwarp/printable.h"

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

// A file that could not be had, remembered so that it is reported once and,
// while it stays the same, not read again.
struct BadFile {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;
    bool unchanged_stays_bad;  // false for reasons that may pass (open failed)
    unsigned int pass;         // last listing pass that saw it
};

// What the loader knows about the directory it walks.
struct FolderWatch {
    std::string dir;                                // the directory below
    std::unordered_map<std::string, BadFile> bad;   // full path -> record
    unsigned int pass = 0;                          // listings opened so far
    bool lost = false;                              // its loss is reported, its return not yet
};

enum class Outcome {
    Shown,          // next holds the picture
    Skipped,        // no regular file any more: silently
    Bad,            // cannot be had; reason says why
    Unopenable,     // open failed (may pass); reason says why
    Cancelled,      // stop_requested came during the decode
    LibraryFailed,  // the library had a fatal error; it is not used again
};

// Reason text of one attempt. Plain bytes: it is written inside the region
// that a fatal library error leaves by longjmp.
struct Failure {
    char reason[1024];
};

// ---- module state (producer thread) ----
static bool library_ready = false;   // set_up_library has run
static bool library_failed = false;  // a fatal library error happened; never used again
// Never destroyed: at an exit the producer thread may still be inside a load.
static FolderWatch* watch = nullptr;
// While take_picture runs: where a fatal library error returns to, the
// file open at that moment, and the texts the library's handlers left.
static thread_local std::jmp_buf* library_escape = nullptr;
static thread_local FILE* open_file = nullptr;
static thread_local char fatal_text[512];
static thread_local char error_text[512];

// The library's own handlers print the raw texts and end the process from
// whichever thread met the error; these never return into a failed library
// call and print nothing themselves: the loader reports, once, with the file.
static void on_fatal_error(ExceptionType, const char* reason, const char* description)
{
    std::snprintf(fatal_text, sizeof fatal_text, "%s%s%s%s", reason ? reason : "fatal error",
                  description ? " (" : "", description ? description : "", description ? ")" : "");
    if (library_escape)
        std::longjmp(*library_escape, 1);
    // Outside a load (test code writing pictures) the caller decides.
}

static void on_error(ExceptionType, const char* reason, const char* description)
{
    std::snprintf(error_text, sizeof error_text, "%s%s%s%s", reason ? reason : "error",
                  description ? " (" : "", description ? description : "", description ? ")" : "");
}

static void on_warning(ExceptionType, const char*, const char*)
{
    // A warning leaves a picture that still loads: not worth a line at every showing.
}

// In take_picture's guarded region (a fatal error during it is caught).
static void set_up_library()
{
    SetFatalErrorHandler(on_fatal_error);
    SetErrorHandler(on_error);
    SetWarningHandler(on_warning);
    MagickWandGenesis();
    ExceptionInfo* exception = AcquireExceptionInfo();
    SetMagickSecurityPolicy(library_policy, exception);
    DestroyExceptionInfo(exception);
    // A system policy may lower these further; the header check below uses
    // whatever is in force.
    SetMagickResourceLimit(WidthResource, max_decode_side);
    SetMagickResourceLimit(HeightResource, max_decode_side);
    SetMagickResourceLimit(AreaResource, max_decode_pixels + 1);  // it refuses an area equal to it
    SetMagickResourceLimit(MemoryResource, library_memory_bytes);
    // Pixels never go to a file: neither a mapped one nor the disk cache.
    SetMagickResourceLimit(MapResource, 0);
    SetMagickResourceLimit(DiskResource, 0);
    // The producer is the one background thread; the library adds none.
    SetMagickResourceLimit(ThreadResource, 1);
    library_ready = true;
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

// The size the JPEG decoder gives at scale m/8 (it rounds up).
static unsigned long long jpeg_scaled(unsigned int size, unsigned int m)
{
    return (static_cast<unsigned long long>(size) * m + 7) / 8;
}

unsigned int jpeg_scale_eighths(unsigned int w0, unsigned int h0, unsigned int w, unsigned int h)
{
    for (unsigned int m : {1u, 2u, 3u, 4u})
        if (jpeg_scaled(w0, m) >= w && jpeg_scaled(h0, m) >= h)
            return m;
    return 8;
}

// ---- inside the guarded region: plain locals only ----

static MagickBooleanType keep_decoding(const char*, const MagickOffsetType, const MagickSizeType,
                                       void* client)
{
    return static_cast<TextureProducer*>(client)->stop_requested ? MagickFalse : MagickTrue;
}

static Outcome fail(Failure* failure, Outcome outcome, const char* text)
{
    std::snprintf(failure->reason, sizeof failure->reason, "%s", text);
    return outcome;
}

// The wand's exception as the reason; a failure that left no text gives
// what the library's error handler said, or fallback.
static Outcome fail_with_wand(Failure* failure, MagickWand* wand, const char* fallback,
                              unsigned long long w, unsigned long long h)
{
    ExceptionType severity;
    char* text = MagickGetException(wand, &severity);
    const char* said = text && *text ? text : *error_text ? error_text : fallback;
    if (w != 0 && (severity == ResourceLimitError || severity == CacheError))
        std::snprintf(failure->reason, sizeof failure->reason,
                      "%llu x %llu pixels is over the memory bound (%s)", w, h, said);
    else
        std::snprintf(failure->reason, sizeof failure->reason, "%s", said);
    if (text)
        MagickRelinquishMemory(text);
    return Outcome::Bad;
}

static unsigned long long be32(const unsigned char* p)
{
    return (static_cast<unsigned long long>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// The next decimal number of a PNM header, past white space and "#"
// comments; false when there is none or it is absurdly long.
static bool pnm_number(FILE* file, unsigned long long* value)
{
    int c = std::fgetc(file);
    for (;;) {
        if (c == '#') {
            while (c != EOF && c != '\n' && c != '\r')
                c = std::fgetc(file);
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            c = std::fgetc(file);
        } else {
            break;
        }
    }
    if (c < '0' || c > '9')
        return false;
    *value = 0;
    for (int digits = 0; c >= '0' && c <= '9'; digits++, c = std::fgetc(file)) {
        if (digits == 12)
            return false;
        *value = *value * 10 + unsigned(c - '0');
    }
    return true;
}

// Width and height from a PNM header ("P1".."P6", then the two numbers).
static bool pnm_size(FILE* file, unsigned long long* w, unsigned long long* h)
{
    return std::fgetc(file) == 'P' && std::fgetc(file) != EOF && pnm_number(file, w) &&
           pnm_number(file, h);
}

// Within the library's side limits in force and the project's bound on the
// pixels a decode may hold (area: what the decode will really produce).
static bool within_decode_limits(unsigned long long w, unsigned long long h, unsigned long long area)
{
    return w <= GetMagickResourceLimit(WidthResource) && h <= GetMagickResourceLimit(HeightResource) &&
           area <= max_decode_pixels;
}

static Outcome over_decode_limit(Failure* failure, unsigned long long w, unsigned long long h)
{
    std::snprintf(failure->reason, sizeof failure->reason,
                  "%llu x %llu pixels is over the decode limit", w, h);
    return Outcome::Bad;
}

// The decoder for a file, from its first bytes, as the library's affirmed
// format prefix with the first frame selected ("PNG:"); null when it is
// none of the accepted formats.
static const char* picture_format(const unsigned char* head, size_t n)
{
    if (n >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0)
        return "PNG:[0]";
    if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
        return "JPEG:[0]";
    if (n >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0))
        return "GIF:[0]";
    if (n >= 2 && head[0] == 'B' && head[1] == 'M')
        return "BMP:[0]";
    if (n >= 4 && (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0))
        return "TIFF:[0]";
    if (n >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0)
        return "WEBP:[0]";
    if (n >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' &&
        (head[2] == ' ' || head[2] == '\t' || head[2] == '\n' || head[2] == '\r'))
        return "PNM:[0]";
    return nullptr;
}

// Scales the decoded picture to w x h and exports it into next.
static Outcome export_picture(TextureProducer* producer, MagickWand* wand, Failure* failure,
                              unsigned int w, unsigned int h)
{
    const size_t w1 = MagickGetImageWidth(wand), h1 = MagickGetImageHeight(wand);
    const bool opaque = !MagickGetImageAlphaChannel(wand);
    const bool scaled = (w == w1 && h == h1) || MagickScaleImage(wand, w, h);
    if (producer->stop_requested)  // the scale was abandoned for it
        return Outcome::Cancelled;
    if (!scaled)
        return fail_with_wand(failure, wand, "unable to scale image", w1, h1);
    if (MagickGetImageWidth(wand) != w || MagickGetImageHeight(wand) != h)
        return fail(failure, Outcome::Bad, "unable to scale image");
    // Without an alpha channel the library leaves opacity undefined after a
    // scale, and the "A" of the export would carry whatever memory held.
    if (opaque)
        MagickSetImageAlphaChannel(wand, SetAlphaChannel);
    producer->prepare_next_slot(w, h);
    ExceptionInfo* exception = AcquireExceptionInfo();
    bool ok = ExportImagePixels(GetImageFromMagickWand(wand), 0, 0, w, h, "RGBA", CharPixel,
                                producer->next.pixels, exception);
    if (!ok)
        fail(failure, Outcome::Bad, exception->reason ? exception->reason : "unable to export pixels");
    DestroyExceptionInfo(exception);  // a record from GetExceptionInfo would leak its parts
    return ok ? Outcome::Shown : Outcome::Bad;
}

// Header, limits, decode (reduced for a large JPEG), scale and export of
// the open file.
static Outcome decode_picture(TextureProducer* producer, MagickWand* wand, FILE* file,
                              Failure* failure)
{
    unsigned char head[24];
    const size_t n = std::fread(head, 1, sizeof head, file);
    const char* format = picture_format(head, n);
    if (!format)
        return fail(failure, Outcome::Bad, unsupported_format_text);
    // The PNG decoder refuses a size over the limits with a text that does
    // not say so; its header gives the size right after the signature.
    if (n >= 24 && std::memcmp(head + 12, "IHDR", 4) == 0) {
        const unsigned long long pw = be32(head + 16), ph = be32(head + 20);
        if (!within_decode_limits(pw, ph, pw * ph))
            return over_decode_limit(failure, pw, ph);
    }

    // The header first: a small file may declare an enormous picture. The
    // library's own header reading of PNM loses memory at every call, and
    // its header is plain text, read here instead.
    unsigned long long w0 = 0, h0 = 0;
    bool progressive = false;
    std::rewind(file);
    if (std::strcmp(format, "PNM:[0]") == 0) {
        if (!pnm_size(file, &w0, &h0))
            return fail(failure, Outcome::Bad, "unable to read image header");
    } else {
        MagickSetFilename(wand, format);
        if (!MagickPingImageFile(wand, file))
            return fail_with_wand(failure, wand, "unable to read image header", 0, 0);
        w0 = MagickGetImageWidth(wand);
        h0 = MagickGetImageHeight(wand);
        progressive = MagickGetImageInterlaceScheme(wand) == JPEGInterlace;
        ClearMagickWand(wand);
    }
    const int cap = producer->max_image_size < int(max_picture_side) ? producer->max_image_size
                                                                      : int(max_picture_side);
    const unsigned int w = loaded_dimension(producer->load_width, unsigned(w0), cap);
    const unsigned int h = loaded_dimension(producer->load_height, unsigned(h0), cap);
    const bool jpeg = std::strcmp(format, "JPEG:[0]") == 0;
    const unsigned int eighths = jpeg ? jpeg_scale_eighths(unsigned(w0), unsigned(h0), w, h) : 8;
    const unsigned long long decoded_w = jpeg_scaled(unsigned(w0), eighths);
    const unsigned long long decoded_h = jpeg_scaled(unsigned(h0), eighths);
    const unsigned long long read_area = progressive ? w0 * h0 : decoded_w * decoded_h;
    if (!within_decode_limits(w0, h0, read_area))
        return over_decode_limit(failure, w0, h0);

    std::rewind(file);
    if (eighths < 8) {
        // The library asks the decoder for 8 / eighths times less; the hint
        // is the size that gives exactly that divisor.
        char hint[64];
        const unsigned int divisor = eighths == 3 ? 3 : 8 / eighths;
        std::snprintf(hint, sizeof hint, "%llux%llu", w0 / divisor, h0 / divisor);
        MagickSetOption(wand, "jpeg:size", hint);
    }
    MagickSetProgressMonitor(wand, keep_decoding, producer);
    MagickSetFilename(wand, format);
    const bool read = MagickReadImageFile(wand, file);
    if (producer->stop_requested)
        return Outcome::Cancelled;
    if (!read)
        return fail_with_wand(failure, wand, "unable to read image", w0, h0);
    // Some corrupt files decode without an error to a picture of no pixels,
    // which the size rule would turn into an empty texture.
    if (MagickGetImageWidth(wand) == 0 || MagickGetImageHeight(wand) == 0)
        return fail(failure, Outcome::Bad, "image has no pixels");
    return export_picture(producer, wand, failure, w, h);
}

// Opens path, decodes it into next. Regular files only: a file replaced by
// something else after the caller's stat is skipped silently.
static Outcome read_picture(TextureProducer* producer, const char* path, Failure* failure)
{
    // Non-blocking, so that a FIFO swapped in after the stat cannot hang us.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail(failure, Outcome::Unopenable, std::strerror(errno));
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return Outcome::Skipped;
    }
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        close(fd);
        return fail(failure, Outcome::Unopenable, std::strerror(errno));
    }
    open_file = file;
    MagickWand* wand = NewMagickWand();
    Outcome outcome = decode_picture(producer, wand, file, failure);
    DestroyMagickWand(wand);
    open_file = nullptr;
    std::fclose(file);
    return outcome;
}

// Everything the loader asks of the library for one file. A fatal library
// error (its allocations failing, say) longjmps back here: only plain
// locals lie between, the wand of that moment is left to the failed
// library, and the library is not used again.
static Outcome take_picture(TextureProducer* producer, const char* path, Failure* failure)
{
    std::jmp_buf escape;
    if (setjmp(escape) != 0) {
        library_escape = nullptr;
        library_failed = true;
        if (open_file)
            std::fclose(open_file);
        open_file = nullptr;
        return fail(failure, Outcome::LibraryFailed, fatal_text);
    }
    if (library_failed)
        return fail(failure, Outcome::LibraryFailed, "the image library failed before");
    library_escape = &escape;
    *error_text = '\0';
    if (!library_ready)
        set_up_library();
    Outcome outcome = read_picture(producer, path, failure);
    library_escape = nullptr;
    return outcome;
}

// ---- reporting and the memory of bad files ----

// "`'" is where the library would quote the name it was given; it was
// given none, so the path goes there.
static std::string library_text(const char* text, const std::string& path)
{
    std::string out = text;
    const std::string quoted = "`" + path + "'";
    for (size_t at = out.find("`'"); at != std::string::npos; at = out.find("`'", at + quoted.size()))
        out.replace(at, 2, quoted);
    return out;
}

static void report_error(const std::string& path, const char* reason)
{
    std::fprintf(stderr, "Error loading %s: %s\n", printable(path).c_str(),
                 printable(library_text(reason, path)).c_str());
}

static FolderWatch& watch_for(const std::string& dir)
{
    if (!watch)
        watch = new FolderWatch;
    if (watch->dir != dir) {
        watch->dir = dir;
        watch->bad.clear();
        watch->pass = 0;
        watch->lost = false;
    }
    return *watch;
}

static bool same_file(const BadFile& bad, const struct stat& st)
{
    return bad.device == st.st_dev && bad.inode == st.st_ino && bad.size == st.st_size &&
           bad.modified.tv_sec == st.st_mtim.tv_sec && bad.modified.tv_nsec == st.st_mtim.tv_nsec;
}

// Records a failure; reports it unless this path was reported before.
static void note_bad(FolderWatch& folder, const std::string& path, const struct stat& st,
                     const Failure& failure, bool stays_bad)
{
    const BadFile record{st.st_dev, st.st_ino, st.st_size, st.st_mtim, stays_bad, folder.pass};
    if (folder.bad.insert_or_assign(path, record).second)
        report_error(path, failure.reason);
}

// Forgets the bad files that the pass just ended did not meet again.
static void forget_vanished(FolderWatch& folder)
{
    for (auto it = folder.bad.begin(); it != folder.bad.end();)
        it = it->second.pass == folder.pass ? std::next(it) : folder.bad.erase(it);
}

// stat failures that mean the directory itself cannot be examined (rather
// than an entry that vanished or a link that leads nowhere).
static bool access_error(int error)
{
    return error != ENOENT && error != ENOTDIR && error != ELOOP && error != ENAMETOOLONG;
}

void load_next_image(TextureProducer* producer)
{
    FolderWatch& folder = watch_for(producer->image_dir);
    const std::string& dir = producer->image_dir;
    bool opened = false;  // this call has opened the listing once already
    int unreadable = 0;   // errno of the last failure to read the directory
    Failure failure;
    for (;;) {
        if (producer->stop_requested)
            return;
        if (!producer->dir_stream) {
            if (opened)
                break;
            opened = true;
            folder.pass++;
            producer->dir_stream = opendir(dir.c_str());
            if (!producer->dir_stream) {
                unreadable = errno;
                break;
            }
        }
        errno = 0;
        dirent* entry = readdir(producer->dir_stream);
        if (!entry) {
            if (errno != 0)
                unreadable = errno;
            closedir(producer->dir_stream);
            producer->dir_stream = nullptr;
            forget_vanished(folder);
            continue;
        }
        std::string path = dir + "/" + entry->d_name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) {
            if (access_error(errno))
                unreadable = errno;
            continue;
        }
        if (!S_ISREG(st.st_mode))
            continue;
        auto known = folder.bad.find(path);
        if (known != folder.bad.end()) {
            known->second.pass = folder.pass;
            if (known->second.unchanged_stays_bad && same_file(known->second, st))
                continue;
        }
        switch (take_picture(producer, path.c_str(), &failure)) {
        case Outcome::Shown:
            folder.bad.erase(path);
            if (folder.lost)
                std::fprintf(stderr, "--images: %s can be read again\n", printable(dir).c_str());
            folder.lost = false;
            producer->next_ready = true;
            return;
        case Outcome::Skipped:
            continue;
        case Outcome::Bad:
            note_bad(folder, path, st, failure, true);
            continue;
        case Outcome::Unopenable:
            note_bad(folder, path, st, failure, false);
            continue;
        case Outcome::Cancelled:
            return;
        case Outcome::LibraryFailed:
            report_error(path, failure.reason);
            std::fprintf(stderr,
                         "--images: the image library has failed; generated textures are shown "
                         "instead\n");
            producer->image_dir.clear();
            return;
        }
    }
    if (unreadable != 0) {
        // Perhaps for a while only (a network or removable disk): show a
        // generated texture now and try the directory again next time.
        if (!folder.lost)
            std::fprintf(stderr, "--images: %s can't be read (%s); generated textures are shown "
                                 "until it can\n",
                         printable(dir).c_str(), std::strerror(unreadable));
        folder.lost = true;
        generate_texture(producer);
        return;
    }
    // A whole pass without a picture: generated textures from now on.
    std::fprintf(stderr, "--images: no picture in %s can be loaded; generated textures are shown "
                         "instead\n",
                 printable(dir).c_str());
    producer->image_dir.clear();
}
