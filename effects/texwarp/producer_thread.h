// The texture producer thread: makes the next image (a picture from the image
// directory or a procedural texture) one step ahead of need and hands it to the
// drawing thread without ever making it wait. All three calls are made on the
// drawing (main) thread and act on texture_producer (producer.h).
#pragma once

// Seeds the producer's random state with the time, creates the mutex, the
// condition variable and the thread; the first production begins at once.
// Set the record's size fields and image directory before. If any of the
// three cannot be created, prints "<program_name>: can't create the texture
// producer thread." (or "... mutex.", "... condition variable.") to standard
// error and exits with status 1.
void producer_start(const char* program_name);

// Never blocks. True only when it rotated the slots: current is then the new
// image and previous the one before it (empty after the first rotation).
// False while the thread is producing or when nothing is ready.
bool producer_try_swap();

// Ends and joins the thread; blocks until the production in progress, if
// any, is finished. Once, after producer_start.
void producer_stop();
