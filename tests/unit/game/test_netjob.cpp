// The network worker against the real leaderboard service and stand-ins on loopback: the queue
// sent oldest first and emptied by acknowledgements only, the board downloaded after it, and a job
// given up at once when the player leaves or asks again while the service never answers.
#include "game/net/netjob.h"

#include "game/front/leaderboard.h"
#include "game/net/score_queue.h"
#include "game/settings.h"
#include "ivranet/score_code.h"
#include "support/net_server.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace
{

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

QUEUED_SCORE queued(const char *mode, const char *name, int32_t game_score)
{
    QUEUED_SCORE e = {};
    EXPECT_TRUE(score_queue_make_id(e.id, sizeof(e.id)));
    snprintf(e.mode, sizeof(e.mode), "%s", mode);
    snprintf(e.name, sizeof(e.name), "%s", name);
    e.score = ivranet_encode_score(static_cast<uint64_t>(game_score));
    return e;
}

class NetJob : public testing::Test
{
  protected:
    void SetUp() override
    {
        std::string path = test_env_make_dir("netjob") + "/" + SCORE_QUEUE_FILE;
        score_queue_set_file(path.c_str());
    }
    void TearDown() override
    {
        netjob_stop();
        score_queue_set_file(nullptr);
        ivranet_set_server(nullptr);
    }
    void add(const char *mode, const char *name, int32_t game_score)
    {
        QUEUED_SCORE e = queued(mode, name, game_score);
        ASSERT_TRUE(score_queue_add(&e));
    }
    // Waits for the job to finish and takes its board; false after the time-out.
    // The worker may have moved on (or finished) before the caller looks; it must never be in a phase
    // the job did not start with, nor idle while the job is owed.
    static bool began_with(NETJOB_PHASE first)
    {
        NETJOB_PHASE now = netjob_phase();
        return now == first || now == NETJOB_DONE || (first == NETJOB_UPLOADING && now == NETJOB_LOADING);
    }

    static bool finish(IVRANET_LEADERBOARD **board, double timeout = 15.0)
    {
        Clock::time_point start = Clock::now();
        while (!netjob_take_board(board)) {
            if (seconds_since(start) > timeout)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
};

TEST_F(NetJob, SendsTheQueueOldestFirstThenDownloadsTheBoardAndSendsNothingTwice)
{
    NetServer server;
    ASSERT_TRUE(server.start()) << server.log();
    ivranet_set_server(server.base().c_str());
    add("Story", "Ada", 300);
    add("Story", "Morwen", 300);
    add("Eternal", "Bran", 7);

    netjob_post("Story", true);
    EXPECT_TRUE(began_with(NETJOB_UPLOADING));
    IVRANET_LEADERBOARD *board = nullptr;
    ASSERT_TRUE(finish(&board));
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(netjob_phase(), NETJOB_IDLE);
    EXPECT_EQ(score_queue_length(), 0);
    // Equal scores list the earlier entry first: Ada was sent before Morwen.
    ASSERT_EQ(board->entries, 2);
    EXPECT_STREQ(board->entry[0]->name, "Ada");
    EXPECT_STREQ(board->entry[1]->name, "Morwen");
    ivranet_destroy_leaderboard(board);

    // A job with no download sends what is queued and brings no board.
    add("Story", "Cai", 900);
    netjob_post(nullptr, true);
    ASSERT_TRUE(finish(&board));
    EXPECT_EQ(board, nullptr);
    netjob_post("Story", false);
    EXPECT_TRUE(began_with(NETJOB_LOADING));
    ASSERT_TRUE(finish(&board));
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(board->entries, 3) << "every score once";
    EXPECT_STREQ(board->entry[0]->name, "Cai");
    ivranet_destroy_leaderboard(board);

    // With uploading switched off the board still comes, and the queue stays as it is.
    settings.upload_scores = false;
    add("Story", "Dana", 5);
    netjob_post("Story", false);
    ASSERT_TRUE(finish(&board));
    settings.upload_scores = true;
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->entries, 3);
    EXPECT_EQ(score_queue_length(), 1);
    ivranet_destroy_leaderboard(board);
}

TEST_F(NetJob, AScoreStoredButStillQueuedAfterACrashIsStoredOnce)
{
    NetServer server;
    ASSERT_TRUE(server.start()) << server.log();
    ivranet_set_server(server.base().c_str());
    QUEUED_SCORE e = queued("Eternal", "Ada", 77);
    ASSERT_TRUE(score_queue_add(&e));
    // The send went through, then the game died before taking the score off the queue.
    ASSERT_EQ(ivranet_send_score(ivranet_insert_url(), LEADERBOARD_GAME, LEADERBOARD_VERSION, e.mode,
                                 LEADERBOARD_OPTION, e.name, e.score, nullptr, e.id),
              IVRANET_UPLOAD_STORED);

    netjob_post("Eternal", true);
    IVRANET_LEADERBOARD *board = nullptr;
    ASSERT_TRUE(finish(&board));
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->entries, 1);
    EXPECT_EQ(score_queue_length(), 0);
    ivranet_destroy_leaderboard(board);
}

TEST_F(NetJob, ScoresTheServicesRateLimitRefusesStayQueuedAndAreSentLater)
{
    // One insert at once, one a second, from this address.
    NetServer server("", {"--insert-rate", "1", "--insert-burst", "1"});
    ASSERT_TRUE(server.start()) << server.log();
    ivranet_set_server(server.base().c_str());
    add("Story", "Ada", 3);
    add("Story", "Bran", 2);
    add("Story", "Cai", 1);
    IVRANET_LEADERBOARD *board = nullptr;
    for (int kept : {2, 1, 0}) {
        netjob_post("Story", true);
        ASSERT_TRUE(finish(&board));
        EXPECT_EQ(score_queue_length(), kept);
        ivranet_destroy_leaderboard(board);
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    }
    netjob_post("Story", false);
    ASSERT_TRUE(finish(&board));
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(board->entries, 3) << "every score once";
    EXPECT_STREQ(board->entry[2]->name, "Cai");
    ivranet_destroy_leaderboard(board);
    EXPECT_NE(server.log().find(" 429 Error: too many scores from this address"), std::string::npos);
}

TEST_F(NetJob, OnlyAnAcknowledgementOrALastingRefusalTakesAScoreOffTheQueue)
{
    const struct {
        const char *what;
        int status; // 0: nothing listens
        const char *body;
        int kept;
        int requests;
    } cases[] = {
        {"stored", 200, "ack", 0, 2},
        {"refused for good", 400, "Error: bad argument", 0, 2},
        {"server error", 503, "Error: could not store the score", 2, 1},
        {"too many requests", 429, "Error: too many requests", 2, 1},
        {"no answer format", 200, "<html></html>", 2, 1},
        {"service down", 0, "", 2, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        NetStandIn server([&c](NetStandIn &, int fd, const std::string &) {
            return net_send_all(fd, net_answer(c.status, c.body));
        });
        ivranet_set_server(c.status ? server.base().c_str()
                                    : ("http://127.0.0.1:" + std::to_string(net_free_port())).c_str());
        std::string path = test_env_make_dir("answers") + "/" + SCORE_QUEUE_FILE;
        score_queue_set_file(path.c_str());
        add("Story", "Ada", 1);
        add("Story", "Bran", 2);
        netjob_post(nullptr, true);
        IVRANET_LEADERBOARD *board = nullptr;
        ASSERT_TRUE(finish(&board));
        EXPECT_EQ(score_queue_length(), c.kept);
        // Once one score is not taken, the later ones wait for the next attempt too.
        EXPECT_EQ(server.requests(), c.status ? c.requests : 0);
    }
}

TEST_F(NetJob, ASilentServiceIsGivenUpAtOnceWhenThePlayerLeavesOrAsksAgain)
{
    NetRawServer silent("", true);
    NetServer server;
    ASSERT_TRUE(server.start()) << server.log();
    add("Story", "Ada", 10);

    // Left while the upload waits: the score stays queued, nothing is taken.
    ivranet_set_server(silent.base().c_str());
    netjob_post("Story", true);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(netjob_phase(), NETJOB_UPLOADING);
    netjob_cancel();
    EXPECT_EQ(netjob_phase(), NETJOB_IDLE);
    IVRANET_LEADERBOARD *board = nullptr;
    EXPECT_FALSE(netjob_take_board(&board));

    // Asked again at once, against a service that answers: the silent transfer is given up
    // within about a second, and the new job runs to its end.
    ivranet_set_server(server.base().c_str());
    Clock::time_point start = Clock::now();
    netjob_post("Story", true);
    ASSERT_TRUE(finish(&board, 3.0));
    EXPECT_LT(seconds_since(start), 2.0);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->entries, 1);
    EXPECT_EQ(score_queue_length(), 0);
    ivranet_destroy_leaderboard(board);

    // A newer post while the download waits: only the newer one's board comes back.
    ivranet_set_server(silent.base().c_str());
    netjob_post("Eternal", false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(netjob_phase(), NETJOB_LOADING);
    ivranet_set_server(server.base().c_str());
    netjob_post("Story", false);
    ASSERT_TRUE(finish(&board, 3.0));
    ASSERT_NE(board, nullptr);
    EXPECT_STREQ(board->mode, "Story");
    ivranet_destroy_leaderboard(board);

    // Stopping the program while a transfer waits does not wait for the server either.
    ivranet_set_server(silent.base().c_str());
    netjob_post("Story", false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    start = Clock::now();
    netjob_stop();
    EXPECT_LT(seconds_since(start), 2.0);
    EXPECT_EQ(netjob_phase(), NETJOB_IDLE);
}

} // namespace
