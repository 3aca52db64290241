// The image loader: takes the next picture from the producer's image
// directory, in listing order, scales it by the producer's size rule and
// exports it as RGBA bytes into the next slot. Runs on the producer thread;
// only that thread uses the image library.
#pragma once

#include <cstddef>

#include "effects/texwarp/producer.h"

// Memory bounds. texwarp stays within 512 MiB resident over any folder:
// about 128 MiB for the program itself (GL driver, window buffers), three
// pictures of at most max_picture_side squared and their three textures
// (6 x 16 MiB), the image library's decode within library_memory_bytes, and
// the decoders' own buffers. The library holds its pixels in memory only
// (never on disk); a picture it cannot have within these bounds is skipped.
constexpr unsigned int max_picture_side = 2048;  // pixels; a loaded picture is at most this on a side
constexpr size_t library_memory_bytes = 192u << 20;  // the image library's heap for one decode
// Pictures are refused from their header, before any decode, when they
// are larger than this on a side, or when the pixels to decode are more
// than max_decode_pixels. A JPEG larger than needed is decoded by the
// decoder itself at 1/2, 3/8, 1/4 or 1/8 of its size; the limit is on that
// decoded size, except for progressive JPEGs, whose whole size is read.
constexpr unsigned int max_decode_side = 16000;              // pixels, either direction
constexpr unsigned long long max_decode_pixels = 12ull << 20;  // width x height decoded (12 Mi)

// Fills next from the next readable file of image_dir and sets next_ready.
// After a whole pass without one it prints one line saying that generated
// textures are shown instead, clears image_dir and leaves next_ready false.
// When the directory cannot be read (gone, no permission, a lost network
// or removable disk) it fills next with a generated texture instead and
// keeps image_dir, so the directory is tried again at the next production;
// the loss and the return are each reported once. A file that cannot be
// read prints "Error loading <path>: <reason>" on standard error once per
// run and is skipped; names and the library's texts are printed through
// printable(). Returns early, with nothing in next, once stop_requested is
// set; a decode in progress is abandoned for it.
// Called with the producer's mutex held and image_dir not empty.
void load_next_image(TextureProducer* producer);

// The size rule for one direction: rule -2 gives the smallest power of two
// not below size (a power of two stays), -1 the size itself, any other value
// that value; the result is capped at max_dimension, the power-of-two rule at
// the largest power of two within it.
unsigned int loaded_dimension(int rule, unsigned int size, int max_dimension);

// The JPEG scale M/8 (M = 1, 2, 3, 4 or 8) that the decoder is asked for to
// give at least w x h from a picture of w0 x h0: the smallest that does.
unsigned int jpeg_scale_eighths(unsigned int w0, unsigned int h0, unsigned int w, unsigned int h);
