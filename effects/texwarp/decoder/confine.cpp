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

#include <cstring>

#include <seccomp.h>

#include "effects/texwarp/decoder/protocol.h"

// What decoding a picture needs, and nothing else. Not here, so ending the
// process: open/openat/creat (no path is opened), socket/connect (no
// network), execve (no program), clone/fork (no process or thread), ptrace,
// and every write but to the result pipe. A row names a call as amd64 makes
// it, then as the 32-bit systems' C libraries do (64-bit offsets and times,
// mmap2) and where an architecture has only another name for it.
const CallAllowance decoder_allowances[] = {
    {{"read"}, CallUse::any, CallAnswer::allow, "the picture"},
    {{"pread64"}, CallUse::any, CallAnswer::allow, "the picture, at an offset"},
    {{"lseek", "_llseek"}, CallUse::any, CallAnswer::allow,
     "the picture: the header is read before the decode"},
    {{"newfstatat", "fstatat64", "statx"}, CallUse::empty_path, CallAnswer::allow,
     "the picture's size, through its descriptor"},
    {{"newfstatat", "fstatat64", "statx"}, CallUse::named_path, CallAnswer::no_entry,
     "the library asks whether its name (\"PNG:\") is a file"},
    {{"fstat", "fstat64"}, CallUse::any, CallAnswer::allow,
     "the same where the C library still calls it so"},
    {{"fcntl", "fcntl64"}, CallUse::any, CallAnswer::allow, "the picture's descriptor flags (stdio)"},
    {{"close"}, CallUse::any, CallAnswer::allow, "the picture when it is done"},
    {{"write"}, CallUse::result_fd, CallAnswer::allow, "the result"},
    {{"brk"}, CallUse::any, CallAnswer::allow, "memory"},
    {{"mmap", "mmap2"}, CallUse::no_exec, CallAnswer::allow, "memory, never executable"},
    {{"munmap"}, CallUse::any, CallAnswer::allow, "memory"},
    {{"mremap"}, CallUse::any, CallAnswer::allow, "memory"},
    {{"mprotect"}, CallUse::no_exec, CallAnswer::allow, "memory, never made executable"},
    {{"madvise"}, CallUse::any, CallAnswer::allow, "memory handed back"},
    {{"futex", "futex_time64"}, CallUse::any, CallAnswer::allow, "the library's locks"},
    {{"rt_sigprocmask"}, CallUse::any, CallAnswer::allow, "the library's signal masks"},
    // (sigreturn: from a handler set without SA_SIGINFO, on the 32-bit systems)
    {{"rt_sigreturn", "sigreturn"}, CallUse::any, CallAnswer::allow, "return from a signal handler"},
    {{"sigaltstack"}, CallUse::any, CallAnswer::allow,
     "a sanitizer's signal stack, taken down at the end"},
    {{"clock_gettime", "clock_gettime64"}, CallUse::any, CallAnswer::allow, "the library's timers"},
    {{"gettimeofday"}, CallUse::any, CallAnswer::allow, "the library's timers"},
    {{"times"}, CallUse::any, CallAnswer::allow, "the library's timers"},
    {{"getrusage"}, CallUse::any, CallAnswer::allow, "the library's timers"},
    {{"sysinfo"}, CallUse::any, CallAnswer::allow, "the library's view of the memory (TIFF)"},
    {{"getpid"}, CallUse::any, CallAnswer::allow, "abort(), which ends the process with SIGABRT"},
    {{"gettid"}, CallUse::any, CallAnswer::allow, "abort()"},
    {{"tgkill"}, CallUse::this_process, CallAnswer::allow, "abort(), to this process only"},
    {{"exit"}, CallUse::any, CallAnswer::allow, "the end"},
    {{"exit_group"}, CallUse::any, CallAnswer::allow, "the end"},
};
const size_t decoder_allowance_count = sizeof decoder_allowances / sizeof decoder_allowances[0];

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

// (The kernel's old_mmap: one pointer to the six arguments.)
static bool arguments_in_memory(uint32_t arch, const char* call)
{
    return (arch == SCMP_ARCH_X86 || arch == SCMP_ARCH_S390X) && std::strcmp(call, "mmap") == 0;
}

int allowance_names(uint32_t arch, const CallAllowance& row, const char* names[4], bool unchecked[4])
{
    int count = 0;
    bool checkable = false;  // a name here can be held to the row's condition
    for (const char* name : row.names) {
        if (!name || seccomp_syscall_resolve_name_arch(arch, name) < 0)
            continue;
        names[count] = name;
        unchecked[count] = row.use != CallUse::any && arguments_in_memory(arch, name);
        checkable = checkable || !unchecked[count];
        count++;
    }
    int kept = 0;
    for (int i = 0; i < count; i++) {
        if (unchecked[i] && checkable)
            continue;
        names[kept] = names[i];
        unchecked[kept++] = unchecked[i];
    }
    return kept;
}

// The argument a use looks at in call: the flags are statx's third.
static scmp_arg_cmp condition_of(CallUse use, const char* call)
{
    const unsigned int flags = std::strcmp(call, "statx") == 0 ? 2 : 3;
    switch (use) {
    case CallUse::result_fd:
        return {0, SCMP_CMP_EQ, scmp_datum_t(decoder_result_fd), 0};
    case CallUse::no_exec:
        return {2, SCMP_CMP_MASKED_EQ, scmp_datum_t(PROT_EXEC), 0};
    case CallUse::empty_path:
        return {flags, SCMP_CMP_MASKED_EQ, scmp_datum_t(AT_EMPTY_PATH), scmp_datum_t(AT_EMPTY_PATH)};
    case CallUse::named_path:
        return {flags, SCMP_CMP_MASKED_EQ, scmp_datum_t(AT_EMPTY_PATH), 0};
    case CallUse::this_process:
        return {0, SCMP_CMP_EQ, scmp_datum_t(getpid()), 0};
    case CallUse::any:
        break;
    }
    return {};
}

static bool add_allowance(scmp_filter_ctx filter, const CallAllowance& row)
{
    const char* names[4];
    bool unchecked[4];
    const int count = allowance_names(seccomp_arch_native(), row, names, unchecked);
    const uint32_t action = row.answer == CallAnswer::allow ? SCMP_ACT_ALLOW : SCMP_ACT_ERRNO(ENOENT);
    for (int i = 0; i < count; i++) {
        const scmp_arg_cmp condition = condition_of(row.use, names[i]);
        const unsigned int conditions = row.use == CallUse::any || unchecked[i] ? 0 : 1;
        if (seccomp_rule_add_array(filter, action, seccomp_syscall_resolve_name(names[i]), conditions,
                                   &condition) != 0)
            return false;
    }
    return true;
}

bool confine_decoder()
{
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (!filter)
        return false;
    bool ok = true;
    for (const CallAllowance& allowance : decoder_allowances)
        ok = ok && add_allowance(filter, allowance);
    ok = ok && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
}
