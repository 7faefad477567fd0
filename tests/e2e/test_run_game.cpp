// scripts/run-game, which `make run` calls: without a display it says so and starts nothing, and
// it stops the leaderboard service it started when the game fails.
#include "support/shell_x11.h"
#include "support/test_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{

using testing::HasSubstr;
using testing::MatchesRegex;

SHELL_OUTCOME run(const std::vector<std::string> &argv,
                  const std::map<std::string, std::string> &changes = {}, double timeout = 10.0)
{
    return shell_run_to_end(argv, test_env_make_dir("elsewhere"), changes, timeout);
}

TEST(RunGame, WithoutADisplayItSaysSoInOneLineAndStopsWhatItStarted)
{
    const std::string run_game = std::string(VEXMOOR_SOURCE_DIR) + "/scripts/run-game";
    auto service_answers = [] {
        return run({"bash", "-c", "(exec 3<>/dev/tcp/127.0.0.1/8642) 2>/dev/null"}).status == 0;
    };
    // Nothing is started when there is plainly no X server to show the game.
    for (const char *display : {"", ":97"}) {
        SCOPED_TRACE(display);
        SHELL_OUTCOME o = run({run_game, test_build_dir()}, {{"DISPLAY", display}});
        EXPECT_EQ(o.status, 1);
        EXPECT_LT(o.seconds, 2.0);
        EXPECT_EQ(o.out, "");
        EXPECT_THAT(o.err, MatchesRegex("run-game: no display to show the game on [^\n]*xvfb-run[^\n]*\n"));
    }
    // A display the script cannot check fails in the game, and the service started for it is stopped.
    if (service_answers())
        GTEST_SKIP() << "a leaderboard service already answers on the default port";
    SHELL_OUTCOME o = run({run_game, test_build_dir()}, {{"DISPLAY", "127.0.0.1:97"}}, 20.0);
    EXPECT_NE(o.status, 0);
    EXPECT_THAT(o.out, HasSubstr("run-game: leaderboard service on http://127.0.0.1:8642"));
    EXPECT_THAT(o.out, HasSubstr("Failed to create display!"));
    EXPECT_FALSE(service_answers());
}

} // namespace
