// The tests' decoder: texwarp-decoder with faults. A picture whose bytes
// hold "zqfault:<name>;" (after its end, where no decoder looks) makes it
// misbehave once confined, the way a library fault or a hostile picture
// could; any other picture is decoded as by the installed program, which
// has no such hook. Faults: crash, hang, memory, leak, wrong_size, oversized,
// garbage, long_reason, truncated, open_file, socket, exec, fork, ptrace,
// write_stderr.

#include <fcntl.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "effects/texwarp/decoder/decoder.h"
#include "effects/texwarp/decoder/protocol.h"

namespace {

std::string fault_named_in(int fd)
{
    static char bytes[1 << 16];
    const ssize_t n = pread(fd, bytes, sizeof bytes, 0);
    const std::string text(bytes, n > 0 ? size_t(n) : 0);
    const size_t at = text.find("zqfault:");
    if (at == std::string::npos)
        return "";
    return text.substr(at + 8, text.find(';', at) - at - 8);
}

void write_all(const void* data, size_t size)
{
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(decoder_result_fd, at, size);
        if (n <= 0)
            _exit(9);
        at += n;
        size -= size_t(n);
    }
}

// A picture result of w x h for a picture declared as dw x dh, extra bytes after it.
[[noreturn]] void send_picture(uint32_t dw, uint32_t dh, uint32_t w, uint32_t h, size_t extra)
{
    const ResultHead head{result_magic, uint32_t(ResultKind::picture), dw, dh, w, h, 0};
    write_all(&head, sizeof head);
    std::string pixels(size_t(w) * h * 4 + extra, '\x7f');
    write_all(pixels.data(), pixels.size());
    _exit(0);
}

// Memory taken and written, kept where the compiler cannot drop it.
char* volatile kept;
bool take_memory(size_t bytes)
{
    char* block = static_cast<char*>(std::malloc(bytes));
    if (!block)
        return false;
    std::memset(block, 1, bytes);
    kept = block;
    return true;
}

void inject(int picture_fd)
{
    const std::string fault = fault_named_in(picture_fd);
    if (fault == "crash") {
        *static_cast<volatile int*>(nullptr) = 1;
    } else if (fault == "hang") {
        static int never = 0;
        for (;;)
            syscall(SYS_futex, &never, FUTEX_WAIT, 0, nullptr, nullptr, 0);
    } else if (fault == "memory") {
        // Touches memory until none is left; the last request is the
        // decoder's own (its out-of-memory path).
        while (take_memory(32u << 20)) {
        }
        kept = new char[1u << 30];
        kept[0] = 1;
    } else if (fault == "leak") {
        // 200 MiB never given back, then the picture as usual.
        for (int i = 0; i < 50; i++)
            take_memory(4u << 20);
    } else if (fault == "wrong_size") {
        send_picture(8, 8, 9, 8, 0);  // the rule gives 8 x 8
    } else if (fault == "oversized") {
        send_picture(8, 8, 8, 8, 4096);
    } else if (fault == "garbage") {
        write_all("\x89PNG not a result at all, only some bytes", 40);
        _exit(0);
    } else if (fault == "long_reason") {
        const ResultHead head{result_magic, uint32_t(ResultKind::refused), 0, 0, 0, 0, 1u << 30};
        write_all(&head, sizeof head);
        _exit(1);
    } else if (fault == "truncated") {
        const ResultHead head{result_magic, uint32_t(ResultKind::picture), 8, 8, 8, 8, 0};
        write_all(&head, sizeof head);
        write_all("\x7f\x7f\x7f\x7f", 4);
        _exit(0);
    } else if (fault == "open_file") {
        open("/etc/hostname", O_RDONLY);
    } else if (fault == "socket") {
        socket(AF_INET, SOCK_STREAM, 0);
    } else if (fault == "exec") {
        char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
        execve("/bin/true", argv, argv + 1);
    } else if (fault == "fork") {
        syscall(SYS_fork);
    } else if (fault == "ptrace") {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    } else if (fault == "write_stderr") {
        write(2, "hello\n", 6);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    return decoder_main(argc, argv, inject);
}
