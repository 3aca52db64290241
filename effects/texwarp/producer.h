// The producer record: three image slots whose pixel arrays travel between
// them by rotation, the size rules for loaded and generated images, the image
// directory, the lock, the producer thread's own random numbers and its
// working memory. One record, texture_producer, lives from before main to
// process exit. The thread that fills it, and its whole life (start, stop, the
// end at exit), is in producer_thread.h; start reading at TextureProducer below.
#pragma once

#include <dirent.h>
#include <pthread.h>
#include <stdlib.h>

#include <atomic>
#include <string>

#include "effects/texwarp/generator_rows.h"

// One image in memory. Empty: pixels null, width and height 0.
struct ImageSlot {
    unsigned char* pixels;  // owned; width*height RGBA pixels, rows without gaps; may be larger
    unsigned int width;     // width in pixels of the image last written
    unsigned int height;    // height in pixels of the image last written
};

// Largest image dimension the loader produces unless the drawing side says
// otherwise (a size every GL of the last decades accepts as a texture).
constexpr int default_max_image_size = 2048;
// Upper bound on any setting of it: one 4096 x 4096 RGBA slot is 64 MiB.
constexpr int max_image_size_ceiling = 4096;

struct TextureProducer {
    int load_width;             // loaded width rule: -2 next power of two, -1 own width, else exactly this
    int load_height;            // the same for the height
    ImageSlot previous;         // image shown before current; drawing thread only
    ImageSlot current;          // image on show; drawing thread only
    ImageSlot next;             // image the producer thread fills
    bool next_ready;            // next holds a finished image no rotation has taken; under mutex
    std::string image_dir;      // directory of images; empty means procedural textures
    DIR* dir_stream;            // listing of image_dir kept open between productions, or null
    pthread_t thread;           // the producer thread, valid while thread_started
    pthread_mutex_t mutex;      // guards the rotation, next_ready and stop_requested
    pthread_cond_t cond;        // the producer thread waits on it for the next request
    std::atomic<bool> stop_requested;  // set by producer_stop; read between rows without the lock
    unsigned int gen_width;     // width of procedural textures, pixels
    unsigned int gen_height;    // height of procedural textures, pixels
    random_data rng_state;      // producer thread's private generator (initstate_r/random_r)
    char rng_array[256];        // state array behind rng_state
    int max_image_size;         // cap on each loaded dimension, pixels (power-of-two rule stays below)
    bool sync_created;          // mutex and cond exist
    bool thread_started;        // thread was created and not yet joined
    GeneratorRows generator_rows;  // the generator's working memory; producer thread only

    TextureProducer();
    // Releases what exists. The thread is ended before (producer_thread.h);
    // should it still run, the drawing thread may still read the slots and
    // try the mutex, so nothing is released (the process is ending).
    ~TextureProducer();
    TextureProducer(const TextureProducer&) = delete;
    TextureProducer& operator=(const TextureProducer&) = delete;

    // Makes next hold room for w x h pixels and records that size. The array
    // is reused when the recorded size is large enough in both directions,
    // otherwise it is replaced. Producer thread, before writing pixels.
    void prepare_next_slot(unsigned int w, unsigned int h);
};

extern TextureProducer texture_producer;

// Copies the --images directory into image_dir. Before the thread starts.
void producer_set_image_dir(const char* text);

// Caps every dimension of loaded images at max_dimension (the GL's maximum
// texture size), limited to max_image_size_ceiling; values below 1 are
// ignored. Called by the drawing side before the thread starts; without a
// call the cap is default_max_image_size.
void producer_set_max_image_size(int max_dimension);

// Tests only: puts texture_producer back into its constructed state. The
// thread must not be running.
void reset_texture_producer();
