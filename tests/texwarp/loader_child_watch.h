// How often this test program tried to start another process (every try is
// refused; see loader_child_watch.cpp).
#pragma once

int child_process_attempts();
