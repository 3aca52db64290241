// Counts every attempt of this test program to start another process. The
// definitions below take the place of the C library's for every library in
// the process (the image library included), count the call and refuse it,
// so a decoder that tried to hand a file to an external program is caught
// and nothing runs. The loader tests check the count stays zero.

#include "loader_child_watch.h"

#include <errno.h>
#include <spawn.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>

static std::atomic<int> attempts{0};

int child_process_attempts()
{
    return attempts.load();
}

static int refuse()
{
    attempts++;
    errno = EPERM;
    return -1;
}

extern "C" {
pid_t fork(void) { return refuse(); }
pid_t vfork(void) { return refuse(); }
int system(const char*) { return refuse(); }
FILE* popen(const char*, const char*)
{
    refuse();
    return nullptr;
}
int posix_spawn(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                char* const[], char* const[])
{
    attempts++;
    return EPERM;
}
int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                 char* const[], char* const[])
{
    attempts++;
    return EPERM;
}
int execve(const char*, char* const[], char* const[]) { return refuse(); }
int execv(const char*, char* const[]) { return refuse(); }
int execvp(const char*, char* const[]) { return refuse(); }
}
