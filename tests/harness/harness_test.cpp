// The harness's own promise: a test process that ends without its
// destructors and exit handlers (a crash, an abort, a kill at a time-out)
// leaves neither its private Xvfb nor a program it started running.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/harness/xharness.h"

namespace {

// Whether the process is there and no zombie.
bool alive(const xharness::ProcessStat& stat) { return stat.present && stat.state != 'Z'; }

// The Xvfb that process pid started, or 0.
pid_t server_of(pid_t pid)
{
    pid_t found = 0;
    DIR* proc = opendir("/proc");
    if (!proc)
        return 0;
    while (dirent* entry = readdir(proc)) {
        const pid_t candidate = std::atoi(entry->d_name);
        const xharness::ProcessStat stat =
            candidate > 0 ? xharness::process_stat(candidate) : xharness::ProcessStat{};
        if (alive(stat) && stat.ppid == pid && stat.name == "Xvfb")
            found = candidate;
    }
    closedir(proc);
    return found;
}

bool gone_within(pid_t pid, double timeout_s)
{
    return xharness::wait_until([&] { return !alive(xharness::process_stat(pid)); }, timeout_s);
}

TEST(Harness, ChildrenEndWithATestProcessThatDiesAbruptly)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t test_process = fork();
    ASSERT_GE(test_process, 0);
    if (test_process == 0) {
        // A test process of its own: a server, a program, then a death
        // without destructors or exit handlers.
        close(fds[0]);
        xharness::display();
        auto* program = new xharness::Process({"/bin/sleep", "60"});
        const pid_t pids[2] = {server_of(getpid()), program->pid()};
        if (write(fds[1], pids, sizeof pids) != sizeof pids)
            _exit(2);
        _exit(0);
    }
    close(fds[1]);
    pid_t pids[2] = {0, 0};
    const bool read_all = read(fds[0], pids, sizeof pids) == sizeof pids;
    close(fds[0]);
    int status = 0;
    waitpid(test_process, &status, 0);
    ASSERT_TRUE(read_all);
    ASSERT_GT(pids[0], 0) << "no Xvfb found among the test process's children";
    ASSERT_GT(pids[1], 0);
    const bool server_gone = gone_within(pids[0], 10);
    const bool program_gone = gone_within(pids[1], 10);
    for (pid_t pid : pids)
        kill(pid, SIGKILL);  // whatever the outcome, nothing is left behind
    EXPECT_TRUE(server_gone) << "the private Xvfb outlived the test process";
    EXPECT_TRUE(program_gone) << "the program outlived the test process";
}

}  // namespace
