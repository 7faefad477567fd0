// The recorded games of tests/replays play out as their expected lines say, each in a fresh
// verifier process as the service plays them: a change of the logic that alters any of them fails
// here until the logic version is raised and the games recorded again.
#include "game/play/game.h"
#include "game/record/replay.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace
{

std::string verify(const std::string &file, int *status)
{
    std::string out;
    FILE *p = popen((test_build_dir() + "/vexmoor-verify " + file + " 2>&1").c_str(), "r");
    if (!p)
        return out;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, p))
        out += buffer;
    int s = pclose(p);
    *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return out;
}

} // namespace

TEST(RecordedGames, EveryRecordedGamePlaysToItsExpectedEnd)
{
    const std::string dir = test_source_dir() + "/tests/replays/";
    std::ifstream list(dir + "expected.txt");
    ASSERT_TRUE(list) << "no " << dir << "expected.txt";
    std::string line;
    bool layout_seen[3] = {}, mode_seen[GAME_MODES] = {};
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string file;
        fields >> file;
        std::string expected;
        std::getline(fields >> std::ws, expected);
        SCOPED_TRACE(file);
        REPLAY replay;
        std::string reason;
        ASSERT_TRUE(replay_load((dir + file).c_str(), &replay, &reason, true)) << reason;
        EXPECT_STREQ(replay.game_version, GAME_LOGIC_VERSION)
            << "recorded under another logic version: record the games again under this one";
        int status = -1;
        EXPECT_EQ(verify(dir + file, &status), expected + "\n")
            << "the logic plays this game differently now: raise GAME_LOGIC_VERSION";
        EXPECT_EQ(status, 0);
        layout_seen[replay.layout] = mode_seen[replay.mode] = true;
    }
    // The games hold each layout a replay can hold, and every mode.
    for (bool seen : layout_seen)
        EXPECT_TRUE(seen);
    for (bool seen : mode_seen)
        EXPECT_TRUE(seen);
}
