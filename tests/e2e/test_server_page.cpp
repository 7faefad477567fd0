// The leaderboard service's page in a real browser (headless Chromium) and its JSON API through curl:
// the page lists each mode's board and finds a player, and a name that is markup, quotes or
// right-to-left text shows as text and never runs.
#include "ivranet/leaderboard.h"
#include "ivranet/score_code.h"

#include "support/net_server.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace
{

// The DOM Chromium built from url after running the page's scripts.
std::string dump_dom(const std::string &url)
{
    // The 60-second timeout ends a browser that hangs, and a fresh profile folder for each call
    // keeps state from one page load out of the next.
    std::string command = "timeout 60 chromium --headless --disable-gpu --no-first-run "
                          "--disable-background-networking --disable-component-update --disable-sync "
                          "--user-data-dir=" +
                          test_env_make_dir("chromium") + " ";
    // Chromium's sandbox cannot start as root.
    if (geteuid() == 0)
        command += "--no-sandbox ";
    // The single quotes stop the shell from reading the URL's special characters, so url must hold
    // no single quote itself; callers send it as %27. Dropping stderr leaves only the DOM in the
    // pipe.
    command += "--dump-dom '" + url + "' 2>/dev/null";
    std::string dom;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return dom;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        dom.append(chunk, n);
    // The exit status is not looked at: a browser that failed or timed out shows up as an empty or
    // short DOM, which the callers' searches then miss.
    pclose(pipe);
    return dom;
}

// Occurrences of what in text. The search resumes one character after each match, so overlapping
// matches count too: "aa" is found twice in "aaa".
size_t count(const std::string &text, const std::string &what)
{
    size_t found = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        found++;
    return found;
}

// Everything curl fetched from url.
std::string curl(const std::string &url)
{
    std::string body;
    // The quotes matter here because an unquoted & between query arguments would end the shell
    // command. A failed fetch gives an empty body, on which the JSON parser throws and fails the
    // test.
    FILE *pipe = popen(("curl -s --max-time 10 '" + url + "'").c_str(), "r");
    if (!pipe)
        return body;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        body.append(chunk, n);
    pclose(pipe);
    return body;
}

// The order is part of the tests: name i is uploaded with score 50 - i, so it ranks i + 1, and
// HOSTILE_IN_DOM must list the same names in the same order.
const char *const HOSTILE[] = {"<script>document.body.setAttribute('data-pwned','1')</script>",
                               "<img src=x onerror=\"document.body.setAttribute('data-pwned','2')\">",
                               "\"quoted\" & 'single'", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xe2\x80\xae RTL"};
// The same names as the DOM holds them once parsed: markup characters as entities.
const char *const HOSTILE_IN_DOM[] = {
    "&lt;script&gt;document.body.setAttribute('data-pwned','1')&lt;/script&gt;",
    "&lt;img src=x onerror=\"document.body.setAttribute('data-pwned','2')\"&gt;",
    "\"quoted\" &amp; 'single'",
    "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xe2\x80\xae RTL",
};

// Gives each test its own server, filled with twelve plain names on the Story board and the four
// hostile ones on Eternal. The other modes stay empty.
class ServerPage : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.log();
        const std::string insert = server.insert_url();
        // Uploaded from lowest to highest, 1000 to 12000, so a board in order of arrival would
        // come out reversed.
        for (int i = 1; i <= 12; i++) {
            std::string name = "Player " + std::to_string(i);
            ASSERT_TRUE(ivranet_upload_score(insert.c_str(), "vexmoor", "1.1", "Story", "0", name.c_str(),
                                             ivranet_encode_score(1000 * i), nullptr));
        }
        for (int i = 0; i < 4; i++)
            ASSERT_TRUE(ivranet_upload_score(insert.c_str(), "vexmoor", "1.1", "Eternal", "0", HOSTILE[i],
                                             ivranet_encode_score(50 - i), nullptr));
    }

    NetServer server;
};

TEST_F(ServerPage, ChromiumShowsEachModesBoardAndMarkupNamesAsText)
{
    std::string dom = dump_dom(server.base() + "/");
    ASSERT_NE(dom.find("Vexmoor leaderboards"), std::string::npos) << dom;
    // Story: every score in order, decoded.
    size_t story = dom.find("<table id=\"Story\">");
    size_t eternal = dom.find("<table id=\"Eternal\">");
    ASSERT_NE(story, std::string::npos) << dom;
    ASSERT_NE(eternal, std::string::npos) << dom;
    // Cut at the first closing tag after the Story table opens, so that rows of other boards are
    // not counted.
    std::string story_table = dom.substr(story, dom.find("</table>", story) - story);
    EXPECT_EQ(count(story_table, "<td class=\"name\">"), 12u);
    // 12000 must come before 3000, which fails if scores are sorted as text. The angle brackets
    // keep "Player 1" from matching "Player 12".
    EXPECT_LT(story_table.find(">Player 12<"), story_table.find(">Player 3<"));
    EXPECT_LT(story_table.find(">Player 2<"), story_table.find(">Player 1<"));
    EXPECT_NE(story_table.find("<td class=\"name\"><bdi>Player 12</bdi></td><td class=\"score\">12000</td>"),
              std::string::npos)
        << story_table;
    EXPECT_NE(dom.find("No scores yet."), std::string::npos); // Story-Easy has none

    // The hostile names are text in their cells; none ran.
    for (const char *name : HOSTILE_IN_DOM)
        EXPECT_NE(dom.find(std::string("<bdi>") + name + "</bdi>"), std::string::npos) << name << "\n" << dom;
    // A script that ran would leave data-pwned="1" or "2" on the body. The names shown as text
    // have a single quote after data-pwned, so this search with =" matches only a real attribute.
    EXPECT_EQ(dom.find("data-pwned=\""), std::string::npos) << dom;
    EXPECT_EQ(dom.find("<img"), std::string::npos) << dom;
    EXPECT_EQ(server.stop(), 0);
}

TEST_F(ServerPage, ChromiumFindsAPlayerByNameAsText)
{
    // The name as the page's form sends it: percent-encoded.
    std::string dom =
        dump_dom(server.base() + "/?name=%3Cscript%3Edocument.body.setAttribute(%27data-pwned%27%2C%271%27)"
                                 "%3C%2Fscript%3E");
    size_t player = dom.find("<table id=\"player\">");
    ASSERT_NE(player, std::string::npos) << dom;
    EXPECT_NE(dom.find(std::string("Best of <bdi>") + HOSTILE_IN_DOM[0] + "</bdi>"), std::string::npos)
        << dom;
    std::string section = dom.substr(player, dom.find("</table>", player) - player);
    // The first hostile name holds the top Eternal score, 50 - 0, and was never uploaded to Story,
    // so that row must say there is no score.
    EXPECT_NE(section.find("<tr><td>Eternal</td><td class=\"rank\">1.</td><td class=\"score\">50</td>"),
              std::string::npos)
        << section;
    EXPECT_NE(section.find("<tr><td>Story</td><td class=\"none\" colspan=\"4\">No score yet.</td>"),
              std::string::npos)
        << section;
    EXPECT_EQ(dom.find("data-pwned=\""), std::string::npos) << dom;

    // The percent-encoded bytes are those of HOSTILE[3], whose score is 50 - 3 = 47, in fourth
    // place.
    std::string rtl = dump_dom(server.base() + "/?name=%D7%A9%D7%9C%D7%95%D7%9D%20%E2%80%AE%20RTL");
    EXPECT_NE(rtl.find(std::string("Best of <bdi>") + HOSTILE_IN_DOM[3] + "</bdi>"), std::string::npos)
        << rtl;
    EXPECT_NE(rtl.find("<tr><td>Eternal</td><td class=\"rank\">4.</td><td class=\"score\">47</td>"),
              std::string::npos)
        << rtl;
    EXPECT_EQ(server.stop(), 0);
}

TEST_F(ServerPage, CurlGetsJsonThatParsesBackToTheNames)
{
    nlohmann::json board =
        nlohmann::json::parse(curl(server.base() + "/api/v1/leaderboard?game=vexmoor&mode=Eternal"));
    ASSERT_EQ(board["entries"].size(), 4u);
    for (int i = 0; i < 4; i++) {
        // Compared with the raw name, not the DOM form: the API must not put HTML entities in its
        // JSON. Points come as a string, the rank below as a number.
        EXPECT_EQ(board["entries"][i]["name"], HOSTILE[i]);
        EXPECT_EQ(board["entries"][i]["points"], std::to_string(50 - i));
    }
    nlohmann::json player = nlohmann::json::parse(
        curl(server.base() + "/api/v1/player?game=vexmoor&mode=Story&name=Player%2012"));
    EXPECT_EQ(player["best"]["rank"], 1);
    EXPECT_EQ(player["best"]["points"], "12000");
    // Without a fail option curl prints the body whatever the HTTP status, so the refusal can be
    // parsed. Comparing the whole object also rules out extra fields beside the error.
    nlohmann::json refusal =
        nlohmann::json::parse(curl(server.base() + "/api/v1/leaderboard?game=vexmoor&mode=Story&limit=0"));
    EXPECT_EQ(refusal, nlohmann::json({{"error", "bad argument limit"}}));
    // Stopped in the test body so that the result of the shutdown is checked as well.
    EXPECT_EQ(server.stop(), 0);
}

} // namespace
