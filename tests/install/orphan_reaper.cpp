// orphan_reaper LOG COMMAND...: runs COMMAND as a child subreaper, so that
// descendants whose parent dies before them are handed to it, and writes one
// line per reaped process to LOG: "pid N exit S" or "pid N signal S".
// The daemon test uses it to learn how a saver ended that the daemon's
// graphics process started and left behind.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s LOG COMMAND...\n", argv[0]);
        return 2;
    }
    FILE* log = std::fopen(argv[1], "w");
    if (!log || prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        std::perror(argv[0]);
        return 2;
    }
    pid_t command = fork();
    if (command == 0) {
        execvp(argv[2], argv + 2);
        std::perror(argv[2]);
        _exit(127);
    }
    int command_status = 0;
    for (;;) {
        int status;
        pid_t pid = waitpid(-1, &status, 0);
        if (pid < 0) {
            if (errno == EINTR)
                continue;
            break;  // no children left
        }
        if (WIFEXITED(status))
            std::fprintf(log, "pid %d exit %d\n", pid, WEXITSTATUS(status));
        else if (WIFSIGNALED(status))
            std::fprintf(log, "pid %d signal %d\n", pid, WTERMSIG(status));
        std::fflush(log);
        if (pid == command)
            command_status = status;
    }
    return WIFEXITED(command_status) ? WEXITSTATUS(command_status) : 1;
}
