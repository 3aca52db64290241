/* Preloaded into a program under test to count its buffer swaps: each
 * glXSwapBuffers (X) or eglSwapBuffers (Wayland) adds one to a counter and
 * records when it returned (CLOCK_MONOTONIC, nanoseconds), both kept in the
 * file named by SWAP_COUNT_FILE through a shared mapping, so that a test
 * reads them at any moment (tests/harness/swap_count.h). Without the variable it only passes
 * the call on. The programs call GL through the loader's entry pointers
 * (libepoxy), resolved with dlsym in a library of their own scope that a
 * preloaded definition never overrides: so the shim points the loader's
 * entries at its wrappers before main, and each wrapper calls the one in
 * libGL or libEGL. Under Wayland each eglSwapBuffers is one commit of the
 * surface. */
#define _GNU_SOURCE
#include <epoxy/egl.h>
#include <epoxy/glx.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

static volatile uint64_t* counter_words; /* [0] swaps, [1] ns of the last swap; null until mapped */
static int mapping_tried;                /* the file was looked for once */

static void map_counter(void)
{
    mapping_tried = 1;
    const char* path = getenv("SWAP_COUNT_FILE");
    if (!path)
        return;
    int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    void* words = mmap(NULL, 2 * sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (words != MAP_FAILED)
        counter_words = words;
}

static void count_swap(void)
{
    if (!mapping_tried)
        map_counter();
    if (counter_words) {
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        counter_words[1] = (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
        __atomic_add_fetch(&counter_words[0], 1, __ATOMIC_RELEASE);
    }
}

static void counting_glx_swap(Display* display, GLXDrawable drawable)
{
    static void (*real)(Display*, GLXDrawable) = NULL;
    if (!real)
        real = (void (*)(Display*, GLXDrawable))dlsym(dlopen("libGL.so.1", RTLD_LAZY),
                                                      "glXSwapBuffers");
    real(display, drawable);
    count_swap();
}

static EGLBoolean counting_egl_swap(EGLDisplay display, EGLSurface surface)
{
    static EGLBoolean (*real)(EGLDisplay, EGLSurface) = NULL;
    if (!real)
        real = (EGLBoolean(*)(EGLDisplay, EGLSurface))dlsym(dlopen("libEGL.so.1", RTLD_LAZY),
                                                            "eglSwapBuffers");
    EGLBoolean result = real(display, surface);
    count_swap();
    return result;
}

__attribute__((constructor)) static void hook_swaps(void)
{
    epoxy_glXSwapBuffers = counting_glx_swap;
    epoxy_eglSwapBuffers = counting_egl_swap;
}
