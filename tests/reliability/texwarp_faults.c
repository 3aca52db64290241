/* Preloaded into texwarp to inject the faults named by TEXWARP_FAULT:
 *   exit-on-producer-thread  the producer thread calls exit(1) in the middle
 *                            of a procedural texture, its mutex held;
 *   slow-production          procedural textures crawl (1 ms per cosine),
 *                            so that one is surely being made at any moment;
 *   exit-during-production   the same, and the drawing thread calls exit(1)
 *                            at its next buffer swap once a texture has begun;
 *   max-texture-size=N       glGetIntegerv reports N as GL_MAX_TEXTURE_SIZE.
 * The producer thread's texture rows call the library's cosine for a few
 * texels in every row or two, which is where the shim notices it. GL calls
 * go through the loader's entry pointers (libepoxy), which a preloaded
 * definition does not override: the shim points those entries at its
 * wrappers before main, and the wrappers call libGL's own. */
#define _GNU_SOURCE
#include <epoxy/glx.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static volatile int producing = 0; /* the producer thread is inside a texture */

static const char* fault(void)
{
    const char* f = getenv("TEXWARP_FAULT");
    return f ? f : "";
}

static int on_main_thread(void)
{
    return (pid_t)syscall(SYS_gettid) == getpid();
}

double cos(double x)
{
    static double (*real)(double) = NULL;
    if (!real)
        real = (double (*)(double))dlsym(RTLD_NEXT, "cos");
    if (!on_main_thread()) {
        if (strcmp(fault(), "exit-on-producer-thread") == 0)
            exit(1);
        if (strcmp(fault(), "slow-production") == 0 ||
            strcmp(fault(), "exit-during-production") == 0) {
            __atomic_store_n(&producing, 1, __ATOMIC_SEQ_CST);
            struct timespec ms = {0, 1000000};
            nanosleep(&ms, NULL);
        }
    }
    return real(x);
}

static void* libgl_function(const char* name)
{
    return dlsym(dlopen("libGL.so.1", RTLD_LAZY), name);
}

static void faulty_swap(Display* display, GLXDrawable drawable)
{
    static void (*real)(Display*, GLXDrawable) = NULL;
    if (!real)
        real = (void (*)(Display*, GLXDrawable))libgl_function("glXSwapBuffers");
    if (strcmp(fault(), "exit-during-production") == 0 &&
        __atomic_load_n(&producing, __ATOMIC_SEQ_CST))
        exit(1);
    real(display, drawable);
}

static void faulty_get_integer(GLenum name, GLint* values)
{
    static void (*real)(GLenum, GLint*) = NULL;
    if (!real)
        real = (void (*)(GLenum, GLint*))libgl_function("glGetIntegerv");
    real(name, values);
    const char* f = fault();
    if (name == GL_MAX_TEXTURE_SIZE && strncmp(f, "max-texture-size=", 17) == 0)
        values[0] = atoi(f + 17);
}

__attribute__((constructor)) static void hook_gl(void)
{
    epoxy_glXSwapBuffers = faulty_swap;
    epoxy_glGetIntegerv = faulty_get_integer;
}
