// The decoder's limits and its system-call filter. The filter is the table
// below: a call is allowed when it is listed (and its arguments match where
// a condition is given), or answered "no such file" where the table says so;
// every other call ends the process at once (SECCOMP_RET_KILL_PROCESS),
// which the saver reports for the picture.

#include "effects/texwarp/decoder/confine.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <seccomp.h>

#include "effects/texwarp/decoder/protocol.h"

namespace {

enum class Only {
    any,            // every use of the call
    result_fd,      // argument 0 is decoder_result_fd
    no_exec,        // argument 2 (protection) without PROT_EXEC
    empty_path,     // argument 3 (flags) holds AT_EMPTY_PATH: status of a descriptor
    named_path,     // argument 3 (flags) without AT_EMPTY_PATH: status of a path
    this_process,   // argument 0 is the decoder's own process id
};

enum class Answer {
    allow,      // the call is made
    no_entry,   // the call fails with ENOENT, as if nothing were there
};

struct Allowance {
    const char* call;
    Only only;
    Answer answer;
    const char* why;
};

// What decoding a picture needs, and nothing else. Not here, so ending the
// process: open/openat/creat (no path is opened), socket/connect (no
// network), execve (no program), clone/fork (no process or thread), ptrace,
// and every write but to the result pipe.
const Allowance allowances[] = {
    {"read", Only::any, Answer::allow, "the picture"},
    {"pread64", Only::any, Answer::allow, "the picture, at an offset"},
    {"lseek", Only::any, Answer::allow, "the picture: the header is read before the decode"},
    {"newfstatat", Only::empty_path, Answer::allow, "the picture's size, through its descriptor"},
    {"newfstatat", Only::named_path, Answer::no_entry, "the library asks whether its name (\"PNG:\") is a file"},
    {"fstat", Only::any, Answer::allow, "the same on systems that still have it"},
    {"fcntl", Only::any, Answer::allow, "the picture's descriptor flags (stdio)"},
    {"close", Only::any, Answer::allow, "the picture when it is done"},
    {"write", Only::result_fd, Answer::allow, "the result"},
    {"brk", Only::any, Answer::allow, "memory"},
    {"mmap", Only::no_exec, Answer::allow, "memory, never executable"},
    {"munmap", Only::any, Answer::allow, "memory"},
    {"mremap", Only::any, Answer::allow, "memory"},
    {"mprotect", Only::no_exec, Answer::allow, "memory, never made executable"},
    {"madvise", Only::any, Answer::allow, "memory handed back"},
    {"futex", Only::any, Answer::allow, "the library's locks"},
    {"rt_sigprocmask", Only::any, Answer::allow, "the library's signal masks"},
    {"rt_sigreturn", Only::any, Answer::allow, "return from a signal handler"},
    {"sigaltstack", Only::any, Answer::allow, "a sanitizer's signal stack, taken down at the end"},
    {"clock_gettime", Only::any, Answer::allow, "the library's timers"},
    {"gettimeofday", Only::any, Answer::allow, "the library's timers"},
    {"times", Only::any, Answer::allow, "the library's timers"},
    {"getrusage", Only::any, Answer::allow, "the library's timers"},
    {"sysinfo", Only::any, Answer::allow, "the library's view of the memory (TIFF)"},
    {"getpid", Only::any, Answer::allow, "abort(), which ends the process with SIGABRT"},
    {"gettid", Only::any, Answer::allow, "abort()"},
    {"tgkill", Only::this_process, Answer::allow, "abort(), to this process only"},
    {"exit", Only::any, Answer::allow, "the end"},
    {"exit_group", Only::any, Answer::allow, "the end"},
};

}  // namespace

bool limit_decoder_resources()
{
    const rlimit no_core{0, 0};
    const rlimit cpu{rlim_t(decode_cpu_seconds), rlim_t(decode_cpu_seconds + 1)};
    if (setrlimit(RLIMIT_CORE, &no_core) != 0 || setrlimit(RLIMIT_CPU, &cpu) != 0)
        return false;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // (A sanitizer reserves terabytes of address space for its shadow: under
    // one, the address space is not limited.)
    const rlimit address_space{rlim_t(decoder_address_space_bytes), rlim_t(decoder_address_space_bytes)};
    if (setrlimit(RLIMIT_AS, &address_space) != 0)
        return false;
#endif
    return true;
}

static bool add_allowance(scmp_filter_ctx filter, const Allowance& allowance)
{
    const int call = seccomp_syscall_resolve_name(allowance.call);
    if (call == __NR_SCMP_ERROR)
        return true;  // no such call on this architecture
    const uint32_t action = allowance.answer == Answer::allow ? SCMP_ACT_ALLOW : SCMP_ACT_ERRNO(ENOENT);
    scmp_arg_cmp condition{};
    switch (allowance.only) {
    case Only::any:
        return seccomp_rule_add_array(filter, action, call, 0, nullptr) == 0;
    case Only::result_fd:
        condition = {0, SCMP_CMP_EQ, scmp_datum_t(decoder_result_fd), 0};
        break;
    case Only::no_exec:
        condition = {2, SCMP_CMP_MASKED_EQ, scmp_datum_t(PROT_EXEC), 0};
        break;
    case Only::empty_path:
        condition = {3, SCMP_CMP_MASKED_EQ, scmp_datum_t(AT_EMPTY_PATH), scmp_datum_t(AT_EMPTY_PATH)};
        break;
    case Only::named_path:
        condition = {3, SCMP_CMP_MASKED_EQ, scmp_datum_t(AT_EMPTY_PATH), 0};
        break;
    case Only::this_process:
        condition = {0, SCMP_CMP_EQ, scmp_datum_t(getpid()), 0};
        break;
    }
    return seccomp_rule_add_array(filter, action, call, 1, &condition) == 0;
}

bool confine_decoder()
{
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (!filter)
        return false;
    bool ok = true;
    for (const Allowance& allowance : allowances)
        ok = ok && add_allowance(filter, allowance);
    ok = ok && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
}
