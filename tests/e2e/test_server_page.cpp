// The leaderboard service's page in a real browser (headless Chromium): it lists the top ten of
// each mode, and a name that is markup shows as text and never runs.
#include "ivranet/leaderboard.h"
#include "ivranet/score_code.h"

#include "support/net_server.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace
{

// The DOM Chromium built from url after running the page's scripts.
std::string dump_dom(const std::string &url)
{
    std::string command = "timeout 60 chromium --headless --disable-gpu --no-first-run "
                          "--disable-background-networking --disable-component-update --disable-sync "
                          "--user-data-dir=" +
                          test_env_make_dir("chromium") + " ";
    // Chromium's sandbox cannot start as root.
    if (geteuid() == 0)
        command += "--no-sandbox ";
    command += "--dump-dom '" + url + "' 2>/dev/null";
    std::string dom;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return dom;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        dom.append(chunk, n);
    pclose(pipe);
    return dom;
}

size_t count(const std::string &text, const std::string &what)
{
    size_t found = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        found++;
    return found;
}

TEST(ServerPage, ChromiumShowsTopTenAndMarkupNamesAsText)
{
    NetServer server;
    ASSERT_TRUE(server.start()) << server.log();
    const std::string insert = server.insert_url();
    for (int i = 1; i <= 12; i++) {
        std::string name = "Player " + std::to_string(i);
        ASSERT_TRUE(ivranet_upload_score(insert.c_str(), "vexmoor", "1.1", "Story", "0", name.c_str(),
                                         ivranet_encode_score(1000 * i), nullptr));
    }
    const char *hostile[] = {"<script>document.body.setAttribute('data-pwned','1')</script>",
                             "<img src=x onerror=\"document.body.setAttribute('data-pwned','2')\">"};
    for (int i = 0; i < 2; i++)
        ASSERT_TRUE(ivranet_upload_score(insert.c_str(), "vexmoor", "1.1", "Eternal", "0", hostile[i],
                                         ivranet_encode_score(50 - i), nullptr));

    std::string dom = dump_dom(server.base() + "/");
    ASSERT_NE(dom.find("Vexmoor leaderboards"), std::string::npos) << dom;
    // Story: the best ten in order, decoded; the two lowest are not shown.
    size_t story = dom.find("<table id=\"Story\">");
    size_t eternal = dom.find("<table id=\"Eternal\">");
    ASSERT_NE(story, std::string::npos) << dom;
    ASSERT_NE(eternal, std::string::npos) << dom;
    std::string story_table = dom.substr(story, dom.find("</table>", story) - story);
    EXPECT_EQ(count(story_table, "<td class=\"name\">"), 10u);
    EXPECT_LT(story_table.find(">Player 12<"), story_table.find(">Player 3<"));
    EXPECT_NE(story_table.find("<td class=\"name\">Player 12</td><td class=\"score\">12000</td>"),
              std::string::npos)
        << story_table;
    EXPECT_EQ(story_table.find(">Player 2<"), std::string::npos);
    EXPECT_EQ(story_table.find(">Player 1<"), std::string::npos);
    EXPECT_NE(dom.find("No scores yet."), std::string::npos); // Story-Easy has none

    // The markup names are text in their cells; neither ran.
    EXPECT_NE(dom.find("&lt;script&gt;document.body.setAttribute('data-pwned','1')&lt;/script&gt;"),
              std::string::npos)
        << dom;
    EXPECT_NE(dom.find("&lt;img src=x onerror=\"document.body.setAttribute('data-pwned','2')\"&gt;"),
              std::string::npos)
        << dom;
    EXPECT_EQ(dom.find("data-pwned=\""), std::string::npos) << dom;
    EXPECT_EQ(dom.find("<img"), std::string::npos) << dom;
    EXPECT_EQ(server.stop(), 0);
}

} // namespace
