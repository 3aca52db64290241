// The decoder's work on one picture with the image library: its header read
// for the size, the decode limits, the decode itself (reduced for a large
// JPEG), the scale by the size rule and the export as RGBA bytes. The
// decoder program calls it once its confinement is in force (decoder.h); the
// image fuzz target calls it directly.
#pragma once

#include "effects/texwarp/decoder/protocol.h"

struct DecodeRequest {
    const char* format;  // one of picture_format_names
    int load_width;      // size rule, width: -2 next power of two, -1 own width, else exactly this
    int load_height;     // the same for the height
    int max_side;        // cap on each side, 1 .. max_picture_side
};

// What decode_picture produced: head filled for either kind; pixels (owned,
// from malloc) hold width x height RGBA pixels for a picture, else null;
// reason holds head.reason_bytes of text for a refusal (no terminator sent).
struct DecodedPicture {
    ResultHead head;
    unsigned char* pixels;
    char reason[max_reason_bytes + 1];
};

// Sets the image library up for pictures of format: its handlers quiet, a
// policy that allows only the picture decoders and no external programs,
// the resource limits, and the format's decoder loaded, so that decoding
// opens no file. False when the library or that decoder would not start.
bool start_image_library(const char* format);

// Decodes the picture read from fd (at offset 0; it is closed) into out.
// The library must have been started for request.format.
void decode_picture(int fd, const DecodeRequest& request, DecodedPicture* out);

// Releases out's pixels.
void release_decoded(DecodedPicture* out);
