// decoder_main: the decoder process from its start to its end, in order:
// tie its life to the saver's, drop any descriptor it was not given, limit
// itself, start the image library, confine itself, decode, write, end.

#include "effects/texwarp/decoder/decoder.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <wand/MagickWand.h>

#include "effects/texwarp/decoder/confine.h"
#include "effects/texwarp/decoder/decode.h"

static bool write_all(const void* data, size_t size)
{
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(decoder_result_fd, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= size_t(n);
    }
    return true;
}

static bool send(const DecodedPicture& out)
{
    if (!write_all(&out.head, sizeof out.head))
        return false;
    if (out.head.kind == uint32_t(ResultKind::picture))
        return write_all(out.pixels, size_t(out.head.width) * out.head.height * 4);
    return write_all(out.reason, out.head.reason_bytes);
}

// Ends the decoder with text as the picture's refusal.
[[noreturn]] static void refuse_and_end(const char* text)
{
    static DecodedPicture out;  // not on a stack that may be exhausted
    out.head = ResultHead{result_magic, uint32_t(ResultKind::refused), 0, 0, 0, 0, 0};
    std::snprintf(out.reason, sizeof out.reason, "%s", text);
    out.head.reason_bytes = uint32_t(std::strlen(out.reason));
    send(out);
    _exit(1);
}

// The library's fatal errors (its own allocations failing, say) would print
// and exit; here they are the picture's refusal.
static void on_fatal_error(ExceptionType, const char* reason, const char* description)
{
    char text[max_reason_bytes];
    std::snprintf(text, sizeof text, "%s%s%s%s", reason ? reason : "fatal error",
                  description ? " (" : "", description ? description : "", description ? ")" : "");
    refuse_and_end(text);
}

static void on_no_memory()
{
    refuse_and_end("the decoder ran out of memory");
}

static bool parse_int(const char* text, long low, long high, int* value)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high)
        return false;
    *value = int(v);
    return true;
}

static const char* known_format(const char* text)
{
    for (const char* name : picture_format_names)
        if (std::strcmp(text, name) == 0)
            return name;
    return nullptr;
}

int decoder_main(int argc, char** argv, ConfinedHook hook)
{
    DecodeRequest request{};
    int parent = 0;
    if (argc != decoder_argument_count || !(request.format = known_format(argv[1])) ||
        !parse_int(argv[2], -2, max_picture_side, &request.load_width) ||
        !parse_int(argv[3], -2, max_picture_side, &request.load_height) ||
        !parse_int(argv[4], 1, max_picture_side, &request.max_side) ||
        !parse_int(argv[5], 1, 0x7fffffff, &parent))
        return 2;
    // Ended with the saver however the saver ends; a saver gone before the
    // signal was set up is seen in the parent check right after.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
        return decoder_unready_status;
    close_range(decoder_result_fd + 1, ~0u, 0);  // the saver hands over no more
    if (!limit_decoder_resources())
        return decoder_unready_status;
    if (!start_image_library(request.format))
        return decoder_unready_status;
    SetFatalErrorHandler(on_fatal_error);
    std::set_new_handler(on_no_memory);
    if (!confine_decoder())
        return decoder_unready_status;

    if (hook)
        hook(decoder_picture_fd);
    DecodedPicture out;
    decode_picture(decoder_picture_fd, request, &out);
    // No exit handlers: nothing more is to be written, and they would try.
    _exit(send(out) ? 0 : 1);
}
