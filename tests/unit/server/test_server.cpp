// The leaderboard service's request handling, storage, page and log, in process on a private
// database.
#include "server/client_address.h"
#include "server/log.h"
#include "server/paths.h"
#include "server/rate_limit.h"
#include "server/request.h"
#include "server/service.h"
#include "server/store.h"

#include "support/net_server.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

// These tests store unchecked scores and read them back, so every score is listed.
const bool listing_everything = [] {
    service_require_verified = false;
    return true;
}();

const std::string BOARD = "game=vexmoor&version=1.1&mode=Story&option=0";

class Service : public testing::Test
{
  protected:
    void SetUp() override
    {
        std::string error;
        store = store_open(":memory:", &error);
        ASSERT_NE(store, nullptr) << error;
    }
    void TearDown() override { store_close(store); }

    SERVICE_RESPONSE insert(const std::string &name, const std::string &score, const std::string &more = "")
    {
        return service_handle(store, SERVICE_INSERT_PATH, BOARD + "&name=" + name + "&score=" + score + more);
    }
    std::string query(const std::string &arguments)
    {
        return service_handle(store, SERVICE_QUERY_PATH, BOARD + arguments).body;
    }
    static std::string table(const std::vector<std::pair<std::string, std::string>> &rows)
    {
        std::string body = "Leaderboard\r\n\r\n";
        for (const auto &row : rows)
            body += " name: " + row.first + "\r\n score: " + row.second + "\r\n extra: \r\n\r\n";
        return body;
    }

    STORE *store = nullptr;
};

TEST_F(Service, OrdersBestFirstTiesByArrivalAndAscendLowestFirst)
{
    const char *rows[][2] = {{"a", "50"}, {"b", "70"}, {"c", "50"}, {"d", "10"}, {"e", "70"}};
    for (const auto &row : rows)
        ASSERT_EQ(insert(row[0], row[1]).body, "ack");
    EXPECT_EQ(query("&limit=10"), table({{"b", "70"}, {"e", "70"}, {"a", "50"}, {"c", "50"}, {"d", "10"}}));
    EXPECT_EQ(query("&ascend=true&limit=10"),
              table({{"d", "10"}, {"a", "50"}, {"c", "50"}, {"b", "70"}, {"e", "70"}}));
    EXPECT_EQ(query("&ascend=false&limit=2"), table({{"b", "70"}, {"e", "70"}}));
    EXPECT_EQ(query("&limit=1"), table({{"b", "70"}}));
    // Another mode's board is separate.
    EXPECT_EQ(
        service_handle(store, SERVICE_QUERY_PATH, "game=vexmoor&version=1.1&mode=Eternal&option=0&limit=5")
            .body,
        table({}));
}

TEST_F(Service, KeepsEveryScoreAndTheWhole64BitRange)
{
    ASSERT_EQ(insert("a", "18446744073709551615").body, "ack");
    ASSERT_EQ(insert("a", "0").body, "ack");
    ASSERT_EQ(insert("a", "9223372036854775808").body, "ack");
    ASSERT_EQ(insert("a", "9223372036854775807").body, "ack");
    ASSERT_EQ(insert("a", "0").body, "ack");
    EXPECT_EQ(query("&limit=100"), table({{"a", "18446744073709551615"},
                                          {"a", "9223372036854775808"},
                                          {"a", "9223372036854775807"},
                                          {"a", "0"},
                                          {"a", "0"}}));
}

TEST_F(Service, StoresNamesAndExtraExactlyAsGiven)
{
    // Decoded: "Robert'); DROP TABLE entries;--", "A&B=C%", UTF-8 "Zoë ✓", and an extra with ":".
    ASSERT_EQ(insert("Robert%27%29%3B%20DROP%20TABLE%20entries%3B--", "3").body, "ack");
    ASSERT_EQ(insert("A%26B%3DC%25", "2", "&extra=t%3A%201").body, "ack");
    ASSERT_EQ(insert("Zo%C3%AB+%E2%9C%93", "1").body, "ack");
    EXPECT_EQ(query("&limit=3"), "Leaderboard\r\n\r\n"
                                 " name: Robert'); DROP TABLE entries;--\r\n score: 3\r\n extra: \r\n\r\n"
                                 " name: A&B=C%\r\n score: 2\r\n extra: t: 1\r\n\r\n"
                                 " name: Zo\xc3\xab \xe2\x9c\x93\r\n score: 1\r\n extra: \r\n\r\n");
}

struct Refusal {
    const char *path;
    std::string query;
    const char *error;
};

TEST_F(Service, RefusesBadRequestsWithAnErrorAndStoresNothing)
{
    const std::string name255(255, 'n');
    const std::string long_key(64, 'k');
    std::string many;
    for (int i = 0; i < 3000; i++)
        many += "&x" + std::to_string(i) + "=1";
    const Refusal cases[] = {
        {SERVICE_INSERT_PATH, BOARD + "&name=a", "Error: missing argument score"},
        {SERVICE_INSERT_PATH, BOARD + "&score=1", "Error: missing argument name"},
        {SERVICE_INSERT_PATH, "version=1.1&mode=Story&option=0&name=a&score=1",
         "Error: missing argument game"},
        {SERVICE_INSERT_PATH, "", "Error: missing argument game"},
        {SERVICE_INSERT_PATH, BOARD + "&name=&score=1", "Error: bad argument name"},
        {SERVICE_INSERT_PATH, BOARD + "&name=" + name255 + "n&score=1", "Error: bad argument name"},
        {SERVICE_INSERT_PATH, BOARD + "&name=a&score=-1", "Error: bad argument score"},
        {SERVICE_INSERT_PATH, BOARD + "&name=a&score=12a", "Error: bad argument score"},
        {SERVICE_INSERT_PATH, BOARD + "&name=a&score=", "Error: bad argument score"},
        {SERVICE_INSERT_PATH, BOARD + "&name=a&score=%2B1", "Error: bad argument score"},
        {SERVICE_INSERT_PATH, BOARD + "&name=a&score=18446744073709551616", "Error: bad argument score"},
        {SERVICE_INSERT_PATH, BOARD + "&name=a&score=99999999999999999999", "Error: bad argument score"},
        {SERVICE_INSERT_PATH, BOARD + "&name=a%00b&score=1", "Error: bad argument name"},
        {SERVICE_INSERT_PATH, BOARD + "&name=a%0D%0A%20score:%205&score=1", "Error: bad argument name"},
        {SERVICE_INSERT_PATH, BOARD + "&name=%FF&score=1", "Error: bad argument name"},
        {SERVICE_INSERT_PATH, BOARD + "&name=%C0%AF&score=1", "Error: bad argument name"},
        {SERVICE_INSERT_PATH, BOARD + "&name=%ED%A0%80&score=1", "Error: bad argument name"},
        {SERVICE_INSERT_PATH, BOARD + "&name=%E2%9C&score=1", "Error: bad argument name"},
        {SERVICE_INSERT_PATH, BOARD + "&name=a&score=1&extra=" + name255 + "x", "Error: bad argument extra"},
        {SERVICE_INSERT_PATH, BOARD + "&name=a%2&score=1", "Error: malformed percent-encoding"},
        {SERVICE_INSERT_PATH, BOARD + "&name=a%zz&score=1", "Error: malformed percent-encoding"},
        {SERVICE_INSERT_PATH, BOARD + "&name=a&score=1&", "Error: malformed query"},
        {SERVICE_INSERT_PATH, BOARD + "&name&score=1", "Error: malformed query"},
        {SERVICE_INSERT_PATH, BOARD + "&=a&score=1", "Error: malformed query"},
        {SERVICE_INSERT_PATH, BOARD + "&name=a&name=b&score=1", "Error: argument name given twice"},
        {SERVICE_INSERT_PATH, BOARD + "&name=a&score=1&limit=3", "Error: unknown argument"},
        {SERVICE_INSERT_PATH, BOARD + "&name=a&score=1" + many, "Error: too many arguments"},
        {SERVICE_INSERT_PATH, "game=" + long_key + "&version=1.1&mode=Story&option=0&name=a&score=1",
         "Error: bad argument game"},
        {SERVICE_INSERT_PATH, BOARD + "&name=a&score=1&id=", "Error: bad argument id"},
        {SERVICE_INSERT_PATH, BOARD + "&name=a&score=1&id=" + std::string(31, 'a'), "Error: bad argument id"},
        {SERVICE_INSERT_PATH, BOARD + "&name=a&score=1&id=" + std::string(33, 'a'), "Error: bad argument id"},
        {SERVICE_INSERT_PATH, BOARD + "&name=a&score=1&id=" + std::string(31, 'a') + "g",
         "Error: bad argument id"},
        {SERVICE_INSERT_PATH, BOARD + "&name=a&score=1&id=" + std::string(30, 'a') + "%20a",
         "Error: bad argument id"},
        {SERVICE_INSERT_PATH,
         BOARD + "&name=a&score=1&id=" + std::string(32, 'a') + "&id=" + std::string(32, 'b'),
         "Error: argument id given twice"},
        {SERVICE_QUERY_PATH, BOARD + "&limit=10&id=" + std::string(32, 'a'), "Error: unknown argument"},
        {SERVICE_QUERY_PATH, BOARD, "Error: missing argument limit"},
        {SERVICE_QUERY_PATH, BOARD + "&limit=0", "Error: bad argument limit"},
        {SERVICE_QUERY_PATH, BOARD + "&limit=101", "Error: bad argument limit"},
        {SERVICE_QUERY_PATH, BOARD + "&limit=-5", "Error: bad argument limit"},
        {SERVICE_QUERY_PATH, BOARD + "&limit=99999999999999999999999", "Error: bad argument limit"},
        {SERVICE_QUERY_PATH, BOARD + "&limit=10&ascend=yes", "Error: bad argument ascend"},
        {SERVICE_QUERY_PATH, BOARD + "&limit=10&name=a", "Error: unknown argument"},
        {SERVICE_QUERY_PATH, "game=vexmoor&version=1.1&mode=&option=0&limit=10", "Error: bad argument mode"},
        {"/other.php", BOARD, "Error: no such page"},
    };
    for (const Refusal &c : cases) {
        SERVICE_RESPONSE response = service_handle(store, c.path, c.query);
        EXPECT_EQ(response.body, c.error) << c.path << "?" << c.query.substr(0, 120);
        EXPECT_GE(response.status, 400);
        EXPECT_LT(response.status, 500);
    }
    // A 255-byte name and a 255-byte extra are the longest accepted; nothing refused was stored.
    EXPECT_EQ(insert(name255, "1", "&extra=" + name255).body, "ack");
    EXPECT_EQ(query("&limit=100"),
              "Leaderboard\r\n\r\n name: " + name255 + "\r\n score: 1\r\n extra: " + name255 + "\r\n\r\n");
}

TEST_F(Service, TopQueriesReadTheIndexWithoutSorting)
{
    for (bool ascend : {false, true}) {
        std::string plan = store_query_plan(store, ascend);
        EXPECT_NE(plan.find("USING INDEX"), std::string::npos) << plan;
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
    }
}

TEST_F(Service, PageShowsTopHundredPerModeEscapedDecodedAndJudged)
{
    for (int i = 0; i < 102; i++) {
        char id[33];
        snprintf(id, sizeof(id), "%032x", i);
        ASSERT_EQ(
            insert("p" + std::to_string(i), std::to_string(57 + 3 * (1000 + i)), std::string("&id=") + id)
                .body,
            "ack");
    }
    ASSERT_EQ(store_set_verdict(store, "00000000000000000000000000000065", STORE_VERIFIED),
              STORE_MARKED); // p101
    ASSERT_EQ(store_set_verdict(store, "00000000000000000000000000000064", STORE_REFUTED),
              STORE_MARKED); // p100
    EXPECT_EQ(store_set_verdict(store, std::string(32, 'f'), STORE_VERIFIED), STORE_NO_SUCH_ID);
    ASSERT_EQ(service_handle(store, SERVICE_INSERT_PATH,
                             "game=vexmoor&version=1.1&mode=Eternal&option=0&name=%3Cscript%3Ealert(1)%3C%"
                             "2Fscript%3E&score=60")
                  .body,
              "ack");
    SERVICE_RESPONSE page = service_handle(store, "/", "");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(std::string(page.content_type).rfind("text/html", 0), 0u);
    const std::string &html = page.body;
    EXPECT_NE(html.find("<td class=\"rank\">1.</td><td class=\"name\"><bdi>p101</bdi></td><td "
                        "class=\"score\">1101</td><td class=\"verified\">verified</td>"),
              std::string::npos);
    EXPECT_NE(
        html.find("<bdi>p100</bdi></td><td class=\"score\">1100</td><td class=\"refuted\">refuted</td>"),
        std::string::npos);
    EXPECT_NE(html.find("<td class=\"rank\">100.</td><td class=\"name\"><bdi>p2</bdi></td><td "
                        "class=\"score\">1002</td><td class=\"unchecked\">unchecked</td>"),
              std::string::npos);
    EXPECT_EQ(html.find(">p1<"), std::string::npos); // the 101st and 102nd are not shown
    EXPECT_EQ(html.find(">p0<"), std::string::npos);
    EXPECT_NE(html.find("<bdi>&lt;script&gt;alert(1)&lt;/script&gt;</bdi></td><td class=\"score\">1</td>"),
              std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_NE(html.find("No scores yet."), std::string::npos); // Story-Easy is empty
    EXPECT_EQ(html.find("id=\"player\""), std::string::npos);

    // A player's best and rank, found by name; hidden from the top hundred or not.
    std::string mine = service_handle(store, "/", "name=p1").body;
    EXPECT_NE(mine.find("value=\"p1\""), std::string::npos);
    EXPECT_NE(mine.find("<tr><td>Story</td><td class=\"rank\">101.</td><td class=\"score\">1001</td>"),
              std::string::npos)
        << mine.substr(0, 2000);
    EXPECT_NE(mine.find("<tr><td>Eternal</td><td class=\"none\" colspan=\"4\">No score yet.</td></tr>"),
              std::string::npos);
    std::string hostile = service_handle(store, "/", "name=%3Cscript%3Ealert(1)%3C%2Fscript%3E").body;
    EXPECT_EQ(hostile.find("<script"), std::string::npos);
    EXPECT_NE(hostile.find("<tr><td>Eternal</td><td class=\"rank\">1.</td>"), std::string::npos);
    EXPECT_NE(hostile.find("value=\"&lt;script&gt;alert(1)&lt;/script&gt;\""), std::string::npos);
    // The form's empty field is the page without a player; anything else the page takes is refused.
    EXPECT_EQ(service_handle(store, "/", "name=").body, html);
    for (const char *bad : {"name=%00", "other=1", "name=a&name=b", "name=%ZZ"}) {
        SERVICE_RESPONSE r = service_handle(store, "/", bad);
        EXPECT_EQ(r.status, 400) << bad;
        EXPECT_EQ(r.body.rfind("Error: ", 0), 0u) << bad;
    }
}

TEST(ServiceText, RefusalsAreErrorMessagesAndNeverA500)
{
    const struct {
        int status;
        int answered;
        const char *body;
    } cases[] = {
        {404, 404, "Error: no such page"},        {405, 405, "Error: only GET is served"},
        {414, 414, "Error: request too large"},   {431, 431, "Error: request too large"},
        {503, 503, "Error: service unavailable"}, {500, 400, "Error: bad request"},
        {200, 400, "Error: bad request"},
    };
    for (const auto &c : cases) {
        SERVICE_RESPONSE r = service_refusal(c.status);
        EXPECT_EQ(r.status, c.answered) << c.status;
        EXPECT_EQ(r.body, c.body) << c.status;
    }
}

TEST(ServiceText, EscapesHtmlAndLogsNoQuery)
{
    EXPECT_EQ(service_html_escape("<a href=\"x\">'&'</a>"),
              "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
    const LOG_REQUEST forged = {"127.0.0.1", "GET", "/ivranet2/leaderboards/insert.php\r\n\"forged",
                                200,         "ack", 1.25};
    std::string line = log_request_line(LOG_TEXT, forged);
    // An RFC 3339 time in UTC first.
    EXPECT_TRUE(net_begins_with_log_time(line) && line[24] == ' ') << line;
    EXPECT_NE(line.find(" 127.0.0.1 GET /ivranet2/leaderboards/insert.php??\"forged 200 ack 1.2ms"),
              std::string::npos)
        << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
    SERVICE_RESPONSE table = {200, "Leaderboard\r\n\r\n name: Secret\r\n", "text/plain"};
    EXPECT_EQ(service_outcome(table).find("Secret"), std::string::npos);
    // A log shipper reads each line as one JSON object, the same fields in it.
    nlohmann::json parsed = nlohmann::json::parse(log_request_line(LOG_JSON, forged));
    EXPECT_EQ(parsed["path"], "/ivranet2/leaderboards/insert.php??\"forged");
    EXPECT_EQ(parsed["status"], 200);
    EXPECT_EQ(parsed["outcome"], "ack");
    EXPECT_TRUE(net_begins_with_log_time(parsed["time"].get<std::string>()));
    parsed = nlohmann::json::parse(log_message_line(LOG_JSON, "vexmoor-leaderboard: \"stopped\""));
    EXPECT_EQ(parsed["message"], "vexmoor-leaderboard: \"stopped\"");
}

TEST(ServiceRateLimit, BucketsRefillAtTheRateAndForgetKeysRatherThanGrow)
{
    RATE_BUCKETS *buckets = rate_create(2, 3);
    auto t = std::chrono::steady_clock::time_point(std::chrono::hours(1));
    double wait = 0;
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(rate_take(buckets, "a", t, &wait)) << i;
    EXPECT_FALSE(rate_take(buckets, "a", t, &wait));
    EXPECT_DOUBLE_EQ(wait, 0.5);
    EXPECT_TRUE(rate_take(buckets, "b", t, &wait));
    EXPECT_TRUE(rate_take(buckets, "a", t + std::chrono::milliseconds(500), &wait));
    EXPECT_FALSE(rate_take(buckets, "a", t + std::chrono::milliseconds(500), &wait));
    // A million keys, each used once, are not all remembered.
    for (int i = 0; i < 1000000; i++)
        rate_take(buckets, std::to_string(i), t + std::chrono::seconds(i / 1000), &wait);
    EXPECT_LE(rate_keys(buckets), 16u * 16384u);
    rate_destroy(buckets);
}

TEST(ServiceClientAddress, TheRightmostUntrustedHopIsTheClient)
{
    const std::vector<std::string> trusted = {"10.0.0.1", "10.0.0.2", "::1"};
    const struct {
        const char *peer, *forwarded, *client;
    } cases[] = {
        {"192.0.2.5", "198.51.100.1", "192.0.2.5"},            // not a proxy: its header is not believed
        {"10.0.0.1", "", "10.0.0.1"},                          // a proxy that names nobody
        {"10.0.0.1", "198.51.100.1", "198.51.100.1"},          // one hop
        {"10.0.0.1", "6.6.6.6, 198.51.100.1", "198.51.100.1"}, // what the client wrote itself is not believed
        {"10.0.0.1", "198.51.100.1,10.0.0.2", "198.51.100.1"}, // proxies in a chain
        {"10.0.0.1", "10.0.0.2", "10.0.0.2"},                  // only proxies
        {"10.0.0.1", "6.6.6.6, junk", "10.0.0.1"},             // a hop that is no address ends the walk
        {"::1", " 2001:DB8::0:1 ", "2001:db8::1"},             // compared and logged in canonical form
    };
    for (const auto &c : cases)
        EXPECT_EQ(client_address_of(c.peer, c.forwarded, trusted), c.client) << c.peer << " " << c.forwarded;
}

TEST(ServicePaths, DefaultDatabaseFollowsXdgThenHome)
{
    std::string home = test_env_home();
    std::string saved = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
    std::string path;
    setenv("XDG_DATA_HOME", (home + "/xdg").c_str(), 1);
    ASSERT_TRUE(paths_default_db(&path));
    EXPECT_EQ(path, home + "/xdg/vexmoor-leaderboard/scores.db");
    setenv("XDG_DATA_HOME", "relative/dir", 1);
    ASSERT_TRUE(paths_default_db(&path));
    EXPECT_EQ(path, std::string(getenv("HOME")) + "/.local/share/vexmoor-leaderboard/scores.db");
    unsetenv("XDG_DATA_HOME");
    ASSERT_TRUE(paths_default_db(&path));
    EXPECT_EQ(path, std::string(getenv("HOME")) + "/.local/share/vexmoor-leaderboard/scores.db");
    setenv("XDG_DATA_HOME", saved.c_str(), 1);

    std::string db = test_env_make_dir("paths") + "/a/b/scores.db";
    ASSERT_TRUE(paths_make_parent(db));
    struct stat info;
    ASSERT_EQ(stat((db.substr(0, db.rfind('/'))).c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(paths_make_parent(db)); // already there
}

} // namespace
