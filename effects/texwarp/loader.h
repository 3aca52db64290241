// The image loader: takes the next picture from the producer's image
// directory, in listing order, scales it by the producer's size rule and
// exports it as RGBA bytes into the next slot. Runs on the producer thread;
// only that thread uses the image library.
#pragma once

#include "effects/texwarp/producer.h"

// Pictures larger than this are refused before they are decoded.
constexpr unsigned int max_decode_side = 16384;            // pixels, either direction
constexpr unsigned long long max_decode_pixels = 1ull << 26;  // width x height (64 Mi)

// Fills next from the next readable file of image_dir and sets next_ready.
// After a whole pass without one (or when the directory cannot be opened)
// it clears image_dir and leaves next_ready false. Files that cannot be read
// print "Error loading <path>: <reason>" on standard error and are skipped.
// Called with the producer's mutex held and image_dir not empty.
void load_next_image(TextureProducer* producer);

// The size rule for one direction: rule -2 gives the smallest power of two
// not below size (a power of two stays), -1 the size itself, any other value
// that value; the result is capped at max_dimension, the power-of-two rule at
// the largest power of two within it.
unsigned int loaded_dimension(int rule, unsigned int size, int max_dimension);
