// The texture producer thread: makes the next image (a picture from the image
// directory or a procedural texture) one step ahead of need and hands it to the
// drawing thread without ever making it wait. The thread's whole life is here:
// producer_start, producer_stop, and its end when the process exits. The three
// calls are made on the drawing (main) thread and act on texture_producer
// (producer.h).
#pragma once

// Seeds the producer's random state from the time and the process id (mixed
// as the host's seed is, host/seed.h), creates the mutex, the condition
// variable and the thread; the first production begins at once. Set the record's size fields and image directory before. If
// any of the three cannot be created, prints "<program_name>: can't create
// the texture producer thread." (or "... mutex.", "... condition variable.")
// to standard error and exits with status 1. From then on an exit() on any
// other thread ends and joins the producer thread first, before
// texture_producer is destroyed; an exit() on the producer thread ends the
// process at once (_exit with the same status).
void producer_start(const char* program_name);

// Never blocks. True only when it rotated the slots: current is then the new
// image and previous the one before it (empty after the first rotation).
// False while the thread is producing or when nothing is ready.
bool producer_try_swap();

// Ends and joins the thread. A production in progress is abandoned: a
// procedural texture at its next row, a picture being loaded by ending its
// decoder (load_next_image, loader.h). Once, after producer_start.
void producer_stop();
