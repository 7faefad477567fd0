// hold_connections PORT COUNT: keeps COUNT idle TCP connections open to 127.0.0.1:PORT until
// SIGTERM, opening a new one whenever the server closes one, so that a load measurement runs with
// that many idle clients held. They come from 127.0.0.2 upwards, 50 to an address, below the
// service's per-address limit. Prints "holding N of COUNT" once the connections are up (or after
// ten seconds, for a server that does not accept them all), and on exit how many the server closed
// meanwhile.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

constexpr int PER_ADDRESS = 50;

volatile sig_atomic_t stop = 0;

int open_one(int index, int port)
{
    // Non-blocking, so a server that stops accepting cannot stall the holder.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    sockaddr_in from = {};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1 + static_cast<uint32_t>(index / PER_ADDRESS));
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof(from)) != 0 ||
        (connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof(to)) != 0 && errno != EINPROGRESS)) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        fputs("usage: hold_connections PORT COUNT\n", stderr);
        return 2;
    }
    int port = atoi(argv[1]);
    int count = atoi(argv[2]);
    rlimit files;
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    signal(SIGTERM, [](int) { stop = 1; });
    signal(SIGINT, [](int) { stop = 1; });

    std::vector<pollfd> held(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) {
        held[static_cast<size_t>(i)] = {open_one(i, port), POLLIN, 0};
        if (held[static_cast<size_t>(i)].fd < 0) {
            fprintf(stderr, "hold_connections: connection %d failed\n", i);
            return 1;
        }
    }
    // Up once writable; a connection still in the server's backlog counts too, as for a client.
    std::vector<pollfd> up(held);
    for (pollfd &p : up)
        p.events = POLLOUT;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int open = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        poll(up.data(), up.size(), 100);
        open = 0;
        for (pollfd &p : up)
            open += (p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLHUP));
        if (open == count)
            break;
    }
    printf("holding %d of %d\n", open, count);
    fflush(stdout);
    long reopened = 0;
    while (!stop) {
        if (poll(held.data(), held.size(), 100) <= 0)
            continue;
        for (size_t i = 0; i < held.size(); i++) {
            if (!held[i].revents)
                continue;
            // An idle client only ever reads the server's close.
            close(held[i].fd);
            held[i].fd = open_one(static_cast<int>(i), port);
            held[i].revents = 0;
            reopened++;
        }
    }
    printf("reopened %ld after the server closed them\n", reopened);
    return 0;
}
