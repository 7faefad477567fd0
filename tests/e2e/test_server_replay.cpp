// The real service over HTTP with the real verifier: a bot game recorded by the real game binary,
// its score inserted with an id and its replay posted, shows as the bot's once judged; a forged
// 2^64 - 1 with no replay, or with another game's replay, is unverified or refuted and absent under
// --require-verified; and a game the bot plays in the real game's window is kept marked as the
// bot's and never uploaded.
#include "ivranet/ivranet.h"
#include "ivranet/leaderboard.h"
#include "ivranet/score_code.h"
#include "support/net_server.h"
#include "support/shell_settings.h"
#include "support/shell_x11.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace
{

// Each id ties a replay to one inserted score: the test passes the same id to insert and to
// post_replay. The three must differ, or one player's replay would count for another's score.
constexpr char HONEST[] = "0123456789abcdef0123456789abcdef";
constexpr char FORGED[] = "ffffffffffffffffffffffffffffff01";
constexpr char SILENT[] = "ffffffffffffffffffffffffffffff02";

struct GAME {
    uint64_t score = 0;
    std::string replay;
};

// Failure is reported only through the result: the score stays 0 and the replay empty if the game
// cannot run or prints no score line. The caller has to check both before using them.
GAME bot_game(int seed)
{
    GAME g;
    std::string file = test_env_make_dir("bot") + "/game.vxr";
    std::string command = test_build_dir() + "/vexmoor --bot --headless --mode story-easy --seed " +
                          std::to_string(seed) + " --record " + file;
    FILE *p = popen(command.c_str(), "r");
    char line[128] = "";
    if (p && fgets(line, sizeof line, p))
        sscanf(line, "score %" SCNu64, &g.score);
    // pclose waits for the game to exit, so the recording is finished before it is opened below.
    if (p)
        pclose(p);
    std::ifstream in(file, std::ios::binary);
    g.replay.assign(std::istreambuf_iterator<char>(in), {});
    return g;
}

// The stored value is sent as given. Honest callers encode the score first, while the forgeries
// pass a raw 64-bit number.
void insert(const NetServer &server, const char *name, uint64_t stored, const char *id)
{
    EXPECT_EQ(ivranet_send_score(server.insert_url().c_str(), "vexmoor", "1.1", "Story-Easy", "0", name,
                                 stored, nullptr, id),
              IVRANET_UPLOAD_STORED);
}

IVRANET_UPLOAD post_replay(const NetServer &server, const char *id, const std::string &replay)
{
    std::string url = server.base() + IVRANET_REPLAY_PATH;
    // The length goes along with the pointer because a replay is binary and may contain zero
    // bytes.
    return ivranet_send_replay(url.c_str(), "vexmoor", "1.1", "Story-Easy", "0", id, replay.data(),
                               replay.size());
}

} // namespace

TEST(ServerReplay, ABotGamesReplayIsJudgedTheBotsAndNoneOfTheseStaysOnTheVerifiedBoard)
{
    GAME honest = bot_game(2026), other = bot_game(2027);
    ASSERT_GT(honest.score, 0u);
    ASSERT_GT(honest.replay.size(), 52u);
    std::string db;
    {
        NetServer server;
        ASSERT_TRUE(server.start()) << server.log();
        db = server.db();
        insert(server, "honest", ivranet_encode_score(honest.score), HONEST);
        insert(server, "forger", UINT64_MAX, FORGED);
        insert(server, "silent", UINT64_MAX - 1, SILENT);
        // Both are stored and acknowledged at once; their verdicts follow.
        EXPECT_EQ(post_replay(server, HONEST, honest.replay), IVRANET_UPLOAD_STORED);
        EXPECT_EQ(post_replay(server, FORGED, other.replay), IVRANET_UPLOAD_STORED);
        // A replay larger than any is refused before its body is read.
        EXPECT_EQ(post_replay(server, SILENT, std::string(9 << 20, 'V')), IVRANET_UPLOAD_REFUSED);
        for (int i = 0; i < 300 && (server.page_row("forger").find(">refuted<") == std::string::npos ||
                                    server.page_row("honest").find(">bot<") == std::string::npos);
             i++)
            usleep(100000);

        // The game reproduces, and the shipped bot played it.
        EXPECT_NE(server.page_row("honest").find(">bot<"), std::string::npos) << server.page_row("honest");
        EXPECT_NE(server.page_row("forger").find(">refuted<"), std::string::npos)
            << server.page_row("forger");
        std::string silent = server.page_row("silent");
        ASSERT_FALSE(silent.empty());
        EXPECT_EQ(silent.find(">verified<"), std::string::npos) << silent;
        EXPECT_EQ(server.stop(), 0);
    }
    NetServer strict(db, "--require-verified");
    ASSERT_TRUE(strict.start()) << strict.log();
    EXPECT_TRUE(strict.page_row("honest").empty());
    EXPECT_TRUE(strict.page_row("forger").empty());
    EXPECT_TRUE(strict.page_row("silent").empty());
    IVRANET_LEADERBOARD *board =
        ivranet_get_leaderboard(strict.query_url().c_str(), "vexmoor", "1.1", "Story-Easy", "0", 10, 0);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->entries, 0);
    ivranet_destroy_leaderboard(board);
    EXPECT_EQ(strict.stop(), 0);
}

TEST(ServerReplay, ABotGameInTheWindowIsMarkedAsTheBotsAndNeverUploaded)
{
    // The bot's shortest Story-Easy games end in about 20,000 ticks; at 20 times the clock they take
    // about 17 s here.
    constexpr int SEED = 154;
    GAME headless = bot_game(SEED);
    ASSERT_GT(headless.score, 0u);
    NetServer server;
    ASSERT_TRUE(server.start()) << server.log();
    shell_write_settings("Vexmoor", "[Settings]\nFirst Run=false\n[Network]\nUpload=true\nID=Pilot\nServer=" +
                                        server.base() + "\n");
    std::string out = test_env_home() + "/piloted.txt";
    std::string last = test_env_home() + "/data/ivra/Vexmoor/last.vxr";
    int pid = shell_spawn({test_build_dir() + "/vexmoor", "--bot", "--mode", "story-easy", "--seed",
                           std::to_string(SEED), "--speed", "20"},
                          out.c_str());
    ASSERT_GT(pid, 0);
    unsigned long window = shell_x11_find_window("Vexmoor", 10.0, pid);
    EXPECT_NE(window, 0u);
    // The game is over once its replay is kept.
    for (int i = 0; i < 900 && access(last.c_str(), F_OK) != 0; i++)
        usleep(100000);
    std::ifstream in(last, std::ios::binary);
    std::string replay((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(replay.size(), 56u) << shell_read_file(out);
    EXPECT_EQ(replay[52], 1) << "the replay is not marked as the bot's";
    // Time enough for an upload that should not happen.
    sleep(2);
    EXPECT_EQ(server.page_row("Pilot"), "");
    EXPECT_EQ(server.log().find("insert.php"), std::string::npos) << server.log();
    if (window) {
        EXPECT_TRUE(shell_x11_close_window(window));
    }
    EXPECT_EQ(shell_wait(pid, 10.0), 0) << shell_read_file(out);
    EXPECT_EQ(server.stop(), 0);
}
