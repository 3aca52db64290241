// The image loader: takes the next picture from the producer's image
// directory, in listing order, scales it by the producer's size rule and
// has it decoded into the next slot as RGBA bytes by a confined decoder
// process (decoder_process.h); the saver itself never runs the image library.
// Runs on the producer thread. The bounds it keeps are in decoder/protocol.h.
#pragma once

#include <cstddef>

#include "effects/texwarp/decoder/protocol.h"
#include "effects/texwarp/decoder/size_rule.h"
#include "effects/texwarp/producer.h"

// Fills next from the next readable file of image_dir and sets next_ready.
// After a whole pass without one it prints one line saying that generated
// textures are shown instead, clears image_dir and leaves next_ready false.
// When the directory cannot be read (gone, no permission, a lost network
// or removable disk) it fills next with a generated texture instead and
// keeps image_dir, so the directory is tried again at the next production;
// the loss and the return are each reported once. A file that cannot be
// read prints "Error loading <path>: <reason>" on standard error once per
// run and is skipped; names and the library's texts are printed through
// printable(); so is a picture on which the decoder failed (crashed, hung,
// broke a rule of its confinement, wrote garbage), with what it did. After
// five such failures in a row, or when no decoder can be started, it fills
// next with a generated texture and starts no decoder for a minute (told
// once). Returns early, with nothing in next, once stop_requested is set; a
// decode in progress is abandoned for it (the decoder is ended).
// Called with the producer's mutex held and image_dir not empty.
void load_next_image(TextureProducer* producer);

// The pause after the decoder's failures, 60 s unless a test sets it.
void set_decoder_pause_seconds(double seconds);

// The format of a file from its first n bytes (at least 12 are looked at
// when there are), as one of picture_format_names; null when it is none of
// the accepted formats.
const char* picture_format(const unsigned char* head, size_t n);
