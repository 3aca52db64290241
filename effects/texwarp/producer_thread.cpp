// The producer thread and its hand-off. The thread holds the mutex for its
// whole life except while it waits for a rotation, so whenever the drawing
// thread gets the mutex (trylock only, never waiting) the next slot is not
// being written. Start at producer_thread_main.

#include "effects/texwarp/producer_thread.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "effects/texwarp/generator.h"
#include "effects/texwarp/loader.h"
#include "effects/texwarp/producer.h"

static void start_failed(const char* program_name, const char* what)
{
    std::fprintf(stderr, "%s: can't create the texture producer %s.\n", program_name, what);
    std::exit(1);
}

// One production per rotation, always one image ahead of the drawing thread.
static void* producer_thread_main(void* arg)
{
    TextureProducer* producer = static_cast<TextureProducer*>(arg);
    pthread_mutex_lock(&producer->mutex);
    for (;;) {
        if (!producer->image_dir.empty())
            load_next_image(producer);
        if (producer->image_dir.empty())  // from the start, or the loader gave up
            generate_texture(producer);
        while (producer->next_ready && !producer->stop_requested)
            pthread_cond_wait(&producer->cond, &producer->mutex);
        if (producer->stop_requested)
            break;
    }
    pthread_mutex_unlock(&producer->mutex);
    return nullptr;
}

void producer_start(const char* program_name)
{
    TextureProducer* producer = &texture_producer;
    initstate_r(unsigned(std::time(nullptr)), producer->rng_array, sizeof producer->rng_array,
                &producer->rng_state);
    if (pthread_mutex_init(&producer->mutex, nullptr) != 0)
        start_failed(program_name, "mutex");
    if (pthread_cond_init(&producer->cond, nullptr) != 0) {
        pthread_mutex_destroy(&producer->mutex);
        start_failed(program_name, "condition variable");
    }
    producer->sync_created = true;
    if (pthread_create(&producer->thread, nullptr, producer_thread_main, producer) != 0)
        start_failed(program_name, "thread");
    producer->thread_started = true;
}

bool producer_try_swap()
{
    TextureProducer* producer = &texture_producer;
    if (pthread_mutex_trylock(&producer->mutex) != 0)
        return false;
    bool rotated = producer->next_ready;
    if (rotated) {
        ImageSlot recycled = producer->previous;
        producer->previous = producer->current;
        producer->current = producer->next;
        producer->next = recycled;
        producer->next_ready = false;
        pthread_cond_signal(&producer->cond);
    }
    pthread_mutex_unlock(&producer->mutex);
    return rotated;
}

void producer_stop()
{
    TextureProducer* producer = &texture_producer;
    producer->stop_requested = true;  // the loader abandons a decode in progress for it
    pthread_mutex_lock(&producer->mutex);
    pthread_cond_signal(&producer->cond);
    pthread_mutex_unlock(&producer->mutex);
    pthread_join(producer->thread, nullptr);
    producer->thread_started = false;
}
