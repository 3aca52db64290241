// exit_watch LOG: writes one line to LOG for each process that ends on the
// machine, "pid N exit S at T" or "pid N signal S at T" (T: the wall-clock
// time in seconds when it was told), until it is killed; "ready" first, once
// it listens. The daemon tests use it (as root) to learn how a
// saver ended that a daemon started and reaped: the daemons keep that to
// themselves, and tracing them would break their password checks (a traced
// program loses its set-group-id helper's rights).
// It listens to the kernel's process connector, which reports every exit with
// the status in waitpid's form; threads other than a process's first are not
// reported.
#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LOG\n", argv[0]);
        return 2;
    }
    FILE* log = std::fopen(argv[1], "w");
    if (!log) {
        std::perror(argv[1]);
        return 2;
    }
    int sock = socket(PF_NETLINK, SOCK_DGRAM, NETLINK_CONNECTOR);
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = CN_IDX_PROC;
    address.nl_pid = static_cast<__u32>(getpid());
    if (sock < 0 || bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "%s: no process connector: %s\n", argv[0], std::strerror(errno));
        return 2;
    }

    // Subscribe: a connector message carrying PROC_CN_MCAST_LISTEN.
    alignas(nlmsghdr) char request[NLMSG_SPACE(sizeof(cn_msg) + sizeof(proc_cn_mcast_op))] = {};
    auto* header = reinterpret_cast<nlmsghdr*>(request);
    header->nlmsg_len = NLMSG_LENGTH(sizeof(cn_msg) + sizeof(proc_cn_mcast_op));
    header->nlmsg_type = NLMSG_DONE;
    header->nlmsg_pid = static_cast<__u32>(getpid());
    auto* message = static_cast<cn_msg*>(NLMSG_DATA(header));
    message->id.idx = CN_IDX_PROC;
    message->id.val = CN_VAL_PROC;
    message->len = sizeof(proc_cn_mcast_op);
    proc_cn_mcast_op listen = PROC_CN_MCAST_LISTEN;
    std::memcpy(message->data, &listen, sizeof listen);
    if (send(sock, request, header->nlmsg_len, 0) < 0) {
        std::fprintf(stderr, "%s: can't subscribe: %s\n", argv[0], std::strerror(errno));
        return 2;
    }
    std::fprintf(log, "ready\n");
    std::fflush(log);

    alignas(nlmsghdr) char buffer[8192];
    for (;;) {
        ssize_t got = recv(sock, buffer, sizeof buffer, 0);
        if (got < 0) {
            if (errno == EINTR || errno == ENOBUFS)  // ENOBUFS: some events were lost
                continue;
            std::perror(argv[0]);
            return 1;
        }
        for (auto* part = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(part, static_cast<unsigned>(got));
             part = NLMSG_NEXT(part, got)) {
            auto* event_message = static_cast<cn_msg*>(NLMSG_DATA(part));
            auto* event = reinterpret_cast<proc_event*>(event_message->data);
            if (event->what != proc_event::PROC_EVENT_EXIT)
                continue;
            const auto& ended = event->event_data.exit;
            if (ended.process_pid != ended.process_tgid)
                continue;
            int status = static_cast<int>(ended.exit_code);
            timeval now;
            gettimeofday(&now, nullptr);
            if (WIFSIGNALED(status))
                std::fprintf(log, "pid %d signal %d", ended.process_tgid, WTERMSIG(status));
            else
                std::fprintf(log, "pid %d exit %d", ended.process_tgid, WEXITSTATUS(status));
            std::fprintf(log, " at %ld.%06ld\n", static_cast<long>(now.tv_sec), static_cast<long>(now.tv_usec));
            std::fflush(log);
        }
    }
}
