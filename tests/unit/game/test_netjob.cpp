// The network worker against the real leaderboard service and stand-ins on loopback: the queue
// sent oldest first and emptied by acknowledgements only, the board downloaded after it, and a job
// given up at once when the player leaves or asks again while the service never answers.
#include "game/net/netjob.h"

#include "game/front/leaderboard.h"
#include "game/net/retry.h"
#include "game/net/score_queue.h"
#include "game/settings.h"
#include "ivranet/score_code.h"
#include "support/net_server.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

namespace
{

// The clock the retries wait on, moved by the tests.
std::atomic<int64_t> fake_now{1000};
int64_t fake_clock()
{
    return fake_now;
}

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
        netjob_set_clock(fake_clock);
    }
    void TearDown() override
    {
        netjob_stop();
        netjob_set_clock(nullptr);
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

    // A job of sending alone, to its end.
    static void run_job()
    {
        netjob_post(nullptr, true);
        IVRANET_LEADERBOARD *board = nullptr;
        ASSERT_TRUE(finish(&board));
        EXPECT_EQ(board, nullptr);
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
        // The service's tokens come back in real time; the refused score's first wait, on the fake clock.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        fake_now += RETRY_WAIT_SECONDS[0];
    }
    netjob_post("Story", false);
    ASSERT_TRUE(finish(&board));
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(board->entries, 3) << "every score once";
    EXPECT_STREQ(board->entry[2]->name, "Cai");
    ivranet_destroy_leaderboard(board);
    EXPECT_NE(server.log().find(" 429 Error: too many scores from this address"), std::string::npos);
}

TEST_F(NetJob, AScoreTheServicesRateLimitRefusesPastItsLastRetryIsDroppedWithOneLine)
{
    // One insert, and the next a quarter of an hour later: longer than every wait together.
    NetServer server("", {"--insert-rate", "0.001", "--insert-burst", "1"});
    ASSERT_TRUE(server.start()) << server.log();
    ivranet_set_server(server.base().c_str());
    add("Story", "Ada", 3);
    add("Story", "Bran", 2);
    testing::internal::CaptureStdout();
    run_job();
    for (int answers = 1; answers < RETRY_ANSWERS; answers++) {
        EXPECT_EQ(score_queue_length(), 1);
        fake_now += RETRY_WAIT_SECONDS[answers - 1];
        run_job();
    }
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "the Story score of 2: dropped after 7 answers other than \"ack\", the last 429 \"Error: too many "
        "scores from this address; try again later\"\n");
    EXPECT_EQ(score_queue_length(), 0);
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

// The answers that are neither "ack" nor a refusal for good, each as the whole schedule meets it.
TEST_F(NetJob, AScoreAnsweredWithAnythingButAckIsSentAgainAtGrowingIntervalsThenDroppedWithOneLine)
{
    const struct {
        int status;
        const char *body;
        const char *logged; // how the drop's line tells the last answer
    } cases[] = {
        {503, "Error: could not store the score", "503 \"Error: could not store the score\""},
        {429, "Error: too many requests", "429 \"Error: too many requests\""},
        {408, "Error: request timed out", "408 \"Error: request timed out\""},
        {502, "<html>Bad Gateway</html>", "502 \"<html>Bad Gateway</html>\""},
        {504, "", "504 with nothing readable"},
        {500, "Error: internal\x01 error", "500 \"Error: internal? error\""},
        {200, "Leaderboard\r\n\r\n", "200 \"Leaderboard\""},
        {404, "<html>Not Found</html>", "404 \"<html>Not Found</html>\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.logged);
        // Ada's score gets the answer; Bran's, behind it, is stored.
        std::atomic<int> ada{0};
        NetStandIn server([&c, &ada](NetStandIn &, int fd, const std::string &request) {
            if (request.find("name=Ada") == std::string::npos)
                return net_send_all(fd, net_answer(200, "ack"));
            ada++;
            return net_send_all(fd, net_answer(c.status, c.body));
        });
        ivranet_set_server(server.base().c_str());
        std::string path = test_env_make_dir("retries") + "/" + SCORE_QUEUE_FILE;
        score_queue_set_file(path.c_str());
        add("Story", "Ada", 41);
        add("Story", "Bran", 2);
        testing::internal::CaptureStdout();
        run_job();
        EXPECT_EQ(ada, 1);
        EXPECT_EQ(score_queue_length(), 2)
            << "the queue behind an answer other than ack waits for the next job";
        run_job();
        EXPECT_EQ(server.requests(), 2) << "Ada's score waits; Bran's goes meanwhile";
        EXPECT_EQ(score_queue_length(), 1);
        for (int answers = 1; answers < RETRY_ANSWERS; answers++) {
            fake_now += RETRY_WAIT_SECONDS[answers - 1] - 1;
            run_job();
            EXPECT_EQ(ada, answers) << "sent again before its wait of " << RETRY_WAIT_SECONDS[answers - 1]
                                    << " s";
            fake_now += 1;
            run_job();
            EXPECT_EQ(ada, answers + 1);
            // Stopped at the first fault, and never with the output still captured.
            if (HasFailure())
                break;
        }
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(score_queue_length(), 0);
        EXPECT_EQ(log, "the Story score of 41: dropped after 7 answers other than \"ack\", the last " +
                           std::string(c.logged) + "\n");
        run_job();
        EXPECT_EQ(ada, RETRY_ANSWERS) << "a dropped score is not sent again";
    }
}

// The service as it is restarted behind a proxy, or while a rate limit lasts, and as it is not
// there at all.
TEST_F(NetJob, AServiceThatAsksForTimeAWhileOrCannotBeReachedForHoursLosesNoScore)
{
    std::atomic<int64_t> busy_until{0};
    NetStandIn server([&busy_until](NetStandIn &, int fd, const std::string &) {
        return net_send_all(fd, fake_now < busy_until ? net_answer(503, "Error: could not store the score")
                                                      : net_answer(200, "ack"));
    });
    std::string up = server.base();
    std::string down = "http://127.0.0.1:" + std::to_string(net_free_port());
    ivranet_set_server(up.c_str());

    // Twenty minutes of 503s with a job every twenty seconds: a few requests, and then the score is in.
    busy_until = fake_now + 20 * 60;
    add("Eternal", "Ada", 1);
    int jobs = 0;
    while (score_queue_length() > 0 && jobs++ < 100) {
        run_job();
        fake_now += 20;
    }
    EXPECT_EQ(score_queue_length(), 0);
    EXPECT_LE(server.requests(), RETRY_ANSWERS);
    EXPECT_GT(fake_now, busy_until);

    // One answer short of the bound, then hours without a service: nothing is sent and nothing counts.
    busy_until = INT64_MAX;
    add("Eternal", "Bran", 2);
    int sent = server.requests();
    for (int answers = 1; answers < RETRY_ANSWERS; answers++) {
        run_job();
        fake_now += RETRY_WAIT_SECONDS[answers - 1];
    }
    ASSERT_EQ(server.requests(), sent + RETRY_ANSWERS - 1);
    ivranet_set_server(down.c_str());
    for (int hour = 0; hour < 10; hour++) {
        run_job();
        fake_now += 3600;
    }
    EXPECT_EQ(score_queue_length(), 1);
    busy_until = 0;
    ivranet_set_server(up.c_str());
    run_job();
    EXPECT_EQ(score_queue_length(), 0);
    EXPECT_EQ(server.requests(), sent + RETRY_ANSWERS);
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

// A player who leaves the board as soon as the game ends gives up the board, not the score that
// was going up nor the next games, which a game started then would otherwise play unissued.
TEST_F(NetJob, LeavingTheBoardBeforeItComesStillSendsTheScoreAndAsksForTheNextGames)
{
    NetServer server;
    ASSERT_TRUE(server.start()) << server.log();
    ivranet_set_server(server.base().c_str());
    strcpy(settings.key, std::string(64, 'f').c_str());
    uint64_t seed = 0;
    char token[IVRANET_TOKEN_DIGITS + 1];
    for (int32_t mode = 0; mode < GAME_MODES; mode++)
        netjob_take_game(mode, &seed, token, sizeof token);
    add("Story", "Ada", 300);

    netjob_post("Story", true);
    netjob_cancel();
    EXPECT_EQ(netjob_phase(), NETJOB_IDLE);
    Clock::time_point start = Clock::now();
    bool issued = false;
    while ((score_queue_length() > 0 || !issued) && seconds_since(start) < 5.0) {
        issued = issued || netjob_take_game(GAME_MODE_STORY, &seed, token, sizeof token);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(score_queue_length(), 0) << server.log();
    EXPECT_TRUE(issued) << server.log();
    EXPECT_EQ(netjob_phase(), NETJOB_IDLE);
    IVRANET_LEADERBOARD *board = nullptr;
    EXPECT_FALSE(netjob_take_board(&board));
}

TEST_F(NetJob, AReplayDownloadOrADailyRequestGivenUpLeavesNothingAndTheNewerJobsAnswerIsTaken)
{
    NetRawServer silent("", true);
    NetServer server;
    ASSERT_TRUE(server.start()) << server.log();
    strcpy(settings.key, std::string(64, 'e').c_str());
    time_t now = time(nullptr);
    tm utc{};
    gmtime_r(&now, &utc);
    char today[LEADERBOARD_DATE_SIZE];
    strftime(today, sizeof today, "%Y%m%d", &utc);

    // A replay download that waits, replaced by the day's game: only the day's comes back.
    ivranet_set_server(silent.base().c_str());
    netjob_post_replay("Eternal", LEADERBOARD_OPTION, "Ada");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(netjob_phase(), NETJOB_LOADING);
    ivranet_set_server(server.base().c_str());
    Clock::time_point start = Clock::now();
    netjob_post_daily(today);
    NETJOB_DAILY daily;
    while (!netjob_take_daily(&daily) && seconds_since(start) < 5.0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_LT(seconds_since(start), 2.0);
    EXPECT_EQ(daily.got, IVRANET_SEED_ISSUED) << server.log();
    EXPECT_TRUE(daily.counts);
    EXPECT_EQ(strlen(daily.token), static_cast<size_t>(IVRANET_TOKEN_DIGITS));
    NETJOB_REPLAY replay;
    EXPECT_FALSE(netjob_take_replay(&replay));

    // Left while a download or a request waits: nothing is taken, and stopping does not wait.
    ivranet_set_server(silent.base().c_str());
    netjob_post_replay("Eternal", LEADERBOARD_OPTION, "Ada");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    netjob_cancel();
    EXPECT_EQ(netjob_phase(), NETJOB_IDLE);
    EXPECT_FALSE(netjob_take_replay(&replay));
    netjob_post_daily(today);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    start = Clock::now();
    netjob_stop();
    EXPECT_LT(seconds_since(start), 2.0);
    EXPECT_FALSE(netjob_take_daily(&daily));
}

TEST(NetJobBoard, AQueuedScoresBoardSplitsIntoModeAndOption)
{
    const struct {
        const char *board, *mode, *option;
    } cases[] = {{"Story", "Story", LEADERBOARD_OPTION},
                 {"Daily/20270105", "Daily", "20270105"},
                 {"Daily/", "Daily", ""},
                 {"", "", LEADERBOARD_OPTION}};
    for (const auto &c : cases) {
        char mode[IVRANET_KEY_SIZE], option[IVRANET_KEY_SIZE];
        netjob_split_board(c.board, mode, option);
        EXPECT_STREQ(mode, c.mode) << c.board;
        EXPECT_STREQ(option, c.option) << c.board;
    }
}

} // namespace
