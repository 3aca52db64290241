// What texwarp and its picture decoder (texwarp-decoder, a process of its own
// that runs the image library, see decoder.h) agree on: how the decoder is
// started, what it writes back, and the bounds both sides hold. The saver
// trusts nothing the decoder writes: every size and length is checked.
#pragma once

#include <cstddef>
#include <cstdint>

// The program's name, installed beside texwarp.
constexpr char decoder_program_name[] = "texwarp-decoder";

// Descriptors the decoder is started with; 0, 1 and 2 are /dev/null and no
// other descriptor is open.
constexpr int decoder_picture_fd = 3;  // the picture file, read-only, at offset 0
constexpr int decoder_result_fd = 4;   // write end of the result pipe

// argv: program, format (picture_format_names), load width rule, load height
// rule, cap on each side, the saver's process id.
constexpr int decoder_argument_count = 6;

// The formats the decoder is asked for, as the saver recognised them from
// the file's first bytes; the library decodes nothing else.
constexpr const char* picture_format_names[] = {"PNG", "JPEG", "GIF", "BMP", "TIFF", "WEBP", "PNM"};

// Memory bounds. texwarp stays within 512 MiB resident over any folder:
// about 128 MiB for the saver itself (GL driver, window buffers, three
// pictures of at most max_picture_side squared and their textures) and the
// decoder's address space, decoder_address_space_bytes, in which the image
// library's decode stays within library_memory_bytes. The library holds its
// pixels in memory only (never on disk); a picture it cannot have within
// these bounds is skipped.
constexpr unsigned int max_picture_side = 2048;  // pixels; a loaded picture is at most this on a side
constexpr size_t library_memory_bytes = 192u << 20;  // the image library's heap for one decode
constexpr unsigned long long decoder_address_space_bytes = 512ull << 20;  // RLIMIT_AS
// Pictures are refused from their header, before any decode, when they
// are larger than this on a side, or when the pixels to decode are more
// than max_decode_pixels. A JPEG larger than needed is decoded by the
// decoder itself at 1/2, 3/8, 1/4 or 1/8 of its size; the limit is on that
// decoded size, except for progressive JPEGs, whose whole size is read.
constexpr unsigned int max_decode_side = 16000;              // pixels, either direction
constexpr unsigned long long max_decode_pixels = 12ull << 20;  // width x height decoded (12 Mi)
// Time one picture may take, from the decoder's start to its end: wall
// clock (the saver ends it then) and processor time (RLIMIT_CPU).
constexpr int decode_wall_seconds = 10;
constexpr int decode_cpu_seconds = 10;

// The decoder's exit status when it could not get ready (the library would
// not start, or the confinement could not be set up): before it has read a
// byte of the picture, so the picture is not to blame.
constexpr int decoder_unready_status = 70;

// The decoder writes one ResultHead, then reason_bytes of text (refused) or
// width x height x 4 bytes of RGBA, rows from the top (picture), and ends.
constexpr uint32_t result_magic = 0x7a716472;  // "zqdr"
constexpr uint32_t max_reason_bytes = 1024;
enum class ResultKind : uint32_t {
    picture = 1,  // pixels follow
    refused = 2,  // the library cannot read it, or it is over a limit; reason follows
};
struct ResultHead {
    uint32_t magic;            // result_magic
    uint32_t kind;             // ResultKind
    uint32_t declared_width;   // picture: the picture's own size from its header
    uint32_t declared_height;
    uint32_t width;            // picture: the size of the pixels that follow
    uint32_t height;
    uint32_t reason_bytes;     // refused: length of the text that follows
};
