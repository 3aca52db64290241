// The producer record's life: construction before main, the sizing rule of
// the next slot, the setters called before the thread starts, and the release
// of whatever exists at process exit (the thread may never have started; when
// it has, it was ended before, see producer_thread.cpp).

#include "effects/texwarp/producer.h"

#include <cstring>
#include <new>

TextureProducer texture_producer;

TextureProducer::TextureProducer()
    : load_width(-2), load_height(-2), previous{nullptr, 0, 0}, current{nullptr, 0, 0},
      next{nullptr, 0, 0}, next_ready(false), image_dir(), dir_stream(nullptr), thread(),
      mutex(), cond(), stop_requested(false), gen_width(256), gen_height(256), rng_state(),
      rng_array(), max_image_size(default_max_image_size), sync_created(false),
      thread_started(false), generator_rows()
{
    // initstate_r reads fields of the record before setting them: start from zero.
    std::memset(&rng_state, 0, sizeof rng_state);
}

TextureProducer::~TextureProducer()
{
    if (thread_started)
        return;  // everything goes with the process
    delete[] previous.pixels;
    delete[] current.pixels;
    delete[] next.pixels;
    if (dir_stream)
        closedir(dir_stream);
    if (sync_created) {
        pthread_cond_destroy(&cond);
        pthread_mutex_destroy(&mutex);
    }
}

void TextureProducer::prepare_next_slot(unsigned int w, unsigned int h)
{
    if (!next.pixels || w > next.width || h > next.height) {
        delete[] next.pixels;
        next.pixels = new unsigned char[size_t(w) * h * 4];
    }
    next.width = w;
    next.height = h;
}

void producer_set_image_dir(const char* text)
{
    texture_producer.image_dir = text;
}

void producer_set_max_image_size(int max_dimension)
{
    if (max_dimension < 1)
        return;
    texture_producer.max_image_size =
        max_dimension < max_image_size_ceiling ? max_dimension : max_image_size_ceiling;
}

void reset_texture_producer()
{
    texture_producer.~TextureProducer();
    new (&texture_producer) TextureProducer();
}
