// The replay download against stand-in services on loopback: a good file, the answers that are no
// file, and the hostile ones (a wrong length or checksum, a body without end, one that trickles).
#include "ivranet/ivranet.h"
#include "ivranet/leaderboard.h"

#include "server/trust.h"
#include "support/net_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string etag_of(const std::string &body)
{
    return "ETag: \"" + trust_key_hash(body) + "\"\r\n";
}

// A head with the given status line and headers, then the body, all at once.
NetStandIn::Reply answer(const std::string &status, const std::string &headers, const std::string &body)
{
    return [=](NetStandIn &, int fd, const std::string &) {
        net_send_all(fd, "HTTP/1.1 " + status + "\r\nConnection: close\r\n" + headers + "\r\n" + body);
        return true;
    };
}

struct FETCHED {
    IVRANET_FILE result;
    std::string body; // only when received
    double seconds;
};

FETCHED fetch(const std::string &url, size_t max_size = 4096)
{
    unsigned char *bytes = nullptr;
    size_t size = 0;
    Clock::time_point start = Clock::now();
    IVRANET_FILE got = ivranet_get_replay(url.c_str(), "vexmoor", "1.4", "Daily", "20270105", "A B", max_size,
                                          &bytes, &size);
    FETCHED f{got, "", seconds_since(start)};
    if (got == IVRANET_FILE_RECEIVED)
        f.body.assign(reinterpret_cast<const char *>(bytes), size);
    free(bytes);
    return f;
}

const std::string REPLAY_BYTES = std::string("VXRP\x02\x00", 6) + std::string(300, '\x7f') + "end";

TEST(IvranetFile, ReplayComesWholeWithItsChecksumAndTheBoardsArguments)
{
    NetRawServer raw("", false);
    NetStandIn good(answer("200 OK",
                           "Content-Type: application/octet-stream\r\nContent-Length: " +
                               std::to_string(REPLAY_BYTES.size()) + "\r\n" + etag_of(REPLAY_BYTES),
                           REPLAY_BYTES));
    FETCHED f = fetch(good.base() + "/api/v1/replay");
    EXPECT_EQ(f.result, IVRANET_FILE_RECEIVED);
    EXPECT_EQ(f.body, REPLAY_BYTES);

    // A body of exactly the limit is taken, as are upper-case digits in the ETag.
    std::string upper = etag_of(REPLAY_BYTES);
    for (char &c : upper)
        c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
    NetStandIn exact(answer("200 OK", "ETag: \"" + upper.substr(7), REPLAY_BYTES));
    EXPECT_EQ(fetch(exact.base() + "/r", REPLAY_BYTES.size()).result, IVRANET_FILE_RECEIVED);

    fetch(raw.base() + "/api/v1/replay");
    EXPECT_EQ(raw.last_target(),
              "/api/v1/replay?game=vexmoor&mode=Daily&name=A%20B&version=1.4&option=20270105");
}

TEST(IvranetFile, AnswersThatAreNoGoodFileAreToldApartAndNothingIsKept)
{
    const std::string cut = REPLAY_BYTES.substr(0, 100);
    std::string flipped = REPLAY_BYTES;
    flipped[200] ^= 1;
    const struct {
        const char *label;
        std::string status, headers, body;
        size_t max_size;
        IVRANET_FILE result;
    } cases[] = {
        {"no replay kept", "404 Not Found", "Content-Type: application/json\r\n", "{\"error\":\"no replay\"}",
         4096, IVRANET_FILE_MISSING},
        {"checksum of other bytes", "200 OK", etag_of(REPLAY_BYTES), flipped, 4096, IVRANET_FILE_DAMAGED},
        {"no checksum", "200 OK", "", REPLAY_BYTES, 4096, IVRANET_FILE_DAMAGED},
        {"checksum not hexadecimal", "200 OK", "ETag: \"" + std::string(64, 'g') + "\"\r\n", REPLAY_BYTES,
         4096, IVRANET_FILE_DAMAGED},
        {"shorter than it declared", "200 OK", "Content-Length: 400\r\n" + etag_of(cut), cut, 4096,
         IVRANET_FILE_DAMAGED},
        {"declared over the limit", "200 OK", "Content-Length: 100000000000\r\n" + etag_of(REPLAY_BYTES),
         REPLAY_BYTES, 4096, IVRANET_FILE_TOO_LARGE},
        {"one byte over the limit", "200 OK", etag_of(REPLAY_BYTES), REPLAY_BYTES, REPLAY_BYTES.size() - 1,
         IVRANET_FILE_TOO_LARGE},
        {"service error", "503 Service Unavailable", "", "{\"error\":\"store\"}", 4096,
         IVRANET_FILE_UNANSWERED},
        {"another status", "302 Found", "Location: http://127.0.0.1:9/\r\n", "", 4096, IVRANET_FILE_DAMAGED},
    };
    for (const auto &c : cases) {
        NetStandIn server(answer(c.status, c.headers, c.body));
        FETCHED f = fetch(server.base() + "/r", c.max_size);
        EXPECT_EQ(f.result, c.result) << c.label;
        EXPECT_TRUE(f.body.empty()) << c.label;
        EXPECT_LT(f.seconds, 2.0) << c.label;
    }
    FETCHED none = fetch("http://127.0.0.1:" + std::to_string(net_free_port()) + "/r");
    EXPECT_EQ(none.result, IVRANET_FILE_UNANSWERED);
}

// Sends the head, then the body's bytes one every `gap` (all of them, or without end), until the
// client leaves or 40 s have passed.
NetStandIn::Reply trickle(std::chrono::milliseconds gap, bool endless)
{
    return [gap, endless](NetStandIn &server, int fd, const std::string &) {
        if (!net_send_all(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n" + etag_of(REPLAY_BYTES) + "\r\n"))
            return true;
        Clock::time_point start = Clock::now();
        for (size_t i = 0; !server.stopping() && seconds_since(start) < 40.0; i++) {
            if (!endless && i == REPLAY_BYTES.size())
                break;
            if (!net_send_all(fd, std::string(1, REPLAY_BYTES[i % REPLAY_BYTES.size()])))
                return true;
            std::this_thread::sleep_for(gap);
        }
        return true;
    };
}

TEST(IvranetFile, BodiesThatTrickleOrNeverEndAreGivenUp)
{
    // One byte a second: cut once the low speed has lasted its time, long before the whole time.
    NetStandIn slow(trickle(std::chrono::milliseconds(1000), false));
    FETCHED f = fetch(slow.base() + "/r");
    EXPECT_EQ(f.result, IVRANET_FILE_TOO_SLOW);
    EXPECT_GE(f.seconds, IVRANET_FILE_LOW_SPEED_SECONDS - 0.5);
    EXPECT_LT(f.seconds, IVRANET_FILE_LOW_SPEED_SECONDS + 3.0);

    // A fast body without end is refused at the limit, at once.
    NetStandIn endless(trickle(std::chrono::milliseconds(0), true));
    f = fetch(endless.base() + "/r", 1 << 20);
    EXPECT_EQ(f.result, IVRANET_FILE_TOO_LARGE);
    EXPECT_LT(f.seconds, 3.0);
}

} // namespace
