// load_next_image: walks the image directory one entry per call, carrying
// the open listing over from call to call and starting again at its end.
// The files are outside input, so a file is opened by us (its name is never
// seen by the image library), its format is taken from its first bytes and
// must be one of a few plain raster formats, and a PNG's header is read for
// its size before anything is decoded. The decoding itself happens in a
// confined process of its own (decoder_process.h): whatever that process
// does, the picture is skipped with one line and the saver draws on. Start
// reading at load_next_image at the bottom.

#include "effects/texwarp/loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <unordered_map>

#include "effects/texwarp/decoder_process.h"
#include "effects/texwarp/generator.h"
#include "effects/texwarp/printable.h"
#include "effects/texwarp/steady_seconds.h"

static const char unsupported_format_text[] =
    "not a PNG, JPEG, GIF, BMP, TIFF, WebP or PNM picture";

// Decoders that fail this many times in a row (crash, hang, break a rule)
// are started again only once a minute; generated textures meanwhile.
constexpr int decoder_failures_before_pause = 5;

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

// What the loader knows about the directory it walks, and about its decoders.
struct FolderWatch {
    std::string dir;                                // the directory below
    std::unordered_map<std::string, BadFile> bad;   // full path -> record
    unsigned int pass = 0;                          // listings opened so far
    bool lost = false;                              // its loss is reported, its return not yet
    int failures_in_a_row = 0;                      // decoders failed since the last good one
    double paused_until = 0;                        // steady-clock s; no decoder before then
    bool pause_told = false;                        // the pause is reported, a success not yet
};

enum class Outcome {
    Shown,        // next holds the picture
    Skipped,      // no regular file any more: silently
    Bad,          // cannot be had; reason says why
    Unopenable,   // open failed (may pass); reason says why
    Failed,       // the decoder failed on it; reason says how
    Unavailable,  // no decoder could be started; reason says why
    Cancelled,    // stop_requested came during the decode
};

struct Failure {
    char reason[max_reason_bytes + 1];
};

// ---- module state (producer thread) ----
static double decoder_pause_seconds = 60;  // the pause; tests shorten it
// Never destroyed: at an exit the producer thread may still be inside a load.
static FolderWatch* watch = nullptr;

static Outcome fail(Failure* failure, Outcome outcome, const char* text)
{
    std::snprintf(failure->reason, sizeof failure->reason, "%s", text);
    return outcome;
}

static unsigned long long be32(const unsigned char* p)
{
    return (static_cast<unsigned long long>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

const char* picture_format(const unsigned char* head, size_t n)
{
    if (n >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0)
        return "PNG";
    if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
        return "JPEG";
    if (n >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0))
        return "GIF";
    if (n >= 2 && head[0] == 'B' && head[1] == 'M')
        return "BMP";
    if (n >= 4 && (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0))
        return "TIFF";
    if (n >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0)
        return "WEBP";
    if (n >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' &&
        (head[2] == ' ' || head[2] == '\t' || head[2] == '\n' || head[2] == '\r'))
        return "PNM";
    return nullptr;
}

// Opens path and has it decoded into next. Regular files only: a file
// replaced by something else after the caller's stat is skipped silently.
static Outcome read_picture(TextureProducer* producer, const char* path, Failure* failure)
{
    // Non-blocking, so that a FIFO swapped in after the stat cannot hang us.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail(failure, Outcome::Unopenable, std::strerror(errno));
    struct stat st;
    unsigned char head[24];
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return Outcome::Skipped;
    }
    const ssize_t n = pread(fd, head, sizeof head, 0);
    const char* format = picture_format(head, n > 0 ? size_t(n) : 0);
    if (!format) {
        close(fd);
        return fail(failure, Outcome::Bad, unsupported_format_text);
    }
    // The PNG decoder refuses a size over the limits with a text that does
    // not say so; its header gives the size right after the signature.
    if (n >= 24 && std::memcmp(head + 12, "IHDR", 4) == 0) {
        const unsigned long long w = be32(head + 16), h = be32(head + 20);
        if (!within_decode_limit(w, h, w * h)) {
            close(fd);
            over_decode_limit_reason(failure->reason, sizeof failure->reason, w, h);
            return Outcome::Bad;
        }
    }
    switch (decode_in_decoder(producer, fd, format, failure->reason, sizeof failure->reason)) {
    case DecodeOutcome::shown:
        return Outcome::Shown;
    case DecodeOutcome::refused:
        return Outcome::Bad;
    case DecodeOutcome::failed:
        return Outcome::Failed;
    case DecodeOutcome::unavailable:
        return Outcome::Unavailable;
    case DecodeOutcome::cancelled:
        break;
    }
    return Outcome::Cancelled;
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
        watch->failures_in_a_row = 0;
        watch->paused_until = 0;
        watch->pause_told = false;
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

void set_decoder_pause_seconds(double seconds)
{
    decoder_pause_seconds = seconds;
}

// No decoder is started for a minute. A pause is told once, until a
// picture comes again.
static void pause_decoding(FolderWatch& folder)
{
    folder.paused_until = now_s() + decoder_pause_seconds;
    folder.pause_told = true;
}

void load_next_image(TextureProducer* producer)
{
    FolderWatch& folder = watch_for(producer->image_dir);
    if (now_s() < folder.paused_until) {
        generate_texture(producer);
        return;
    }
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
        switch (read_picture(producer, path.c_str(), &failure)) {
        case Outcome::Shown:
            folder.bad.erase(path);
            folder.failures_in_a_row = 0;
            folder.pause_told = false;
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
        case Outcome::Failed:
            note_bad(folder, path, st, failure, true);
            if (++folder.failures_in_a_row < decoder_failures_before_pause)
                continue;
            if (!folder.pause_told)
                std::fprintf(stderr, "--images: the picture decoder failed %d times in a row; "
                                     "generated textures are shown meanwhile, and it is tried "
                                     "again in a minute\n",
                             folder.failures_in_a_row);
            pause_decoding(folder);
            generate_texture(producer);
            return;
        case Outcome::Unavailable:
            // Not the picture's fault: it stays to be tried again.
            if (!folder.pause_told)
                std::fprintf(stderr, "--images: the picture decoder can't be started (%s); generated "
                                     "textures are shown meanwhile, and it is tried again in a minute\n",
                             printable(failure.reason).c_str());
            pause_decoding(folder);
            generate_texture(producer);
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
