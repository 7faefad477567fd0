// The web-service client against hostile stand-in servers on loopback: bodies without end, a
// server that never accepts, one that never answers, and answers that decide an upload's fate.
#include "ivranet/ivranet.h"
#include "ivranet/leaderboard.h"

#include "support/net_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace
{

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A status line of /proc/self/status in kB, or -1.
long status_kb(const char *key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        // The key must include its colon: atol then skips the blanks after it and stops at the
        // unit. Without the colon it would meet a character that is no digit and give 0.
        if (line.compare(0, strlen(key), key) == 0)
            return atol(line.c_str() + strlen(key));
    }
    return -1;
}

// Lets VmHWM measure the peak from now on.
bool reset_peak_rss()
{
    // The kernel takes the 5 as an order to lower the recorded peak to the present resident size.
    // The stream writes it out when it is destroyed at the return. The result is false if the file
    // cannot be opened.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear);
}

// The ways HTTP marks where a body ends: by closing the connection, by a last empty chunk, or by a
// declared length. None of these ends is reached here, and only the last kind lets a client see
// the size from the head.
enum class Endless { NO_LENGTH, CHUNKED, DECLARED_HUGE };

// Streams a body until the client leaves, 64 MiB have gone or 10 s have passed; *sent counts it.
NetStandIn::Reply endless(Endless kind, std::atomic<size_t> *sent)
{
    return [kind, sent](NetStandIn &server, int fd, const std::string &) {
        std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
        if (kind == Endless::CHUNKED)
            head += "Transfer-Encoding: chunked\r\n";
        if (kind == Endless::DECLARED_HUGE)
            head += "Content-Length: 100000000000\r\n";
        if (!net_send_all(fd, head + "\r\n"))
            return true;
        const std::string block(65536, 'x');
        // A chunk starts with its size in hexadecimal, and 65536 is 10000 in that notation; a new
        // block size needs a new prefix. The chunk of size zero that would end the body is never
        // sent.
        const std::string chunk = kind == Endless::CHUNKED ? "10000\r\n" + block + "\r\n" : block;
        Clock::time_point start = Clock::now();
        // The limits are tested between blocks, and only body bytes are counted, not the chunk
        // framing. 64 MiB is 1,024 blocks.
        while (!server.stopping() && *sent < (64u << 20) && seconds_since(start) < 10.0) {
            if (!net_send_all(fd, chunk))
                return true;
            *sent += block.size();
        }
        return true;
    };
}

TEST(IvranetHostile, EndlessBodyIsRefusedOnceItPassesTheLimit)
{
    const struct {
        const char *label;
        Endless kind;
    } cases[] = {{"no length", Endless::NO_LENGTH},
                 {"chunked", Endless::CHUNKED},
                 {"declared huge", Endless::DECLARED_HUGE}};
    // The client library is opened at its first use; what it takes to load is not the body's.
    IVRANET_ARGUMENTS *first_use = ivranet_create_arguments();
    ASSERT_TRUE(ivranet_add_argument(first_use, "a", "b"));
    ivranet_destroy_arguments(first_use);
    for (const auto &c : cases) {
        // Shared between the server's handler and this test, hence atomic. It is declared before
        // the server so that it is destroyed after it, as the handler writes through the pointer.
        std::atomic<size_t> sent{0};
        NetStandIn server(endless(c.kind, &sent));
        // The peak is reset for each case, or the highest of the earlier cases would be measured
        // again.
        ASSERT_TRUE(reset_peak_rss());
        long before = status_kb("VmRSS:");
        Clock::time_point start = Clock::now();
        char *body = ivranet_get_raw_data((server.base() + "/q").c_str(), nullptr);
        double waited = seconds_since(start);
        // Read as a high-water mark, so memory the client has already freed still shows. With
        // AddressSanitizer the comparison below is compiled out and the variable has no use.
        [[maybe_unused]] long peak = status_kb("VmHWM:");
        EXPECT_EQ(body, nullptr) << c.label;
        free(body);
        // Loopback carries a mebibyte in milliseconds: the refusal comes at the limit, not at the
        // time-out.
        EXPECT_LT(waited, 1.0) << c.label;
        // A missing line in the status file gives -1, which must not serve as the starting size.
        ASSERT_GT(before, 0);
#if !defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer keeps freed blocks in quarantine, so its resident size says nothing here.
        EXPECT_LT(peak - before, 8 * 1024)
            << c.label << ": peak " << peak << " kB, before " << before << " kB";
#endif
        // The client left: the server stopped well short of its own limit.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The count covers bytes handed to the kernel, including those in socket buffers that the
        // client never read, so it can exceed the client's limit. 32 MiB is half of what the
        // server would send if nobody left.
        EXPECT_LT(sent.load(), 32u << 20) << c.label;
    }
}

TEST(IvranetHostile, BodyOfExactlyTheLimitIsReadAndOneByteMoreIsNot)
{
    // The limit itself is still allowed. The pair of sizes catches a comparison that is off by one
    // in either direction.
    for (size_t size : {IVRANET_MAX_RESPONSE_BYTES, IVRANET_MAX_RESPONSE_BYTES + 1}) {
        NetRawServer server(std::string(size, 'a'), false);
        char *body = ivranet_get_raw_data((server.base() + "/q").c_str(), nullptr);
        if (size == IVRANET_MAX_RESPONSE_BYTES) {
            ASSERT_NE(body, nullptr);
            // The body holds no zero byte of its own, so a matching strlen shows both that nothing
            // was cut and that the client ended the text with a zero.
            EXPECT_EQ(strlen(body), size);
        } else {
            EXPECT_EQ(body, nullptr);
        }
        free(body);
    }
}

// A listener whose accept queue is full and never drained: the kernel drops further connection
// attempts, so a connect hangs as it does towards an address that swallows packets.
class FullListener
{
  public:
    FullListener()
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port is left at 0, which lets the kernel choose a free one; getsockname then writes
        // the chosen port back into addr, and the filler connections use it from there.
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(addr);
        // On failure the constructor returns with port_ still 0, so a test must check port()
        // before it builds an address from it.
        if (bind(listener_, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 ||
            listen(listener_, 0) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr *>(&addr), &length) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        // A backlog of 0 still queues one connection; two more make sure it is full.
        for (int &fd : filler_) {
            // Non-blocking, because a connect that finds the queue full would otherwise hang the
            // constructor. The results are not looked at: an attempt still under way is expected
            // here.
            fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
        }
    }
    ~FullListener()
    {
        // The filler sockets stay open for the object's whole life, since they are what keeps the
        // queue full. After a failed setup they are still -1, and close merely returns an error.
        for (int fd : filler_)
            close(fd);
        close(listener_);
    }
    int port() const { return port_; }

  private:
    int listener_ = -1;
    int port_ = 0;
    int filler_[3] = {-1, -1, -1};
};

TEST(IvranetHostile, ConnectionThatNeverCompletesGivesUpAtTheConnectTimeout)
{
    FullListener full;
    ASSERT_GT(full.port(), 0);
    std::string url = "http://127.0.0.1:" + std::to_string(full.port()) + "/q";
    Clock::time_point start = Clock::now();
    EXPECT_EQ(ivranet_get_raw_data(url.c_str(), nullptr), nullptr);
    double waited = seconds_since(start);
    // The lower bound rules out an instant failure such as a refused connection, which would also
    // give a null. The upper one shows that the connect limit ended the wait.
    EXPECT_GE(waited, IVRANET_CONNECT_TIMEOUT_SECONDS - 0.1);
    EXPECT_LT(waited, IVRANET_CONNECT_TIMEOUT_SECONDS + 1.5);
}

TEST(IvranetHostile, AbortEndsAWaitingRequestAndRefusesNewOnes)
{
    NetRawServer silent("", true);
    std::string url = silent.base() + "/q";
    // A value that is not null and is never dereferenced, so the null checked later must have been
    // stored by the request.
    char *body = reinterpret_cast<char *>(1);
    Clock::time_point start = Clock::now();
    std::thread request([&] { body = ivranet_get_raw_data(url.c_str(), nullptr); });
    // Gives the request time to reach the server, so that the abort meets a waiting call and not
    // one yet to start. The target checked below confirms that the request had arrived.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ivranet_set_abort(true);
    // The thread writes body, so it may only be read after the join.
    request.join();
    double waited = seconds_since(start);
    EXPECT_EQ(body, nullptr);
    EXPECT_LT(waited, 2.0);
    EXPECT_EQ(silent.last_target(), "/q");

    NetRawServer ack("ack", false);
    std::string ack_url = ack.base() + "/q";
    // This server would answer at once; the null comes from the abort still being set. The same
    // address works as soon as it is cleared.
    EXPECT_EQ(ivranet_get_raw_data(ack_url.c_str(), nullptr), nullptr);
    ivranet_set_abort(false);
    body = ivranet_get_raw_data(ack_url.c_str(), nullptr);
    EXPECT_STREQ(body, "ack");
    free(body);
}

TEST(IvranetHostile, UploadResultTellsStoredRefusedAndWorthRetrying)
{
    // The status alone does not decide. A 200 counts as stored with the body "ack" but is deferred
    // with a table, and a 502 with a proxy's page counts as unanswered, while a 503 with the
    // service's own error text is deferred.
    const struct {
        int status;
        const char *body;
        IVRANET_UPLOAD result;
    } cases[] = {
        {200, "ack", IVRANET_UPLOAD_STORED},
        {400, "Error: bad argument name", IVRANET_UPLOAD_REFUSED},
        {414, "Error: request too large", IVRANET_UPLOAD_REFUSED},
        {503, "Error: could not store the score", IVRANET_UPLOAD_DEFERRED},
        {429, "Error: too many requests", IVRANET_UPLOAD_DEFERRED},
        {408, "Error: request timed out", IVRANET_UPLOAD_DEFERRED},
        {200, "Leaderboard\r\n\r\n", IVRANET_UPLOAD_DEFERRED},
        {502, "<html>Bad Gateway</html>", IVRANET_UPLOAD_UNANSWERED},
    };
    for (const auto &c : cases) {
        NetStandIn server([&c](NetStandIn &, int fd, const std::string &) {
            return net_send_all(fd, net_answer(c.status, c.body));
        });
        std::string url = server.base() + "/i";
        EXPECT_EQ(ivranet_send_score(url.c_str(), "vexmoor", "1.1", "Story", "0", "n", 60, nullptr, nullptr),
                  c.result)
            << c.status << " " << c.body;
    }
    // Nothing listens on this port, so the connection is refused straight away; that gives the
    // same result as the proxy's page.
    std::string dead = "http://127.0.0.1:" + std::to_string(net_free_port()) + "/i";
    EXPECT_EQ(ivranet_send_score(dead.c_str(), "vexmoor", "1.1", "Story", "0", "n", 60, nullptr, nullptr),
              IVRANET_UPLOAD_UNANSWERED);
}

// Keeps the arguments equal between tests so that only the server's behaviour varies. The reply
// may be null when the caller wants just the answer.
IVRANET_ANSWER insert_at(const std::string &url, IVRANET_REPLY *reply)
{
    return ivranet_insert_score(url.c_str(), "vexmoor", "1.1", "Story", "0", "n", 60, nullptr, nullptr,
                                nullptr, nullptr, reply);
}

TEST(IvranetHostile, AnInsertsAnswerTellsTryLaterFromNoConnectionAndBothFromARefusalOrNoAnswerAtAll)
{
    const struct {
        const char *what;
        std::string raw; // the whole answer; empty: none, the connection is closed once the request is read
        IVRANET_ANSWER answer;
        // 0 where no HTTP status line was received, as with plain text or a closed connection.
        long status;
        // The first line of the body, made fit to show: a trailing line break is dropped, a table
        // gives just "Leaderboard", and the tab in the 500 case becomes a question mark. A body
        // that is cut off or too long gives no text, though its status is kept; the cut one
        // declares 90 bytes and sends the 3 of "ack", which must not pass for a stored score.
        const char *text;
    } cases[] = {
        {"stored", net_answer(200, "ack"), IVRANET_ANSWER_ACK, 200, "ack"},
        {"refused", net_answer(400, "Error: bad argument name"), IVRANET_ANSWER_REFUSED, 400,
         "Error: bad argument name"},
        {"unavailable", net_answer(503, "Error: could not store the score\r\n"), IVRANET_ANSWER_LATER, 503,
         "Error: could not store the score"},
        {"rate-limited", net_answer(429, "Error: too many requests"), IVRANET_ANSWER_LATER, 429,
         "Error: too many requests"},
        {"timed out at the service", net_answer(408, "Error: request timed out"), IVRANET_ANSWER_LATER, 408,
         "Error: request timed out"},
        {"proxy, service down", net_answer(502, "<html>Bad Gateway</html>"), IVRANET_ANSWER_LATER, 502,
         "<html>Bad Gateway</html>"},
        {"proxy, service slow", net_answer(504, ""), IVRANET_ANSWER_LATER, 504, ""},
        {"server error", net_answer(500, "Error: internal\terror"), IVRANET_ANSWER_ERROR, 500,
         "Error: internal?error"},
        {"error with 200", net_answer(200, "Error: odd"), IVRANET_ANSWER_ERROR, 200, "Error: odd"},
        {"a table", net_answer(200, "Leaderboard\r\n\r\n"), IVRANET_ANSWER_MALFORMED, 200, "Leaderboard"},
        {"another server's page", net_answer(404, "<html>Not Found</html>"), IVRANET_ANSWER_MALFORMED, 404,
         "<html>Not Found</html>"},
        {"cut off", "HTTP/1.1 200 OK\r\nContent-Length: 90\r\n\r\nack", IVRANET_ANSWER_MALFORMED, 200, ""},
        {"not HTTP", "ack\r\n", IVRANET_ANSWER_MALFORMED, 0, ""},
        {"closed unanswered", "", IVRANET_ANSWER_MALFORMED, 0, ""},
        {"too long", net_answer(200, "Error: " + std::string(IVRANET_MAX_RESPONSE_BYTES, 'x')),
         IVRANET_ANSWER_MALFORMED, 200, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        NetStandIn server([&c](NetStandIn &, int fd, const std::string &) {
            // An empty raw skips the sending, so the client sees the connection close without a
            // byte.
            return c.raw.empty() || net_send_all(fd, c.raw);
        });
        // Starts from values that no case expects, so a field the call failed to fill in would
        // show.
        IVRANET_REPLY reply = {-1, "x"};
        EXPECT_EQ(insert_at(server.base() + "/i", &reply), c.answer);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_STREQ(reply.text, c.text);
    }
    IVRANET_REPLY reply = {-1, "x"};
    EXPECT_EQ(insert_at("http://127.0.0.1:" + std::to_string(net_free_port()) + "/i", &reply),
              IVRANET_ANSWER_NONE);
    // With no connection the reply is still overwritten, and nothing of the starting values
    // remains.
    EXPECT_EQ(reply.status, 0);
    EXPECT_STREQ(reply.text, "");
}

// A connection that never completes is no connection; one that completes and then gets no answer
// in time is a service that may answer later. A request given up is neither.
TEST(IvranetHostile, AnInsertsTimeOutIsTryLaterOnceConnectedAndNoConnectionBefore)
{
    NetRawServer silent("", true);
    Clock::time_point start = Clock::now();
    EXPECT_EQ(insert_at(silent.base() + "/i", nullptr), IVRANET_ANSWER_LATER);
    // The full time-out has to pass. A quicker answer would mean that the connection failed, not
    // that the service was silent.
    EXPECT_GE(seconds_since(start), IVRANET_TIMEOUT_SECONDS - 0.1);

    FullListener full;
    ASSERT_GT(full.port(), 0);
    start = Clock::now();
    EXPECT_EQ(insert_at("http://127.0.0.1:" + std::to_string(full.port()) + "/i", nullptr),
              IVRANET_ANSWER_NONE);
    // Ends at the connect limit; the silent server above was given the longer limit for a whole
    // request.
    EXPECT_LT(seconds_since(start), IVRANET_CONNECT_TIMEOUT_SECONDS + 1.5);

    // Starts as a success, so the final value can only come from the aborted call.
    IVRANET_ANSWER aborted = IVRANET_ANSWER_ACK;
    std::thread request([&] { aborted = insert_at(silent.base() + "/i", nullptr); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ivranet_set_abort(true);
    request.join();
    // Cleared after the join: clearing it earlier could let the waiting request miss the abort and
    // run on to its time-out.
    ivranet_set_abort(false);
    // The silent server had accepted this request too, yet the answer is not "later", because the
    // client gave up and not the service.
    EXPECT_EQ(aborted, IVRANET_ANSWER_NONE);
}

TEST(IvranetHostile, ScoreIdIsSentLast)
{
    NetRawServer raw("ack", false);
    std::string url = raw.base() + "/i";
    const char id[] = "0123456789abcdef0123456789abcdef";
    EXPECT_EQ(ivranet_send_score(url.c_str(), "vexmoor", "1.1", "Eternal", "0", "A B", 60, nullptr, id),
              IVRANET_UPLOAD_STORED);
    // With a null extra the parameter is left out altogether, and the id follows the score
    // directly. The space in the name is sent as %20.
    EXPECT_EQ(raw.last_target(),
              "/i?game=vexmoor&version=1.1&mode=Eternal&option=0&name=A%20B&score=60&id=" + std::string(id));
    // Here an extra is given, and the id must come after it as well. This second upload function
    // reports only whether the score was stored, but builds the same order of parameters.
    EXPECT_TRUE(ivranet_upload_score(url.c_str(), "vexmoor", "1.1", "Story", "0", "a", 5, "x", id));
    EXPECT_EQ(raw.last_target(),
              "/i?game=vexmoor&version=1.1&mode=Story&option=0&name=a&score=5&extra=x&id=" + std::string(id));
}

} // namespace
