// The saver's side of the picture decoder (effects/texwarp/decoder/): starts
// a fresh decoder for each picture, hands it the open file and the size it
// wants, watches it (wall clock, a stop, its end) and takes its pixels into
// the producer's next slot once every size and length has been checked.
// Producer thread only.
#pragma once

#include <cstddef>

#include "effects/texwarp/producer.h"

enum class DecodeOutcome {
    shown,        // next holds the picture, width and height set
    refused,      // the library cannot read it (or it is over a limit): reason says why
    failed,       // the decoder crashed, hung, broke a rule or wrote garbage: reason says what
    unavailable,  // no decoder could be started (not the picture's fault): reason says why
    cancelled,    // stop_requested came first; the decoder is ended
};

// Decodes the picture open at fd (closed here), of format (one of
// picture_format_names), by the producer's size rules and cap, into next.
// The decoder is always ended and reaped before this returns. reason gets a
// text of at most reason_size bytes for refused, failed and unavailable.
DecodeOutcome decode_in_decoder(TextureProducer* producer, int fd, const char* format, char* reason,
                                size_t reason_size);

// The decoder program to start; without a call, texwarp-decoder in the
// directory of the running program. For tests.
void set_decoder_program(const char* path);
