// decode_in_decoder: one decoder process per picture. It is started with
// posix_spawn (safe in a threaded process) with an empty environment, its
// standard streams on /dev/null, the picture as descriptor 3, the write end
// of a pipe as 4, and no other descriptor; then the pipe and the process
// (through a pidfd) are watched together until it has ended, the wall clock
// runs out or a stop is asked for (looked for every 10 ms). What comes
// through the pipe is believed only as far as it is checked. Start reading
// at decode_in_decoder.

#include "effects/texwarp/decoder_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "effects/texwarp/decoder/protocol.h"
#include "effects/texwarp/decoder/size_rule.h"
#include "effects/texwarp/steady_seconds.h"

// ---- module state (producer thread) ----
// The path of the program to start; empty until first needed. In a function,
// so that a test may set it before this file's statics are made.
static std::string& decoder_program()
{
    static std::string path;
    return path;
}

void set_decoder_program(const char* path)
{
    decoder_program() = path;
}

static const std::string& program_path()
{
    std::string& decoder_program = ::decoder_program();
    if (decoder_program.empty()) {
        char self[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string dir = n > 0 ? std::string(self, size_t(n)) : std::string();
        dir = dir.substr(0, dir.rfind('/') + 1);
        decoder_program = dir + decoder_program_name;
    }
    return decoder_program;
}

namespace {

// The cap on each side of the loaded picture: the producer's own, within
// what any picture may have.
int side_cap(const TextureProducer* producer)
{
    return producer->max_image_size < int(max_picture_side) ? producer->max_image_size
                                                             : int(max_picture_side);
}

// What has come through the pipe so far.
struct Reading {
    ResultHead head;
    size_t head_got = 0;
    unsigned char* body = nullptr;  // where the rest goes: reason text or next's pixels
    size_t body_size = 0;
    size_t body_got = 0;
    bool ended = false;             // end of file seen
    const char* garbage = nullptr;  // why the result cannot be believed, or null
    char text[max_reason_bytes];    // a refusal's reason as it came
};

// A descriptor of at least 5, so that none of the numbers the decoder is
// given is taken when the others are put in place.
int above_decoder_fds(int fd)
{
    if (fd > decoder_result_fd)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, decoder_result_fd + 1);
    close(fd);
    return moved;
}

// Starts the decoder for the picture at picture_fd, its result to
// result_fd; its pid, or -1 with errno set.
pid_t start_decoder(int picture_fd, int result_fd, const TextureProducer* producer, const char* format)
{
    char width_rule[16], height_rule[16], cap[16], parent[16];
    std::snprintf(width_rule, sizeof width_rule, "%d", producer->load_width);
    std::snprintf(height_rule, sizeof height_rule, "%d", producer->load_height);
    std::snprintf(cap, sizeof cap, "%d", side_cap(producer));
    std::snprintf(parent, sizeof parent, "%d", int(getpid()));
    const std::string& path = program_path();
    char* const argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(format), width_rule,
                          height_rule, cap, parent, nullptr};
    char* const no_environment[] = {nullptr};  // the library needs none

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, picture_fd, decoder_picture_fd);
    posix_spawn_file_actions_adddup2(&actions, result_fd, decoder_result_fd);
    posix_spawn_file_actions_addclosefrom_np(&actions, decoder_result_fd + 1);
    // Signals as a new program has them, whatever this thread blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, no_environment);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return pid;
}

// Checks the head once it is whole and sets where the rest goes.
void take_head(Reading* r, TextureProducer* producer)
{
    const ResultHead& h = r->head;
    if (h.magic != result_magic) {
        r->garbage = "the decoder's result is not one";
    } else if (h.kind == uint32_t(ResultKind::refused)) {
        if (h.reason_bytes > max_reason_bytes)
            r->garbage = "the decoder's reason is longer than any";
        r->body_size = h.reason_bytes;
    } else if (h.kind == uint32_t(ResultKind::picture)) {
        const int side = side_cap(producer);
        const bool declared_ok = h.declared_width >= 1 && h.declared_width <= max_decode_side &&
                                 h.declared_height >= 1 && h.declared_height <= max_decode_side;
        if (!declared_ok || h.width != loaded_dimension(producer->load_width, h.declared_width, side) ||
            h.height != loaded_dimension(producer->load_height, h.declared_height, side)) {
            r->garbage = "the decoder returned pixels of a size that was not asked for";
        } else {
            producer->prepare_next_slot(h.width, h.height);
            r->body = producer->next.pixels;
            r->body_size = size_t(h.width) * h.height * 4;
        }
    } else {
        r->garbage = "the decoder's result is of no known kind";
    }
}

// Reads what the pipe holds now into r (reason text into reason).
void read_some(int fd, Reading* r, TextureProducer* producer)
{
    unsigned char spill[64];
    void* to;
    size_t room;
    if (r->head_got < sizeof r->head) {
        to = reinterpret_cast<unsigned char*>(&r->head) + r->head_got;
        room = sizeof r->head - r->head_got;
    } else if (r->body_got < r->body_size) {
        unsigned char* base = r->body ? r->body : reinterpret_cast<unsigned char*>(r->text);
        to = base + r->body_got;
        room = r->body_size - r->body_got;
    } else {
        to = spill;  // anything after the whole result
        room = sizeof spill;
    }
    const ssize_t n = read(fd, to, room);
    if (n < 0) {
        if (errno != EINTR && errno != EAGAIN)
            r->ended = true;
        return;
    }
    if (n == 0) {
        r->ended = true;
        return;
    }
    if (to == spill) {
        r->garbage = "the decoder returned more than its result";
    } else if (r->head_got < sizeof r->head) {
        r->head_got += size_t(n);
        if (r->head_got == sizeof r->head)
            take_head(r, producer);
    } else {
        r->body_got += size_t(n);
    }
}

bool whole(const Reading& r)
{
    return r.head_got == sizeof r.head && !r.garbage && r.body_got == r.body_size;
}

void end_decoder(pid_t pid, int* status)
{
    kill(pid, SIGKILL);
    while (waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
}

// What the end of the decoder and its result mean for the picture.
DecodeOutcome judge(const Reading& r, int status, char* reason, size_t reason_size)
{
    if (r.garbage) {  // (then the decoder was ended here, whatever it did next)
        std::snprintf(reason, reason_size, "%s", r.garbage);
        return DecodeOutcome::failed;
    }
    if (WIFSIGNALED(status)) {
        const int signum = WTERMSIG(status);
        if (signum == SIGSYS)
            std::snprintf(reason, reason_size, "the decoder made a forbidden system call");
        else if (signum == SIGXCPU)
            std::snprintf(reason, reason_size, "decoding took more than %d s of processor time",
                          decode_cpu_seconds);
        else
            std::snprintf(reason, reason_size, "the decoder ended on signal %d", signum);
        return DecodeOutcome::failed;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r.head_got == 0 && code == decoder_unready_status) {
        std::snprintf(reason, reason_size, "the decoder could not get ready");
        return DecodeOutcome::unavailable;
    }
    if (!whole(r)) {
        std::snprintf(reason, reason_size, "the decoder ended with status %d before its result was whole",
                      code);
        return DecodeOutcome::failed;
    }
    if (r.head.kind == uint32_t(ResultKind::refused)) {
        const size_t n = r.body_size < reason_size - 1 ? r.body_size : reason_size - 1;
        if (std::memchr(r.text, '\0', n))  // text, not bytes
            std::snprintf(reason, reason_size, "the decoder's reason is no text");
        else if (n == 0)
            std::snprintf(reason, reason_size, "unable to read image");
        else {
            std::memcpy(reason, r.text, n);
            reason[n] = '\0';
        }
        return DecodeOutcome::refused;
    }
    if (code != 0) {
        std::snprintf(reason, reason_size, "the decoder ended with status %d after its result", code);
        return DecodeOutcome::failed;
    }
    return DecodeOutcome::shown;
}

}  // namespace

DecodeOutcome decode_in_decoder(TextureProducer* producer, int fd, const char* format, char* reason,
                                size_t reason_size)
{
    // (SIGCHLD is at its default, set so by the host before any thread: the
    // decoder's status waits to be read.)
    int result[2] = {-1, -1};
    fd = above_decoder_fds(fd);
    if (fd < 0 || pipe2(result, O_CLOEXEC) != 0) {
        std::snprintf(reason, reason_size, "%s", std::strerror(errno));
        if (fd >= 0)
            close(fd);
        return DecodeOutcome::unavailable;
    }
    result[1] = above_decoder_fds(result[1]);
    fcntl(result[0], F_SETPIPE_SZ, 1 << 20);  // fewer rounds for the pixels; a smaller pipe works too
    const pid_t pid = result[1] < 0 ? -1 : start_decoder(fd, result[1], producer, format);
    const int start_error = errno;
    close(fd);
    if (result[1] >= 0)
        close(result[1]);
    if (pid < 0) {
        close(result[0]);
        std::snprintf(reason, reason_size, "%s: %s", program_path().c_str(), std::strerror(start_error));
        return DecodeOutcome::unavailable;
    }
    const int process = int(syscall(SYS_pidfd_open, pid, 0));  // (glibc's wrapper is not declared for C++)

    // Until the pipe has ended and the process with it (or the clock has
    // run out, a stop has come, the result is garbage).
    Reading r;
    r.head = ResultHead{};
    const double deadline = now_s() + decode_wall_seconds;
    bool exited = false, late = false;
    int status = 0;
    while (!(r.ended && exited)) {
        if (producer->stop_requested) {
            end_decoder(pid, &status);
            close(result[0]);
            if (process >= 0)
                close(process);
            return DecodeOutcome::cancelled;
        }
        const double left = deadline - now_s();
        if (left <= 0 || r.garbage) {
            late = !r.garbage;
            break;
        }
        // A stop is looked for every 10 ms (a quit signal must end the
        // program within a fraction of a second, the frame and the
        // teardown included).
        pollfd watched[2];
        nfds_t n = 0;
        if (!r.ended)
            watched[n++] = {result[0], POLLIN, 0};
        if (!exited && process >= 0)
            watched[n++] = {process, POLLIN, 0};
        const int slice_ms = left < 0.01 ? int(left * 1000) + 1 : 10;
        if (poll(watched, n, slice_ms) < 0 && errno != EINTR)
            break;
        if (!r.ended && (watched[0].revents & (POLLIN | POLLHUP | POLLERR)))
            read_some(result[0], &r, producer);
        if (!exited)
            exited = waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!exited)
        end_decoder(pid, &status);
    close(result[0]);
    if (process >= 0)
        close(process);
    if (late) {
        std::snprintf(reason, reason_size, "decoding took longer than %d s", decode_wall_seconds);
        return DecodeOutcome::failed;
    }
    return judge(r, status, reason, reason_size);
}
