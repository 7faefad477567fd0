// The leaderboard service's transport against hostile clients, on the real binary over loopback:
// idle and trickling connections never delay a query, a trickle is cut off at the total request
// time, oversized heads are refused while the service's memory stays flat, and a client that
// half-closes still gets its answer.
#include "support/net_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

const std::string QUERY =
    "/ivranet2/leaderboards/query.php?game=vexmoor&version=1.1&mode=Story&option=0&limit=10";
// The service's default limits, which these tests run against.
constexpr int REQUEST_SECONDS = 10;
constexpr int MAX_PER_ADDRESS = 64;
// Under the thread sanitizer the service's RSS is mostly the sanitizer's shadow memory.
#if defined(__SANITIZE_THREAD__)
constexpr bool RSS_IS_THE_SERVICES = false;
#else
constexpr bool RSS_IS_THE_SERVICES = true;
#endif

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Enough descriptors for a thousand connections and the test's own.
void raise_file_limit()
{
    rlimit files;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    files.rlim_cur = files.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
    ASSERT_GE(files.rlim_cur, 2000u);
}

// True when the peer has closed fd (or reset it) and nothing is left to read.
bool closed_by_peer(int fd)
{
    pollfd in = {fd, POLLIN, 0};
    if (poll(&in, 1, 0) <= 0)
        return false;
    char byte;
    return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

std::string repeated(const std::string &piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// The 99th percentile of count query times in milliseconds; every query must succeed.
double query_p99(const NetServer &server, int count)
{
    std::vector<double> times;
    for (int i = 0; i < count; i++) {
        Clock::time_point start = Clock::now();
        NetResponse answer = net_get(server.port(), QUERY);
        times.push_back(seconds_since(start) * 1000);
        EXPECT_EQ(answer.status, 200) << "query " << i;
    }
    std::sort(times.begin(), times.end());
    double p99 = times[static_cast<size_t>(count * 99 / 100) - 1];
    printf("query p50 %.2f ms, p99 %.2f ms over %d queries\n", times[static_cast<size_t>(count / 2)], p99,
           count);
    return p99;
}

// The number in a /proc/PID/status field: kilobytes for VmRSS and VmHWM, slots for FDSize.
long status_number(pid_t pid, const std::string &field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return atol(line.c_str() + field.size() + 1);
    return -1;
}

void close_all(std::vector<int> *fds)
{
    for (int fd : *fds)
        close(fd);
    fds->clear();
}

TEST(ServerTransport, ThousandIdleConnectionsDelayNoQueryAndStopIsPrompt)
{
    raise_file_limit();
    NetServer server;
    ASSERT_TRUE(server.start()) << server.log();
    // Room for every connection from the start: a descriptor table grown while serving stalls
    // every accept of the service for each doubling.
    long slots = status_number(server.pid(), "FDSize");
    EXPECT_GT(slots, 1000);
    std::vector<int> idle;
    // Twenty client addresses, fifty connections each: under the per-address limit.
    for (int i = 0; i < 1000; i++) {
        int fd = net_connect_from(2 + i % 20, server.port());
        ASSERT_GE(fd, 0) << "connection " << i;
        idle.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    double p99 = query_p99(server, 100);
    EXPECT_LT(p99, 100.0);
    EXPECT_EQ(status_number(server.pid(), "FDSize"), slots);
    // Held, not dropped: the service accepted and kept every one.
    int dropped = 0;
    for (int fd : idle)
        dropped += closed_by_peer(fd);
    EXPECT_EQ(dropped, 0);
    Clock::time_point stop = Clock::now();
    EXPECT_EQ(server.stop(), 0);
    EXPECT_LT(seconds_since(stop), 3.0);
    close_all(&idle);
}

TEST(ServerTransport, TricklingClientsDelayNoQueryAndAreCutOffAtTheTotalRequestTime)
{
    raise_file_limit();
    NetServer server;
    ASSERT_TRUE(server.start()) << server.log();
    std::vector<int> slow;
    for (int i = 0; i < 200; i++) {
        int fd = net_connect_from(30 + i % 10, server.port());
        ASSERT_GE(fd, 0) << "connection " << i;
        slow.push_back(fd);
    }
    Clock::time_point start = Clock::now();
    // A head that never ends, one byte a second on every connection: each byte restarts any
    // inactivity timer.
    const std::string head = "GET / HTTP/1.1\r\nX-Slow: " + std::string(100, 'a');
    std::atomic<bool> done{false};
    std::thread trickler([&] {
        for (size_t at = 0; !done && at < head.size(); at++) {
            for (int fd : slow)
                send(fd, &head[at], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            for (int i = 0; i < 10 && !done; i++)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_LT(query_p99(server, 100), 100.0);

    // Each is refused with 408 and closed once the total time is up, not before.
    std::vector<double> cut(slow.size(), -1);
    std::vector<std::string> answers(slow.size());
    while (seconds_since(start) < REQUEST_SECONDS + 3 && std::count(cut.begin(), cut.end(), -1.0) > 0) {
        for (size_t i = 0; i < slow.size(); i++) {
            if (cut[i] >= 0)
                continue;
            char chunk[512];
            ssize_t n = recv(slow[i], chunk, sizeof(chunk), MSG_DONTWAIT);
            if (n > 0)
                answers[i].append(chunk, static_cast<size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                cut[i] = seconds_since(start);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    done = true;
    trickler.join();
    for (size_t i = 0; i < slow.size(); i++) {
        EXPECT_GE(cut[i], REQUEST_SECONDS - 0.5) << "connection " << i;
        EXPECT_LT(cut[i], REQUEST_SECONDS + 1.5) << "connection " << i;
        EXPECT_EQ(answers[i].compare(0, 13, "HTTP/1.1 408 "), 0) << answers[i];
    }
    close_all(&slow);
    EXPECT_NE(server.log().find(" 408 Error: "), std::string::npos);
}

TEST(ServerTransport, OneAddressGetsItsLimitAndOthersAreStillServed)
{
    NetServer server;
    ASSERT_TRUE(server.start()) << server.log();
    std::vector<int> held;
    for (int i = 0; i < MAX_PER_ADDRESS; i++)
        held.push_back(net_connect_from(50, server.port()));
    int extra = net_connect_from(50, server.port());
    ASSERT_GE(extra, 0);
    held.push_back(extra);
    // One over the limit is closed at once, without a request read. Which one is the event
    // threads' order of accepting, not the order of connecting.
    const auto dropped = [&] {
        int n = 0;
        for (int fd : held)
            n += closed_by_peer(fd);
        return n;
    };
    Clock::time_point start = Clock::now();
    while (dropped() == 0 && seconds_since(start) < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(dropped(), 1);
    EXPECT_EQ(net_get(server.port(), QUERY).status, 200);
    close_all(&held);
}

TEST(ServerTransport, HugeHeadsAreRefusedAsTheyArriveAndMemoryStaysFlat)
{
    NetServer server;
    ASSERT_TRUE(server.start()) << server.log();
    ASSERT_EQ(net_get(server.port(), QUERY).status, 200);
    const struct {
        const char *what;
        std::string start;
        int status;
    } cases[] = {
        {"request line", "GET /ivranet2/leaderboards/query.php?", 414},
        {"header field", "GET / HTTP/1.1\r\nX-Huge: ", 431},
    };
    constexpr size_t HUGE = 32u << 20;
    for (const auto &c : cases) {
        long before = status_number(server.pid(), "VmRSS");
        ASSERT_GT(before, 0);
        std::vector<std::string> answers(32);
        std::vector<size_t> sent(32);
        std::vector<std::thread> clients;
        for (size_t i = 0; i < answers.size(); i++) {
            clients.emplace_back([&, i] {
                int fd = net_connect_from(1, server.port());
                if (fd < 0)
                    return;
                std::string chunk = c.start + std::string(65536, 'a');
                while (sent[i] < HUGE) {
                    ssize_t n = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                    if (n <= 0)
                        break;
                    sent[i] += static_cast<size_t>(n);
                    chunk.assign(65536, 'a');
                }
                answers[i] = net_read_all(fd, 10);
                close(fd);
            });
        }
        for (std::thread &client : clients)
            client.join();
        long peak = status_number(server.pid(), "VmHWM");
        printf("%s: RSS %ld kB before, peak %ld kB after 32 clients\n", c.what, before, peak);
        if (RSS_IS_THE_SERVICES) {
            EXPECT_LT(peak - before, 32 * 1024)
                << c.what << ": RSS " << before << " kB, peak " << peak << " kB";
        }
        for (size_t i = 0; i < answers.size(); i++) {
            EXPECT_EQ(answers[i].compare(0, 13, "HTTP/1.1 " + std::to_string(c.status) + " "), 0)
                << c.what << " " << i << ": " << answers[i].substr(0, 60);
            // Refused long before the whole line or field was taken in.
            EXPECT_LT(sent[i], HUGE) << c.what << " " << i;
        }
    }
    EXPECT_EQ(net_get(server.port(), QUERY).status, 200);
}

TEST(ServerTransport, RequestsTheProtocolNeverSendsAreRefusedWithTheServicesMessage)
{
    NetServer server;
    ASSERT_TRUE(server.start()) << server.log();
    const std::string insert =
        "/ivranet2/leaderboards/insert.php?game=vexmoor&version=1.1&mode=Story&option=0"
        "&name=Body&score=5";
    const struct {
        std::string request;
        int status;
        const char *body;
    } cases[] = {
        {"POST " + insert + " HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405,
         "Error: only GET is served"},
        // A body is never read, however it is framed.
        {"GET " + insert + " HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", 413,
         "Error: request too large"},
        {"GET " + insert +
             " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         413, "Error: request too large"},
        {"GET /" + std::string(8200, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414, "Error: request too large"},
        {"GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(8200, 'a') + "\r\n\r\n", 431,
         "Error: request too large"},
        // Within the line limit, but more arguments than the connection's memory can split.
        {"GET " + insert + repeated("&a=1", 2000) + " HTTP/1.1\r\nHost: x\r\n\r\n", 400,
         "Error: too many arguments"},
        {"GET /?" + repeated("a&", 4000) + " HTTP/1.1\r\nHost: x\r\n\r\n", 400, "Error: malformed query"},
    };
    for (const auto &c : cases) {
        int fd = net_connect_from(1, server.port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(net_send_all(fd, c.request));
        std::string answer = net_read_all(fd, 5);
        close(fd);
        EXPECT_EQ(answer.compare(0, 13, "HTTP/1.1 " + std::to_string(c.status) + " "), 0)
            << answer.substr(0, 80);
        EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), c.body) << c.status;
    }
    // None of them stored anything.
    EXPECT_EQ(net_get(server.port(), QUERY).body.find("Body"), std::string::npos);
}

TEST(ServerTransport, HalfClosedClientsGetTheirAnswersAndTheScoresAreStored)
{
    NetServer server;
    ASSERT_TRUE(server.start()) << server.log();
    // With other connections open the library sees a half-close sooner; it then ended most such
    // requests, answered by a worker, without sending the answer.
    std::vector<int> idle;
    for (int i = 0; i < 8; i++)
        idle.push_back(net_connect_from(1, server.port()));
    auto half_closed = [&server](const std::string &target) {
        int fd = net_connect_from(1, server.port());
        EXPECT_GE(fd, 0);
        EXPECT_TRUE(net_send_all(fd, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        EXPECT_EQ(shutdown(fd, SHUT_WR), 0);
        std::string answer = net_read_all(fd, 5);
        close(fd);
        return answer;
    };
    constexpr int INSERTS = 10;
    for (int i = 0; i < INSERTS; i++) {
        std::string answer =
            half_closed("/ivranet2/leaderboards/insert.php?game=vexmoor&version=1.1&mode=Story"
                        "&option=0&name=Half&score=" +
                        std::to_string(70 + i));
        EXPECT_EQ(answer.compare(0, 15, "HTTP/1.1 200 OK"), 0) << answer;
        EXPECT_TRUE(answer.size() >= 7 && answer.substr(answer.size() - 7) == "\r\n\r\nack") << answer;
    }
    std::string board = half_closed(QUERY);
    EXPECT_EQ(board.compare(0, 15, "HTTP/1.1 200 OK"), 0) << board;
    for (int i = 0; i < INSERTS; i++)
        EXPECT_NE(board.find(" name: Half\r\n score: " + std::to_string(70 + i) + "\r\n"), std::string::npos)
            << board;
    for (int fd : idle)
        close(fd);
    EXPECT_EQ(server.stop(), 0);
    EXPECT_NE(server.log().find("GET /ivranet2/leaderboards/insert.php 200 ack"), std::string::npos)
        << server.log();
    EXPECT_EQ(server.log().find(" 0 0 bytes"), std::string::npos) << server.log();
}

} // namespace
