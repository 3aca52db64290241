// The producer thread, its hand-off and its life. The thread holds the mutex
// for its whole life except while it waits for a rotation, so whenever the
// drawing thread gets the mutex (trylock only, never waiting) the next slot is
// not being written. Start at producer_thread_main.

#include "effects/texwarp/producer_thread.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "effects/texwarp/generator.h"
#include "effects/texwarp/loader.h"
#include "effects/texwarp/producer.h"
#include "host/seed.h"

// ---- module state ----
static thread_local bool on_producer_thread = false;  // this thread is the producer thread

static void start_failed(const char* program_name, const char* what)
{
    std::fprintf(stderr, "%s: can't create the texture producer %s.\n", program_name, what);
    std::exit(1);
}

// One production per rotation, always one image ahead of the drawing thread,
// until a stop is asked for.
static void* producer_thread_main(void* arg)
{
    TextureProducer* producer = static_cast<TextureProducer*>(arg);
    on_producer_thread = true;
    pthread_mutex_lock(&producer->mutex);
    while (!producer->stop_requested) {
        if (!producer->image_dir.empty())
            load_next_image(producer);
        // From the start, or the loader gave up.
        if (producer->image_dir.empty() && !producer->stop_requested)
            generate_texture(producer);
        while (producer->next_ready && !producer->stop_requested)
            pthread_cond_wait(&producer->cond, &producer->mutex);
    }
    pthread_mutex_unlock(&producer->mutex);
    return nullptr;
}

// Called by exit(), whichever thread runs it. On the drawing thread (a lost
// X connection, a vanished window): the thread is ended here, before the
// record and the memory it writes are destroyed. On the producer thread
// itself (a library that ends the process, say), its mutex held: it can
// neither take that mutex nor join itself, and the drawing thread is still
// drawing; the process ends at once with the status given, before the rest
// of the teardown (the record, the libraries) would run under the drawing
// thread's feet.
static void end_thread_at_exit(int status, void*)
{
    if (on_producer_thread)
        _exit(status);
    if (texture_producer.thread_started)
        producer_stop();
}

void producer_start(const char* program_name)
{
    TextureProducer* producer = &texture_producer;
    initstate_r(random_seed(std::time(nullptr), getpid()), producer->rng_array,
                sizeof producer->rng_array, &producer->rng_state);
    if (pthread_mutex_init(&producer->mutex, nullptr) != 0)
        start_failed(program_name, "mutex");
    if (pthread_cond_init(&producer->cond, nullptr) != 0) {
        pthread_mutex_destroy(&producer->mutex);
        start_failed(program_name, "condition variable");
    }
    producer->sync_created = true;
    // Registered after texture_producer was constructed (before main), so the
    // runtime calls it before it destroys the record, whatever the link order.
    static bool exit_handler_registered = false;  // main thread only
    if (!exit_handler_registered && on_exit(end_thread_at_exit, nullptr) == 0)
        exit_handler_registered = true;
    // Set before the thread exists, so that the thread itself sees it too.
    producer->thread_started = true;
    if (pthread_create(&producer->thread, nullptr, producer_thread_main, producer) != 0) {
        producer->thread_started = false;
        start_failed(program_name, "thread");
    }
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
    // Set before the lock is taken, so that a production in progress sees it
    // between two rows and lets the lock go; the signal under the lock wakes
    // a thread that is waiting for a rotation.
    producer->stop_requested = true;
    pthread_mutex_lock(&producer->mutex);
    pthread_cond_signal(&producer->cond);
    pthread_mutex_unlock(&producer->mutex);
    pthread_join(producer->thread, nullptr);
    producer->thread_started = false;
}
