// The daily challenge through the game's own menus and screens, against a stand-in service on
// loopback: the item with and without the service, the counted attempt on the day's seed sent to
// the day's board, a second attempt that says it will not count and sends nothing, and the daily
// board in the leaderboard view under its own title.
#include "game/front/daily.h"
#include "game/front/leaderboard.h"
#include "game/front/menus.h"
#include "game/front/state.h"
#include "game/net/netjob.h"
#include "game/play/game.h"
#include "game/record/replay.h"
#include "game/settings.h"
#include "ivranet/score_code.h"
#include "ovx/ovx.h"
#include "support/front_game.h"
#include "support/game_shell.h"
#include "support/net_server.h"
#include "support/net_wait.h"
#include "support/ocr.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// The value is above 4294967295, the largest 32-bit number, so a seed cut to 32 bits anywhere
// between the answer and the replay would no longer match it.
constexpr uint64_t DAY_SEED = 20270105123ull;
// Handed out with the seed; the score sent later has to carry the same 32 characters back.
const std::string DAY_TOKEN(32, 'd');

// Issues the day's game (counting until a score of the day came in), takes scores and replays,
// and answers the daily board; every request target is kept.
class DailyService
{
  public:
    DailyService()
        : server_([this](NetStandIn &, int fd, const std::string &request) { return answer(fd, request); })
    {
    }
    std::string base() const { return server_.base(); }
    // Copies out, in order of arrival, the targets that begin with the given path, so "/" yields
    // all of them. The lock is needed because the server's thread may be adding a target while the
    // test reads.
    std::vector<std::string> targets(const std::string &path)
    {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<std::string> found;
        for (const std::string &t : targets_)
            if (t.rfind(path, 0) == 0)
                found.push_back(t);
        return found;
    }

  private:
    bool answer(int fd, const std::string &request)
    {
        // The target is what stands between the first two spaces: in "GET /a HTTP/1.1" the first
        // space is at 3, so start is 4, the next space is at 6, and the two characters "/a" are
        // cut out.
        const size_t start = request.find(' ') + 1;
        const std::string target = request.substr(start, request.find(' ', start) - start);
        bool counted;
        {
            std::lock_guard<std::mutex> hold(lock_);
            targets_.push_back(target);
            // Taken before this request can set the flag, and kept in a local so that the answer
            // is built and sent without holding the lock.
            counted = scored_;
            if (target.rfind("/ivranet2/leaderboards/insert.php", 0) == 0)
                scored_ = true;
        }
        if (target.rfind("/ivranet2/leaderboards/seed.php", 0) == 0) {
            // A seed asked for under any other mode gets a 400, so a request with the wrong board
            // name cannot start a game in these tests.
            if (target.find("mode=Daily&") == std::string::npos)
                return net_send_all(fd, net_answer(400, "Error: no games of other boards here"));
            // The counts field is 1 until an insert request has been seen and 0 from then on, for
            // as long as this object lives.
            return net_send_all(fd, net_answer(200, "Seed\r\n\r\n seed: " + std::to_string(DAY_SEED) +
                                                        "\r\n token: " + DAY_TOKEN + "\r\n counts: " +
                                                        (counted ? "0" : "1") + "\r\n\r\n"));
        }
        // The board is the same single entry whatever was sent in before, so Morwen on the screen
        // shows that the list came from this answer and not from the player's own score.
        if (target.rfind("/ivranet2/leaderboards/query.php", 0) == 0)
            return net_send_all(fd, net_answer(200, "Leaderboard\r\n\r\n name: Morwen\r\n score: " +
                                                        std::to_string(ivranet_encode_score(900)) +
                                                        "\r\n extra: \r\n\r\n"));
        // Scores, replays and whatever else is asked for are simply acknowledged.
        return net_send_all(fd, net_answer(200, "ack"));
    }

    std::mutex lock_;
    std::vector<std::string> targets_;
    bool scored_ = false;
    NetStandIn server_; // last: stops before the fields its thread reads go
};

// Runs the daily game by calling the menu item's own handler and ticking logic() by hand. The
// helpers leave the game in a known state, and the tests then compare the screen, the session and
// the requests the service kept.
class GameDaily : public GameShellTest
{
  protected:
    void SetUp() override
    {
        GameShellTest::SetUp();
        // The name turns up again as name=Dilys in the requests and on the real service's board.
        strcpy(settings.network_id, "Dilys");
        // The daily item refuses to start with uploads off, so they are on unless a test turns
        // them off.
        settings.upload_scores = true;
        front.mouse_disabled = true;
        daily_today(today, sizeof today);
    }
    // The play menu on the title, its daily item's index.
    int open_play_menu()
    {
        // Forced rather than reached through menus, so this also works straight from the
        // leaderboard view after a finished game.
        front.state = STATE_TITLE;
        select_menu(MENU_PLAY);
        const OVX_GUI *gui = menu[MENU_PLAY];
        // Compares the text's address, not its characters, because the item's wording changes: it
        // is found just as well while it reads "Daily: no service".
        for (int i = 0; i < gui->elements; i++)
            if (gui->element[i].text == menu_text[MENU_TEXT_DAILY])
                return i;
        return -1;
    }
    // Chooses the item and ticks the title until the answer came (the game started or the item
    // said why not); false after 10 s.
    bool choose_daily()
    {
        const int item = open_play_menu();
        if (item < 0)
            return false;
        menu[MENU_PLAY]->element[item].proc(nullptr, item, menu[MENU_PLAY]);
        const Clock::time_point start = Clock::now();
        // The three dots mark an answer still awaited. A refusal made on the spot never shows them
        // at this point, so the loop is then skipped. The limit is in real time because the answer
        // comes over a socket, and the short sleep gives it time to arrive.
        while (front.state == STATE_TITLE && !strcmp(menu_text[MENU_TEXT_DAILY], "Daily Challenge...")) {
            if (Clock::now() - start > std::chrono::seconds(10))
                return false;
            logic(nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Ticks through the states between title and game, at most 600 times. The result is true
        // even for a refusal, so callers check front.state themselves.
        for (int t = 0; t < 600 && front.state != STATE_GAME && front.state != STATE_TITLE; t++)
            logic(nullptr);
        return true;
    }
    // The game played on for a few ticks, then over with this score; the view's download waited for.
    void finish_game(int32_t score)
    {
        for (int t = 0; t < 10; t++)
            logic(nullptr);
        // Set after the ticks and right before the end, so points made while playing cannot change
        // the score the tests look for.
        session.score = score;
        end_game();
        ASSERT_EQ(front.state, STATE_LEADERBOARD);
        // Tests read the leaderboard straight after this call, so the download must be complete by
        // then.
        ASSERT_TRUE(net_wait_for_leaderboard());
    }
    // The day as eight digits, year first; it is the option under which the day's board is asked
    // for.
    char today[LEADERBOARD_DATE_SIZE];
};

TEST_F(GameDaily, TheItemStandsBeforeHowToPlayAndWithoutTheServiceSaysSoAndStartsNothing)
{
    const int item = open_play_menu();
    ASSERT_GE(item, 0);
    EXPECT_STREQ(menu_text[MENU_TEXT_DAILY], "Daily Challenge");
    // Makes sure there is a next element before its text is read.
    ASSERT_LT(item + 1, menu[MENU_PLAY]->elements);
    EXPECT_STREQ(menu[MENU_PLAY]->element[item + 1].text, "How to Play");
    EXPECT_STREQ(menu[MENU_PLAY]->element[item - 1].text, "Eternal");

    // No server is started on this port, so the request fails and the item has to report it.
    ivranet_set_server(("http://127.0.0.1:" + std::to_string(net_free_port())).c_str());
    ASSERT_TRUE(choose_daily());
    EXPECT_EQ(front.state, STATE_TITLE);
    EXPECT_STREQ(menu_text[MENU_TEXT_DAILY], "Daily: no service");
    // Reads the drawn picture as well, since the right menu text alone does not prove that it
    // reaches the screen.
    const std::string shown = read_screen("no-service");
    EXPECT_NE(shown.find("Daily: no service"), std::string::npos) << shown;
    EXPECT_NE(shown.find("How to Play"), std::string::npos) << shown;

    // Uploads off: nothing is asked for, and the item says why.
    settings.upload_scores = false;
    // A working service is there this time, so the empty list of targets further down shows that
    // the refusal came before any request was made.
    DailyService service;
    ivranet_set_server(service.base().c_str());
    ASSERT_TRUE(choose_daily());
    EXPECT_EQ(front.state, STATE_TITLE);
    EXPECT_STREQ(menu_text[MENU_TEXT_DAILY], "Daily: uploads are off");
    EXPECT_TRUE(service.targets("/").empty());
    // Left and come back to, the item offers the game again.
    select_menu(MENU_MAIN);
    logic(nullptr);
    EXPECT_STREQ(menu_text[MENU_TEXT_DAILY], "Daily Challenge");
}

TEST_F(GameDaily, TheCountedAttemptPlaysTheDaysSeedToItsBoardAndASecondSaysItWillNotCount)
{
    DailyService service;
    ivranet_set_server(service.base().c_str());
    ASSERT_TRUE(choose_daily());
    ASSERT_EQ(front.state, STATE_GAME) << menu_text[MENU_TEXT_DAILY];
    // The daily game is an Eternal game on a given seed; "Daily" is the mode's name only towards
    // the service and on its board.
    EXPECT_EQ(session.game_mode, GAME_MODE_ETERNAL);
    std::vector<std::string> seeds = service.targets("/ivranet2/leaderboards/seed.php");
    ASSERT_FALSE(seeds.empty());
    EXPECT_NE(seeds.back().find("mode=Daily&option=" + std::string(today) + "&name=Dilys&key="),
              std::string::npos)
        << seeds.back();
    std::string shown = read_screen("counted");
    EXPECT_NE(shown.find("this attempt counts"), std::string::npos) << shown;

    finish_game(500);
    const REPLAY *played = nullptr;
    ASSERT_TRUE(replay_recorded(&played));
    // The replay holds the seed the game was really played on, so this ties the service's answer
    // to the play.
    EXPECT_EQ(played->seed, DAY_SEED);
    EXPECT_EQ(played->mode, GAME_MODE_ETERNAL);
    std::vector<std::string> inserts = service.targets("/ivranet2/leaderboards/insert.php");
    ASSERT_EQ(inserts.size(), 1u);
    // The score travels encoded, so the expected text goes through the same encoder instead of
    // holding a plain 500.
    EXPECT_NE(inserts[0].find("&mode=Daily&option=" + std::string(today) +
                              "&name=Dilys&score=" + std::to_string(ivranet_encode_score(500))),
              std::string::npos)
        << inserts[0];
    EXPECT_NE(inserts[0].find("&token=" + DAY_TOKEN), std::string::npos) << inserts[0];
    ASSERT_NE(leaderboard, nullptr);
    EXPECT_STREQ(leaderboard->mode, "Daily");
    EXPECT_STREQ(leaderboard->option, today);
    // Cuts the eight digits into 4, 2 and 2: 20270105 gives "Daily 2027-01-05".
    const std::string title = std::string("Daily ") + std::string(today, 4) + "-" +
                              std::string(today + 4, 2) + "-" + std::string(today + 6, 2);
    EXPECT_STREQ(menu_text[MENU_TEXT_LEADERBOARD], title.c_str());
    shown = read_screen("daily-board");
    EXPECT_NE(shown.find(title), std::string::npos) << shown;
    EXPECT_NE(shown.find("Morwen"), std::string::npos) << shown;

    // Played again that day: the game goes on all the same, says so, and sends nothing.
    ASSERT_TRUE(choose_daily());
    ASSERT_EQ(front.state, STATE_GAME) << menu_text[MENU_TEXT_DAILY];
    shown = read_screen("not-counted");
    EXPECT_NE(shown.find("will not count"), std::string::npos) << shown;
    finish_game(700);
    // The service still holds the first game's insert, so a count of one means the second game
    // sent none.
    EXPECT_EQ(service.targets("/ivranet2/leaderboards/insert.php").size(), 1u);
    ASSERT_NE(leaderboard, nullptr);
    EXPECT_STREQ(leaderboard->option, today);

    // An Eternal game chosen afterwards is no daily one.
    open_play_menu();
    front_choose(MENU_PLAY, "Eternal");
    for (int t = 0; t < 600 && front.state != STATE_GAME; t++)
        logic(nullptr);
    ASSERT_EQ(front.state, STATE_GAME);
    char date[LEADERBOARD_DATE_SIZE];
    // The daily mark must not outlive its game, or this ordinary Eternal score would be taken for
    // a daily one.
    EXPECT_FALSE(daily_playing(date, sizeof date));
    EXPECT_EQ(read_screen("eternal").find("Daily Challenge"), std::string::npos);
}

TEST_F(GameDaily, TheViewsArrowsReachTodaysDailyBoardAfterTheModes)
{
    DailyService service;
    ivranet_set_server(service.base().c_str());
    // The view opens on the board of the session's mode; Eternal is the one from which a single
    // step forward reaches Daily.
    session.game_mode = GAME_MODE_ETERNAL;
    front.state = STATE_TITLE;
    leaderboard_open();
    ASSERT_TRUE(net_wait_for_leaderboard());
    EXPECT_STREQ(menu_text[MENU_TEXT_LEADERBOARD], "Eternal Mode");
    front_choose_slot(MENU_LEADERBOARD, MENU_TEXT_LEADERBOARD, 1);
    ASSERT_TRUE(net_wait_for_leaderboard());
    ASSERT_NE(leaderboard, nullptr);
    EXPECT_STREQ(leaderboard->mode, "Daily");
    EXPECT_STREQ(leaderboard->option, today);
    EXPECT_EQ(std::string(menu_text[MENU_TEXT_LEADERBOARD]).rfind("Daily ", 0), 0u);
    // One step past Daily the boards wrap round to Story, and the step back from there must land
    // on Daily again.
    front_choose_slot(MENU_LEADERBOARD, MENU_TEXT_LEADERBOARD, 1);
    ASSERT_TRUE(net_wait_for_leaderboard());
    EXPECT_STREQ(leaderboard->mode, "Story");
    EXPECT_STREQ(leaderboard->option, "0");
    front_choose_slot(MENU_LEADERBOARD, MENU_TEXT_LEADERBOARD, -1);
    ASSERT_TRUE(net_wait_for_leaderboard());
    EXPECT_STREQ(leaderboard->mode, "Daily");
}

TEST_F(GameDaily, OnTheRealServiceTheDaysSeedIsEveryPlayersAndOnlyTheFirstScoreCounts)
{
    // finish_game writes the score in by hand, so the server runs without verifiers and lists
    // entries that were not verified.
    NetServer real("", {"--verifiers", "0", "--list-unverified"});
    ASSERT_TRUE(real.start()) << real.log();
    ivranet_set_server(real.base().c_str());
    ASSERT_TRUE(choose_daily());
    ASSERT_EQ(front.state, STATE_GAME) << menu_text[MENU_TEXT_DAILY] << real.log();
    EXPECT_NE(read_screen("real-counted").find("this attempt counts"), std::string::npos);
    finish_game(500);
    const REPLAY *played = nullptr;
    ASSERT_TRUE(replay_recorded(&played));
    // Another player's key gets the same seed that day.
    NetResponse other =
        net_get(real.port(),
                "/ivranet2/leaderboards/seed.php?game=vexmoor&version=" + std::string(LEADERBOARD_VERSION) +
                    "&mode=Daily&option=" + today + "&name=Other&key=" + std::string(64, '7'));
    // The line end is part of the search, so a longer seed that merely begins with the same digits
    // does not match.
    EXPECT_NE(other.body.find(" seed: " + std::to_string(played->seed) + "\r\n"), std::string::npos)
        << other.body;
    ASSERT_NE(leaderboard, nullptr);
    ASSERT_GE(leaderboard->entries, 1);
    EXPECT_STREQ(leaderboard->entry[0]->name, "Dilys");
    EXPECT_EQ(ivranet_decode_score(leaderboard->entry[0]->score), 500u);
    // The player's own entry of the day's board is the one that blinks.
    EXPECT_EQ(front.leaderboard_place, 0);
    EXPECT_EQ(front.leaderboard_mode, LEADERBOARD_BOARD_DAILY);

    ASSERT_TRUE(choose_daily());
    ASSERT_EQ(front.state, STATE_GAME) << menu_text[MENU_TEXT_DAILY];
    EXPECT_NE(read_screen("real-not-counted").find("will not count"), std::string::npos);
    finish_game(900);
    ASSERT_NE(leaderboard, nullptr);
    // The higher 900 neither adds an entry nor replaces the 500, and with no entry from this game
    // the place is -1.
    EXPECT_EQ(leaderboard->entries, 1);
    EXPECT_EQ(ivranet_decode_score(leaderboard->entry[0]->score), 500u);
    EXPECT_EQ(front.leaderboard_place, -1);
    const std::string log = real.log();
    int inserts = 0;
    // Counts each mention of insert.php in the server's log, going on one character past the last
    // find; two games must leave just one.
    for (size_t at = log.find("insert.php"); at != std::string::npos; at = log.find("insert.php", at + 1))
        inserts++;
    EXPECT_EQ(inserts, 1) << log;
    EXPECT_EQ(real.stop(), 0);
}

} // namespace
