// The service's read-only JSON API, parsed as a client would parse it.
#include "server/service.h"
#include "server/store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace
{

// These tests store unchecked scores and read them back, so every score is listed.
const bool listing_everything = [] {
    service_require_verified = false;
    return true;
}();

using nlohmann::json;

class Api : public testing::Test
{
  protected:
    void SetUp() override
    {
        std::string error;
        store = store_open(":memory:", &error);
        ASSERT_NE(store, nullptr) << error;
    }
    void TearDown() override { store_close(store); }

    void insert(const std::string &board, const std::string &name, const std::string &score,
                const std::string &more = "")
    {
        ASSERT_EQ(
            service_handle(store, SERVICE_INSERT_PATH, board + "&name=" + name + "&score=" + score + more)
                .body,
            "ack");
    }
    // The answer's JSON, after checking its status and type.
    json get(const char *path, const std::string &query, int status = 200)
    {
        SERVICE_RESPONSE r = service_handle(store, path, query);
        EXPECT_EQ(r.status, status) << query;
        EXPECT_EQ(std::string(r.content_type), "application/json; charset=utf-8");
        // Safe to put inside HTML as it is.
        EXPECT_EQ(r.body.find_first_of("<>"), std::string::npos) << r.body;
        return json::parse(r.body);
    }

    STORE *store = nullptr;
};

const std::string STORY = "game=vexmoor&version=1.1&mode=Story&option=0";

TEST_F(Api, LeaderboardGivesRankedEntriesWithEveryField)
{
    // Quotes, a backslash, markup, right-to-left text and a line separator, each decoded by the client.
    const std::string names[] = {"say \"hi\" \\o/", "<script>alert('x')</script>",
                                 "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", "line\xe2\x80\xa8sep"};
    const char *encoded[] = {"say+%22hi%22+%5Co%2F", "%3Cscript%3Ealert(%27x%27)%3C%2Fscript%3E",
                             "%D7%A9%D7%9C%D7%95%D7%9D", "line%E2%80%A8sep"};
    for (int i = 0; i < 4; i++)
        insert(STORY, encoded[i], std::to_string(57 + 3 * (10 - i)),
               "&extra=e" + std::to_string(i) + "&id=" + std::string(31, '0') + std::to_string(i));
    insert(STORY, "big", "18446744073709551615");
    ASSERT_EQ(store_set_verdict(store, std::string(31, '0') + "1", STORE_VERIFIED), STORE_MARKED);
    ASSERT_EQ(store_set_verdict(store, std::string(31, '0') + "2", STORE_REFUTED), STORE_MARKED);

    // version and option default to the game's; limit to ten.
    json board = get(SERVICE_API_LEADERBOARD_PATH, "game=vexmoor&mode=Story");
    EXPECT_EQ(board["game"], "vexmoor");
    EXPECT_EQ(board["version"], "1.1");
    EXPECT_EQ(board["mode"], "Story");
    EXPECT_EQ(board["option"], "0");
    EXPECT_EQ(board["ascend"], false);
    ASSERT_EQ(board["entries"].size(), 5u);
    json first = board["entries"][0];
    EXPECT_EQ(first["rank"], 1);
    EXPECT_EQ(first["name"], "big");
    EXPECT_EQ(first["score"], "18446744073709551615"); // exact, as a string
    EXPECT_EQ(first["points"], "6148914691236517186"); // past what a JSON number holds exactly
    EXPECT_TRUE(first["verified"].is_null());
    for (int i = 0; i < 4; i++) {
        json entry = board["entries"][i + 1];
        EXPECT_EQ(entry["rank"], i + 2);
        EXPECT_EQ(entry["name"], names[i]);
        EXPECT_EQ(entry["score"], std::to_string(57 + 3 * (10 - i)));
        EXPECT_EQ(entry["points"], std::to_string(10 - i));
        EXPECT_EQ(entry["extra"], "e" + std::to_string(i));
    }
    EXPECT_EQ(board["entries"][2]["verified"], true);
    EXPECT_EQ(board["entries"][3]["verified"], false);

    json lowest =
        get(SERVICE_API_LEADERBOARD_PATH, "game=vexmoor&mode=Story&version=1.1&option=0&ascend=true&limit=2");
    ASSERT_EQ(lowest["entries"].size(), 2u);
    EXPECT_EQ(lowest["entries"][0]["name"], names[3]);
    EXPECT_EQ(lowest["ascend"], true);
    // Another game's board has no points: its scores are not coded as the game's.
    insert("game=other&version=2&mode=m&option=x", "n", "5");
    json other = get(SERVICE_API_LEADERBOARD_PATH, "game=other&mode=m&version=2&option=x");
    ASSERT_EQ(other["entries"].size(), 1u);
    EXPECT_FALSE(other["entries"][0].contains("points"));
    EXPECT_TRUE(get(SERVICE_API_LEADERBOARD_PATH, "game=vexmoor&mode=Eternal")["entries"].empty());
    // Stored scores the game's code never makes have no points either.
    for (const char *stored : {"5", "56", "58"})
        insert("game=vexmoor&version=1.1&mode=Eternal&option=0", "odd", stored);
    json odd = get(SERVICE_API_LEADERBOARD_PATH, "game=vexmoor&mode=Eternal");
    ASSERT_EQ(odd["entries"].size(), 3u);
    for (const json &entry : odd["entries"])
        EXPECT_FALSE(entry.contains("points")) << entry;
}

TEST_F(Api, PlayerGivesBestAndRankOrNull)
{
    insert(STORY, "a", "300");
    insert(STORY, "b", "200");
    insert(STORY, "a", "100");
    insert(STORY, "c", "200"); // ties with b, arrived later
    json c = get(SERVICE_API_PLAYER_PATH, "game=vexmoor&mode=Story&name=c");
    EXPECT_EQ(c["name"], "c");
    EXPECT_EQ(c["best"]["rank"], 3);
    EXPECT_EQ(c["best"]["score"], "200");
    json a = get(SERVICE_API_PLAYER_PATH, "game=vexmoor&mode=Story&name=a");
    EXPECT_EQ(a["best"]["rank"], 1);
    EXPECT_EQ(a["best"]["score"], "300");
    EXPECT_TRUE(get(SERVICE_API_PLAYER_PATH, "game=vexmoor&mode=Story&name=nobody")["best"].is_null());
    EXPECT_TRUE(get(SERVICE_API_PLAYER_PATH, "game=vexmoor&mode=Eternal&name=a")["best"].is_null());
}

TEST_F(Api, RankFarDownTheBoardIsExact)
{
    INSERT_REQUEST request;
    request.board = {"vexmoor", "1.1", "Story", "0"};
    request.name = "ahead";
    request.score = 1000;
    for (int i = 0; i < 12000; i++)
        ASSERT_TRUE(store_insert(store, request));
    insert(STORY, "me", "999");
    json me = get(SERVICE_API_PLAYER_PATH, "game=vexmoor&mode=Story&name=me");
    EXPECT_EQ(me["best"]["rank"], 12001);
    EXPECT_FALSE(me["best"].contains("below"));
    EXPECT_EQ(me["best"]["score"], "999");
    std::string page = service_handle(store, "/", "name=me").body;
    EXPECT_NE(page.find("<tr><td>Story</td><td class=\"rank\">12001.</td><td class=\"score\">314</td>"),
              std::string::npos);
}

TEST_F(Api, BadArgumentsGetAJsonErrorAnd4xx)
{
    const struct {
        const char *path;
        std::string query;
        const char *error;
        int status;
    } cases[] = {
        {SERVICE_API_LEADERBOARD_PATH, "mode=Story", "missing argument game", 400},
        {SERVICE_API_LEADERBOARD_PATH, "game=vexmoor", "missing argument mode", 400},
        {SERVICE_API_LEADERBOARD_PATH, "game=vexmoor&mode=Story&limit=0", "bad argument limit", 400},
        {SERVICE_API_LEADERBOARD_PATH, "game=vexmoor&mode=Story&limit=101", "bad argument limit", 400},
        {SERVICE_API_LEADERBOARD_PATH, "game=vexmoor&mode=Story&ascend=yes", "bad argument ascend", 400},
        {SERVICE_API_LEADERBOARD_PATH, "game=vexmoor&mode=Story&version=", "bad argument version", 400},
        {SERVICE_API_LEADERBOARD_PATH, "game=" + std::string(64, 'g') + "&mode=Story", "bad argument game",
         400},
        {SERVICE_API_LEADERBOARD_PATH, "game=vexmoor&mode=Story&name=a", "unknown argument", 400},
        {SERVICE_API_LEADERBOARD_PATH, "game=vexmoor&mode=Story&mode=Eternal", "argument mode given twice",
         400},
        {SERVICE_API_LEADERBOARD_PATH, "game=vexmoor&mode=%E2%9C", "bad argument mode", 400},
        {SERVICE_API_LEADERBOARD_PATH, "game=vexmoor&mode=Story&", "malformed query", 400},
        {SERVICE_API_PLAYER_PATH, "game=vexmoor&mode=Story", "missing argument name", 400},
        {SERVICE_API_PLAYER_PATH, "game=vexmoor&mode=Story&name=" + std::string(256, 'n'),
         "bad argument name", 400},
        {SERVICE_API_PLAYER_PATH, "game=vexmoor&mode=Story&name=a%0Ab", "bad argument name", 400},
        {SERVICE_API_PLAYER_PATH, "game=vexmoor&mode=Story&name=a&limit=3", "unknown argument", 400},
        {"/api/v1/other", "", "no such page", 404},
        {"/api/v2/leaderboard", "game=vexmoor&mode=Story", "no such page", 404},
    };
    for (const auto &c : cases) {
        json answer = get(c.path, c.query, c.status);
        EXPECT_EQ(answer, json({{"error", c.error}})) << c.path << "?" << c.query.substr(0, 80);
    }
}

TEST(ServiceJson, StringsEscapeWhatJsonAndHtmlNeed)
{
    EXPECT_EQ(service_json_string("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(service_json_string("</script>&"), "\"\\u003c/script\\u003e\\u0026\"");
    EXPECT_EQ(service_json_string(std::string("\x01\x1f\n", 3)), "\"\\u0001\\u001f\\u000a\"");
    EXPECT_EQ(service_json_string("\xe2\x80\xa8\xe2\x80\xa9\xe2\x80\xa7"), "\"\\u2028\\u2029\xe2\x80\xa7\"");
    EXPECT_EQ(service_json_string("\xd7\xa9 \xc3\xab"), "\"\xd7\xa9 \xc3\xab\"");
}

} // namespace
