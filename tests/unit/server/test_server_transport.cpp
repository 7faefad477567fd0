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
// Under a sanitizer the service's RSS is much the sanitizer's own: shadow memory, and the address
// sanitizer's quarantine of freed blocks.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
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
    // One over the limit is answered 503 and closed, without a request read. Which one is the
    // event threads' order of accepting, not the order of connecting.
    std::vector<std::string> answers(held.size());
    Clock::time_point start = Clock::now();
    while (seconds_since(start) < 2) {
        for (size_t i = 0; i < held.size(); i++) {
            char chunk[512];
            ssize_t n = recv(held[i], chunk, sizeof(chunk), MSG_DONTWAIT);
            if (n > 0)
                answers[i].append(chunk, static_cast<size_t>(n));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    int refused = 0;
    for (const std::string &answer : answers) {
        if (answer.empty())
            continue;
        refused++;
        EXPECT_EQ(answer.compare(0, 13, "HTTP/1.1 503 "), 0) << answer;
        EXPECT_NE(answer.find("Error: too many connections from this address"), std::string::npos) << answer;
    }
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(net_get(server.port(), QUERY).status, 200);
    close_all(&held);
    EXPECT_NE(server.log().find("127.0.0.50 - - 503 Error: too many connections from this address"),
              std::string::npos)
        << server.log();
}

TEST(ServerTransport, WhenEverySlotIsTakenTheIdlestConnectionMakesWayForANewClient)
{
    raise_file_limit();
    NetServer server;
    ASSERT_TRUE(server.start()) << server.log();
    // Seventy addresses, sixty connections each: under the per-address limit, over the service's
    // 4,096 connections.
    std::vector<int> idle;
    for (int i = 0; i < 4200; i++) {
        int fd = net_connect_from(10 + i % 70, server.port());
        ASSERT_GE(fd, 0) << "connection " << i;
        idle.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<double> times;
    for (int i = 0; i < 20; i++) {
        Clock::time_point start = Clock::now();
        NetResponse answer = net_get(server.port(), QUERY);
        times.push_back(seconds_since(start) * 1000);
        EXPECT_EQ(answer.status, 200) << "query " << i;
    }
    std::sort(times.begin(), times.end());
    printf("a new client's query with 4,200 idle connections: median %.1f ms, slowest %.1f ms\n", times[10],
           times.back());
    EXPECT_LT(times.back(), 100.0);
    // The ones closed were the longest idle: none of the last thousand opened.
    int closed = 0;
    for (size_t i = 0; i < idle.size(); i++) {
        bool gone = closed_by_peer(idle[i]);
        closed += gone;
        EXPECT_FALSE(gone && i >= idle.size() - 1000) << "connection " << i << " of " << idle.size();
    }
    EXPECT_GE(closed, 4200 - 4096);
    close_all(&idle);
    EXPECT_NE(server.log().find("every connection slot was taken"), std::string::npos);
}

TEST(ServerTransport, TrickledReplayBodiesAreCappedInTotalTimedOutAndGiveTheirMemoryBack)
{
    raise_file_limit();
    NetServer server("", {"--request-timeout", "4"});
    ASSERT_TRUE(server.start()) << server.log();
    ASSERT_EQ(net_get(server.port(), QUERY).status, 200);
    long before = status_number(server.pid(), "VmRSS");
    ASSERT_GT(before, 0);
    // Each declares a mebibyte, sends all of it but the last byte, and then waits.
    constexpr size_t DECLARED = 1 << 20;
    const std::string head =
        "POST /ivranet2/leaderboards/replay.php?game=vexmoor&version=1.1&mode=Story&option=0&id=" +
        std::string(32, 'a') + " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(DECLARED) +
        "\r\n\r\n";
    const std::string body(DECLARED - 1, 'b');
    std::vector<int> uploads;
    for (int i = 0; i < 384; i++) {
        int fd = net_connect_from(100 + i % 8, server.port());
        ASSERT_GE(fd, 0) << "upload " << i;
        timeval patience = {2, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof(patience));
        // A refused upload is closed before its body is read, so sending it fails.
        if (net_send_all(fd, head))
            net_send_all(fd, body);
        uploads.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    long held = status_number(server.pid(), "VmRSS");
    printf("RSS %ld kB before, %ld kB with 384 uploads held\n", before, held);
    if (RSS_IS_THE_SERVICES) {
        EXPECT_LE(held - before, 80 * 1000) << "RSS " << before << " kB, then " << held << " kB";
    }
    // The bodies that fit the total wait for their last byte until the request's time is up.
    std::vector<std::string> answers(uploads.size());
    for (size_t i = 0; i < uploads.size(); i++)
        answers[i] = net_read_all(uploads[i], i == 0 ? 6 : 0.5);
    int timed_out = 0, refused = 0;
    for (const std::string &answer : answers) {
        timed_out += answer.compare(0, 13, "HTTP/1.1 408 ") == 0;
        refused +=
            answer.compare(0, 13, "HTTP/1.1 503 ") == 0 && answer.find("Retry-After: ") != std::string::npos;
    }
    EXPECT_EQ(timed_out, 64);
    EXPECT_EQ(refused, 384 - 64);
    close_all(&uploads);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    long after = status_number(server.pid(), "VmRSS");
    printf("RSS %ld kB once they closed\n", after);
    if (RSS_IS_THE_SERVICES) {
        EXPECT_LE(after - before, 16 * 1000) << "RSS " << before << " kB, then " << after << " kB";
    }
    EXPECT_NE(server.log().find(" 503 Error: too many replays arriving at once"), std::string::npos);
    EXPECT_NE(server.log().find(" 408 Error: the request took too long"), std::string::npos);
    EXPECT_EQ(net_get(server.port(), QUERY).status, 200);
}

TEST(ServerTransport, BehindATrustedProxyClientsAreCountedByTheAddressItReports)
{
    NetServer server("", {"--trusted-proxy", "127.0.0.2", "--max-per-address", "4", "--insert-rate", "1"});
    ASSERT_TRUE(server.start()) << server.log();
    const auto via = [&](int host, const std::string &forwarded, const std::string &target) {
        int fd = net_connect_from(host, server.port());
        EXPECT_GE(fd, 0);
        EXPECT_TRUE(net_send_all(
            fd, "GET " + target + " HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: " + forwarded + "\r\n\r\n"));
        std::string answer;
        for (int i = 0; i < 100 && answer.find("\r\n\r\n") == std::string::npos; i++)
            answer += net_read_all(fd, 0.02);
        return std::make_pair(fd, answer);
    };
    // The client is the rightmost hop the proxy did not add itself: what the client wrote further
    // left is not believed.
    std::vector<int> held;
    for (int i = 0; i < 4; i++) {
        auto [fd, answer] = via(2, "10.9.9.9, 203.0.113.9", "/healthz");
        EXPECT_EQ(answer.compare(0, 12, "HTTP/1.1 200"), 0) << answer;
        held.push_back(fd);
    }
    auto [fifth, refused] = via(2, "203.0.113.9", "/healthz");
    held.push_back(fifth);
    EXPECT_EQ(refused.compare(0, 12, "HTTP/1.1 503"), 0) << refused;
    // Another client through the same proxy, and a peer that is no proxy of ours.
    auto [other, served] = via(2, "198.51.100.7", "/healthz");
    held.push_back(other);
    EXPECT_EQ(served.compare(0, 12, "HTTP/1.1 200"), 0) << served;
    auto [direct, untrusted] = via(3, "203.0.113.9", "/healthz");
    held.push_back(direct);
    EXPECT_EQ(untrusted.compare(0, 12, "HTTP/1.1 200"), 0) << untrusted;
    // Inserts are limited by the reported address too.
    const std::string insert =
        "/ivranet2/leaderboards/insert.php?game=vexmoor&version=1.1&mode=Story&option=0&score=60&name=P";
    for (int i = 0; i < 12; i++) {
        auto [fd, answer] = via(2, i < 11 ? "198.51.100.20" : "198.51.100.21", insert + std::to_string(i));
        close(fd);
        EXPECT_EQ(answer.compare(0, 12, i == 10 ? "HTTP/1.1 429" : "HTTP/1.1 200"), 0) << i << ": " << answer;
    }
    close_all(&held);
    std::string log = server.log();
    EXPECT_NE(log.find(" 203.0.113.9 GET /healthz 503 Error: too many connections from this address"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" 198.51.100.7 GET /healthz 200"), std::string::npos) << log;
    EXPECT_NE(log.find(" 127.0.0.3 GET /healthz 200"), std::string::npos) << log;
    EXPECT_EQ(log.find("10.9.9.9"), std::string::npos) << log;
}

TEST(ServerTransport, InsertsPastTheRateOfAnAddressOrANameGet429AndComeBackLater)
{
    // The service's defaults, which the test harness otherwise turns off.
    NetServer server("", {"--insert-rate", "1", "--insert-burst", "10"});
    ASSERT_TRUE(server.start()) << server.log();
    const std::string insert =
        "/ivranet2/leaderboards/insert.php?game=vexmoor&version=1.1&mode=Story&option=0&score=60&name=";
    const auto send_from = [&](int host, const std::string &name) {
        return net_exchange(server.port(),
                            "GET " + insert + name + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
                            host);
    };
    // A burst of ten from one address, then one a second.
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(send_from(6, "A" + std::to_string(i)).compare(0, 12, "HTTP/1.1 200"), 0) << i;
    std::string limited = send_from(6, "A10");
    EXPECT_EQ(limited.compare(0, 12, "HTTP/1.1 429"), 0) << limited;
    EXPECT_NE(limited.find("\r\nRetry-After: 1\r\n"), std::string::npos) << limited;
    EXPECT_NE(limited.find("Error: too many scores from this address"), std::string::npos) << limited;
    // One name from many addresses is held to the same rate.
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(send_from(20 + i, "Same").compare(0, 12, "HTTP/1.1 200"), 0) << i;
    std::string named = send_from(40, "Same");
    EXPECT_EQ(named.compare(0, 12, "HTTP/1.1 429"), 0) << named;
    EXPECT_NE(named.find("Error: too many scores for this name"), std::string::npos) << named;
    // Other players are not held up, and the limited come back once the time given has passed.
    EXPECT_EQ(send_from(41, "Other").compare(0, 12, "HTTP/1.1 200"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(send_from(6, "A10").compare(0, 12, "HTTP/1.1 200"), 0);
    std::string board = net_get(server.port(), QUERY + "0").body; // limit 100
    size_t stored = 0;
    for (size_t at = board.find(" name: "); at != std::string::npos; at = board.find(" name: ", at + 1))
        stored++;
    EXPECT_EQ(stored, 10u + 10u + 1u + 1u);
    EXPECT_NE(server.log().find("127.0.0.6 GET /ivranet2/leaderboards/insert.php 429 Error: too many scores"),
              std::string::npos);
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
