// The service's reports to systemd, and the self-check behind its watchdog.
#include "server/systemd.h"

#include "server/service.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace
{

// Tells systemd when the service is up, alive or stopping, and tests the alive part by asking the
// service's own health page over a new TCP connection. systemd_ready comes first: it returns the
// record that systemd_period turns into a timespec and systemd_check acts on. The caller holds
// that record, as nothing is kept here between calls.
constexpr int CHECK_MILLISECONDS = 2000;

// Any-address binds are reached over loopback.
std::string reachable(const std::string &bind)
{
    if (bind == "0.0.0.0" || bind.empty())
        return "127.0.0.1";
    if (bind == "::")
        return "::1";
    return bind;
}

int connect_to(const std::string &host, int port)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    // Tries the addresses in turn until one connects; a failed socket is closed and fd goes back
    // to -1, which keeps the loop going. The caller closes the descriptor returned.
    for (addrinfo *at = found; at && fd < 0; at = at->ai_next) {
        fd = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (fd >= 0 && connect(fd, at->ai_addr, at->ai_addrlen) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

// True when GET /healthz is answered 200 within the check's time.
bool healthy(const std::string &host, int port)
{
    int fd = connect_to(host, port);
    if (fd < 0)
        return false;
    std::string request = std::string("GET ") + SERVICE_HEALTH_PATH + " HTTP/1.1\r\nHost: " + host +
                          "\r\nConnection: close\r\n\r\n";
    std::string answer;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(CHECK_MILLISECONDS);
    bool sent =
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    // The 12 bytes of "HTTP/1.1 200" may come in pieces, so they are gathered. A poll waits at
    // most 100 ms, after which the deadline is looked at again.
    while (sent && answer.size() < 12 && std::chrono::steady_clock::now() < deadline) {
        pollfd in = {fd, POLLIN, 0};
        if (poll(&in, 1, 100) <= 0)
            continue;
        char chunk[64];
        ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
        if (n <= 0)
            break;
        answer.append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    // An answer cut short by the deadline or an early close compares unequal, so it counts as
    // unhealthy.
    return answer.compare(0, 12, "HTTP/1.1 200") == 0;
}

} // namespace

SYSTEMD_WATCHDOG systemd_ready(const std::string &bind, int port)
{
    SYSTEMD_WATCHDOG watchdog;
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
        watchdog.enabled = true;
        // An interval of 5 s arrives as 5000000 and gives 2500000, which systemd_period splits
        // into 2 s and 500000000 ns.
        watchdog.period_usec = static_cast<long>(usec / 2);
        watchdog.host = reachable(bind);
        watchdog.port = port;
    }
    sd_notify(0, "READY=1\nSTATUS=serving");
    return watchdog;
}

timespec systemd_period(const SYSTEMD_WATCHDOG &watchdog)
{
    return {watchdog.period_usec / 1000000, watchdog.period_usec % 1000000 * 1000};
}

void systemd_check(const SYSTEMD_WATCHDOG &watchdog)
{
    // A process that serves no HTTP (--verify-only) has no /healthz to ask.
    if (watchdog.enabled && (watchdog.port == 0 || healthy(watchdog.host, watchdog.port)))
        sd_notify(0, "WATCHDOG=1");
}

void systemd_stopping()
{
    sd_notify(0, "STOPPING=1");
}
