/* Preloaded into a program under test to stage the faults of a window taken
 * away around a quit signal:
 * - X_FAULT_TERM_AFTER_OPEN set: SIGTERM is raised right after XOpenDisplay
 *   returns, so the quit signal has come before any window is looked at.
 * - X_FAULT_WATCH_GEOMETRY set: an XGetGeometry that failed and still
 *   returns to its caller says so on standard error. The GL driver sizes its
 *   buffers from this call without looking at its status: when the call
 *   returns after a failure (an X error handler that returns) the driver runs
 *   on with sizes the server never sent. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

Display* XOpenDisplay(_Xconst char* name)
{
    Display* (*real)(_Xconst char*) = (Display * (*)(_Xconst char*)) dlsym(RTLD_NEXT, "XOpenDisplay");
    Display* display = real(name);
    if (getenv("X_FAULT_TERM_AFTER_OPEN"))
        raise(SIGTERM);
    return display;
}

Status XGetGeometry(Display* display, Drawable d, Window* root, int* x, int* y, unsigned int* width,
                    unsigned int* height, unsigned int* border, unsigned int* depth)
{
    Status (*real)(Display*, Drawable, Window*, int*, int*, unsigned int*, unsigned int*,
                   unsigned int*, unsigned int*) =
        (Status(*)(Display*, Drawable, Window*, int*, int*, unsigned int*, unsigned int*,
                   unsigned int*, unsigned int*)) dlsym(RTLD_NEXT, "XGetGeometry");
    Status status = real(display, d, root, x, y, width, height, border, depth);
    if (!status && getenv("X_FAULT_WATCH_GEOMETRY"))
        fprintf(stderr, "x_fault_shim: XGetGeometry on 0x%lx failed and returned to its caller\n",
                (unsigned long)d);
    return status;
}
