// The service's HTTP as the real binary speaks it over loopback: framings two readers could take
// apart differently are refused and the connection closed, and the JSON API answers JSON whatever
// refuses a request, with the headers a browser and a cache need.
#include "support/net_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace
{

const std::string QUERY =
    "/ivranet2/leaderboards/query.php?game=vexmoor&version=1.1&mode=Story&option=0&limit=10";
const std::string INSERT = "/ivranet2/leaderboards/insert.php?game=vexmoor&version=1.1&mode=Story&option=0";
const std::string BOARD = "/api/v1/leaderboard?game=vexmoor&mode=Story";

// The status of an answer's first line, 0 when there is none.
int status_of(const std::string &answer)
{
    return answer.compare(0, 9, "HTTP/1.1 ") == 0 ? atoi(answer.c_str() + 9) : 0;
}

// A header's value in the first answer of text, empty when absent.
std::string header_of(const std::string &answer, const std::string &name)
{
    size_t end = answer.find("\r\n\r\n");
    size_t at = answer.find("\r\n" + name + ": ");
    if (at == std::string::npos || at > end)
        return "";
    at += name.size() + 4;
    return answer.substr(at, answer.find("\r\n", at) - at);
}

std::string body_of(const std::string &answer)
{
    size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? "" : answer.substr(end + 4);
}

size_t count_of(const std::string &text, const std::string &piece)
{
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        n++;
    return n;
}

TEST(ServerHttp, AmbiguousFramingsGet400AndTheConnectionCloses)
{
    NetServer server;
    ASSERT_TRUE(server.start()) << server.log();
    // Behind a proxy that reads the other Content-Length, the bytes after the head would be a
    // second request of the attacker's making.
    const std::string smuggled = "GET " + INSERT + "&name=Smuggled&score=99 HTTP/1.1\r\nHost: x\r\n\r\n";
    const std::string smuggled_length = std::to_string(smuggled.size());
    // The library refuses a length that is not a number itself, with a page of its own.
    const struct {
        const char *what;
        std::string request;
        bool ours = true;
    } cases[] = {
        {"two lengths", "GET " + QUERY + " HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nContent-Length: " +
                            smuggled_length + "\r\n\r\n" + smuggled},
        {"two equal lengths", "GET " + QUERY +
                                  " HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nContent-Length: 0\r\n\r\n" +
                                  smuggled},
        {"a length and chunks",
         "GET " + QUERY +
             " HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" +
             smuggled},
        {"a length list", "GET " + QUERY + " HTTP/1.1\r\nHost: x\r\nContent-Length: 0, 0\r\n\r\n" + smuggled,
         false},
        {"a signed length", "GET " + QUERY + " HTTP/1.1\r\nHost: x\r\nContent-Length: +0\r\n\r\n" + smuggled,
         false},
        {"two hosts", "GET " + QUERY + " HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n" + smuggled},
        {"encoded NUL",
         "GET /ivranet2/leaderboards/query.php%00.html?game=vexmoor&version=1.1&mode=Story&option=0 "
         "HTTP/1.1\r\nHost: x\r\n\r\n" +
             smuggled},
        {"NUL", std::string("GET /\0/etc HTTP/1.1\r\nHost: x\r\n\r\n", 33) + smuggled},
    };
    for (const auto &c : cases) {
        std::string answer = net_exchange(server.port(), c.request);
        EXPECT_EQ(status_of(answer), 400) << c.what << ": " << answer.substr(0, 80);
        // Closed after the refusal: what followed was never read as a request.
        EXPECT_EQ(count_of(answer, "HTTP/1.1 "), count_of(answer, "HTTP/1.1 400 "))
            << c.what << ": " << answer;
        if (c.ours) {
            EXPECT_EQ(body_of(answer).rfind("Error: ", 0), 0u) << c.what << ": " << answer;
            EXPECT_EQ(count_of(answer, "HTTP/1.1 "), 1u) << c.what << ": " << answer;
        }
    }
    EXPECT_EQ(net_get(server.port(), QUERY).body.find("Smuggled"), std::string::npos);
    // One line each, saying why.
    EXPECT_GE(count_of(server.log(), " 400 Error: bad request"), sizeof cases / sizeof cases[0] - 2)
        << server.log();
}

TEST(ServerHttp, EveryApiAnswerIsJsonWithTheHeadersClientsAndCachesNeed)
{
    NetServer server;
    ASSERT_TRUE(server.start()) << server.log();
    ASSERT_EQ(net_get(server.port(), INSERT + "&name=Ann&score=36057").body, "ack");
    std::string many; // more arguments than a request may have
    for (int i = 0; i < 100; i++)
        many += "&a=1";
    const struct {
        std::string request;
        int status;
    } refusals[] = {
        {"DELETE " + BOARD + " HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        {"GET " + BOARD + " HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", 413},
        {"GET /api/v1/" + std::string(8200, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
        {"GET " + BOARD + " HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(8200, 'a') + "\r\n\r\n", 431},
        {"GET " + BOARD + many + " HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"GET /api/v1/leaderboard%00?game=vexmoor&mode=Story HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"GET /api/v1/nothing HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 404},
        {"GET /api/v1/leaderboard?game=vexmoor&mode=Story&limit=0 HTTP/1.1\r\nHost: x\r\nConnection: "
         "close\r\n\r\n",
         400},
    };
    for (const auto &r : refusals) {
        std::string answer = net_exchange(server.port(), r.request);
        EXPECT_EQ(status_of(answer), r.status) << answer.substr(0, 200);
        EXPECT_EQ(header_of(answer, "Content-Type"), "application/json; charset=utf-8")
            << answer.substr(0, 300);
        nlohmann::json body = nlohmann::json::parse(body_of(answer), nullptr, false);
        EXPECT_TRUE(body.is_object() && body["error"].is_string()) << r.status << ": " << body_of(answer);
        if (r.status == 405) {
            EXPECT_EQ(header_of(answer, "Allow"), "GET, HEAD");
        }
    }
    // The log says why, not how many bytes the answer had.
    EXPECT_NE(server.log().find(" 405 Error: only GET is served"), std::string::npos) << server.log();
    EXPECT_NE(server.log().find("/api/v1/leaderboard 400 Error: bad argument limit"), std::string::npos)
        << server.log();

    for (const std::string &target :
         {BOARD, std::string("/api/v1/player?game=vexmoor&mode=Story&name=Ann")}) {
        std::string first = net_exchange(
            server.port(), "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        ASSERT_EQ(status_of(first), 200) << first;
        EXPECT_EQ(header_of(first, "Access-Control-Allow-Origin"), "*");
        EXPECT_EQ(header_of(first, "Cache-Control"), "public, max-age=5");
        std::string tag = header_of(first, "ETag");
        ASSERT_EQ(tag.size(), 18u) << first;
        // The same answer is not sent again; a changed board is.
        std::string again = net_exchange(
            server.port(), "GET " + target +
                               " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nIf-None-Match: \"other\", W/" +
                               tag + "\r\n\r\n");
        EXPECT_EQ(status_of(again), 304) << again;
        EXPECT_EQ(body_of(again), "");
        EXPECT_EQ(header_of(again, "ETag"), tag);
        std::string stale = net_exchange(
            server.port(),
            "GET " + target +
                " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nIf-None-Match: \"0000000000000000\"\r\n\r\n");
        EXPECT_EQ(status_of(stale), 200) << stale;
    }
    std::string before = header_of(
        net_exchange(server.port(), "GET " + BOARD + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"),
        "ETag");
    ASSERT_EQ(net_get(server.port(), INSERT + "&name=Bo&score=36060").body, "ack");
    std::string after = net_exchange(
        server.port(), "GET " + BOARD + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nIf-None-Match: " +
                           before + "\r\n\r\n");
    EXPECT_EQ(status_of(after), 200) << after;
    EXPECT_NE(header_of(after, "ETag"), before);
    // The game's protocol is never cached.
    std::string query =
        net_exchange(server.port(), "GET " + QUERY + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(header_of(query, "Cache-Control"), "no-store");
    EXPECT_EQ(header_of(query, "ETag"), "");
}

} // namespace
