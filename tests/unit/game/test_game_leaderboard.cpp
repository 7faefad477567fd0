// The game's leaderboard view against the real leaderboard service and stand-ins on loopback: the
// download of the shown mode, the player's own entry, the drawn rows, what the view says while it
// waits or cannot reach the service, the game drawing on while the service never answers, and a
// finished game's score kept until the service is back.
#include "game/front/leaderboard.h"
#include "game/front/menus.h"
#include "game/front/state.h"
#include "game/net/netjob.h"
#include "game/net/score_queue.h"
#include "game/play/game.h"
#include "game/settings.h"
#include "game/text.h"
#include "ivranet/score_code.h"
#include "ovx/file.h"
#include "ovx/ovx.h"
#include "support/front_game.h"
#include "support/game_shell.h"
#include "support/net_server.h"
#include "support/net_wait.h"
#include "support/ocr.h"
#include "support/shell_settings.h"
#include "support/test_env.h"

#include <allegro5/allegro_font.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>

namespace
{

// Puts a score on the service directly, without going through the game's queue. It uses the game's
// own constants for game, version and option, so the entry lands on the board that the game later
// downloads.
bool upload(const char *mode, const char *name, int32_t game_score)
{
    return ivranet_upload_score(ivranet_insert_url(), LEADERBOARD_GAME, LEADERBOARD_VERSION, mode,
                                LEADERBOARD_OPTION, name, ivranet_encode_score(game_score), nullptr);
}

using Clock = std::chrono::steady_clock;

// The steady clock keeps measured times independent of changes to the system time.
double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Nothing is started on the port, so a request to this address fails instead of waiting for an
// answer.
std::string dead_address()
{
    return "http://127.0.0.1:" + std::to_string(net_free_port());
}

class GameLeaderboard : public GameShellTest
{
  protected:
    void SetUp() override
    {
        GameShellTest::SetUp();
        ASSERT_TRUE(server.start()) << server.log();
        ivranet_set_server(server.base().c_str());
        strcpy(settings.network_id, "Ada");
        front.mouse_disabled = true;
        char path[1024] = "";
        ASSERT_NE(ovx_get_filename(ovx_data_path, SCORE_QUEUE_FILE, path, sizeof(path)), nullptr);
        queue_path = path;
    }
    void TearDown() override
    {
        GameShellTest::TearDown();
        unlink(queue_path.c_str());
    }
    // A game of the mode that ends with this score.
    void end_game(int32_t mode, int32_t game_score)
    {
        ASSERT_TRUE(play_game(mode));
        session.score = game_score;
        ::end_game();
    }
    // Row i's band of the table.
    int row_top(int i) { return static_cast<int>(leaderboard_row_y(i)); }
    int row_bottom(int i) { return row_top(i + 1); }
    // The top-left corner of everything lit in row i's name and score columns.
    void lit_corner(const std::vector<uint32_t> &pixels, int i, int *left, int *top)
    {
        *left = *top = INT_MAX;
        for (int y = row_top(i) - 4; y < row_bottom(i); y++)
            for (int x = 0; x < WIDTH; x++)
                if (game_white(pixels[y * WIDTH + x]) || game_yellow(pixels[y * WIDTH + x])) {
                    *left = std::min(*left, x);
                    *top = std::min(*top, y);
                }
    }
    NetServer server;
    std::string queue_path;
};

TEST_F(GameLeaderboard, DownloadsTheShownModeAndFindsThePlayersOwnEntry)
{
    ASSERT_TRUE(upload("Story", "Ada", 500));
    ASSERT_TRUE(upload("Story", "Morwen", 300));
    ASSERT_TRUE(upload("Story", "Ada", 300));
    ASSERT_TRUE(upload("Eternal", "Ada", 42));
    al_start_timer(ovx_timer);

    session.game_mode = GAME_MODE_STORY;
    front.state = STATE_LEADERBOARD;
    leaderboard_download();
    ASSERT_TRUE(net_wait_for_leaderboard());
    ASSERT_NE(leaderboard, nullptr);
    EXPECT_TRUE(al_get_timer_started(ovx_timer));
    EXPECT_STREQ(leaderboard->mode, "Story");
    ASSERT_EQ(leaderboard->entries, 3);
    EXPECT_EQ(ivranet_decode_score(leaderboard->entry[0]->score), 500u);
    // Equal scores keep the earlier entry first, so the name tells Ada's 300 from Morwen's.
    const struct {
        int32_t score;
        const char *name;
        int32_t place;
    } cases[] = {{300, "Ada", 2}, {500, "Ada", 0}, {300, "Morwen", 1}, {400, "Ada", -1}, {500, "ada", -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name + std::to_string(c.score));
        session.score = c.score;
        strcpy(settings.network_id, c.name);
        leaderboard_find_player_entry();
        EXPECT_EQ(front.leaderboard_place, c.place);
    }

    session.game_mode = GAME_MODE_ETERNAL;
    leaderboard_download();
    ASSERT_TRUE(net_wait_for_leaderboard());
    ASSERT_NE(leaderboard, nullptr);
    ASSERT_EQ(leaderboard->entries, 1);
    EXPECT_EQ(ivranet_decode_score(leaderboard->entry[0]->score), 42u);
}

TEST_F(GameLeaderboard, AnUnreachableServiceLeavesNoBoardAndAnErrorAnEmptyOne)
{
    session.game_mode = GAME_MODE_STORY;
    front.state = STATE_LEADERBOARD;
    leaderboard_download();
    ASSERT_TRUE(net_wait_for_leaderboard());
    ASSERT_NE(leaderboard, nullptr);

    server.stop();
    leaderboard_download();
    ASSERT_TRUE(net_wait_for_leaderboard());
    EXPECT_EQ(leaderboard, nullptr);
    EXPECT_EQ(front.leaderboard_status, LEADERBOARD_UNAVAILABLE);
    EXPECT_EQ(front.state, STATE_LEADERBOARD);

    NetRawServer refusing("Error: no such board", false);
    ivranet_set_server(refusing.base().c_str());
    leaderboard_download();
    ASSERT_TRUE(net_wait_for_leaderboard());
    EXPECT_EQ(front.leaderboard_status, LEADERBOARD_SHOWN);
    ASSERT_NE(leaderboard, nullptr);
    EXPECT_EQ(leaderboard->entries, 0);
    EXPECT_EQ(refusing.last_target(),
              "/ivranet2/leaderboards/query.php?game=vexmoor&version=1.1&mode=Story&option=0&limit=10");
}

// A full board: the ten rows stand clear of the mode above them and of Done below, and the offer
// to watch stands beside Done; every name and Done read back.
TEST_F(GameLeaderboard, TenRowsNeverOverlapTheViewsItems)
{
    const char *names[] = {"Ada",     "Morwen", "Bran",   "Cadoc", "Elowen",
                           "Fenwick", "Gwyn",   "Hollin", "Ives",  "Jory"};
    for (int i = 0; i < 10; i++)
        ASSERT_TRUE(upload("Eternal", names[i], 1000 - 10 * i));
    session.game_mode = front.leaderboard_mode = GAME_MODE_ETERNAL;
    front.state = STATE_LEADERBOARD;
    leaderboard_download();
    ASSERT_TRUE(net_wait_for_leaderboard());
    ASSERT_EQ(leaderboard->entries, 10);
    const OVX_GUI *gui = menu[MENU_LEADERBOARD];
    ASSERT_NE(gui, nullptr);
    const float lh0 = font_line_height(font[FONT_LARGE]), lh1 = font_line_height(font[FONT_MEDIUM]);
    const float rows_top = leaderboard_row_y(0), rows_bottom = leaderboard_row_y(9) + lh1;
    for (int e = 0; e < gui->elements; e++) {
        SCOPED_TRACE(gui->element[e].text ? gui->element[e].text : "");
        const float top = static_cast<float>(gui->oy + gui->element[e].oy), bottom = top + lh0;
        EXPECT_TRUE(bottom <= rows_top || top >= rows_bottom)
            << top << "-" << bottom << " against rows " << rows_top << "-" << rows_bottom;
    }
    EXPECT_GE(leaderboard_watch_y(), rows_bottom);
    EXPECT_LE(leaderboard_watch_y() + lh1, 480.0f);
    std::string text = read_screen("full-board");
    for (const char *n : names)
        EXPECT_NE(text.find(n), std::string::npos) << n << " in: " << text;
    EXPECT_NE(text.find("Done"), std::string::npos) << text;
    EXPECT_NE(text.find("10."), std::string::npos) << text;
}

TEST_F(GameLeaderboard, TheOwnEntryBlinksLiftedAndEmptyPlacesShowOnlyTheirNumber)
{
    ASSERT_TRUE(upload("Story-Easy", "Ada", 900));
    ASSERT_TRUE(upload("Story-Easy", "Morwen", 800));
    ASSERT_TRUE(upload("Story-Easy", "Bran", 700));
    session.game_mode = front.leaderboard_mode = GAME_MODE_STORY_EASY;
    front.state = STATE_LEADERBOARD;
    leaderboard_download();
    ASSERT_TRUE(net_wait_for_leaderboard());
    ASSERT_NE(leaderboard, nullptr);
    ASSERT_EQ(leaderboard->entries, 3);
    session.score = 900;
    leaderboard_find_player_entry();
    ASSERT_EQ(front.leaderboard_place, 0);

    int own_left, own_top, other_left, other_top;
    for (int ticks : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(ticks);
        session.state_ticks = ticks;
        std::vector<uint32_t> f = frame();
        const bool yellow_now = ticks % 4 < 2;
        EXPECT_EQ(count(f, 0, row_top(0) - 2, WIDTH, row_bottom(0), game_yellow) > 50, yellow_now);
        EXPECT_EQ(count(f, 0, row_top(1), WIDTH, row_bottom(2), game_yellow), 0);
        if (ticks == 0)
            lit_corner(f, 0, &own_left, &own_top);
    }
    session.state_ticks = 2;
    std::vector<uint32_t> f = frame();
    for (int i = 0; i < 10; i++) {
        SCOPED_TRACE(i);
        // The place number stands left of x = 160; names and scores right of it.
        EXPECT_GT(count(f, 100, row_top(i), 160, row_bottom(i), game_white), 10);
        EXPECT_EQ(count(f, 170, row_top(i) + 4, 490, row_bottom(i) - 4, game_white) > 10, i < 3);
    }

    // Shown for another mode than the one just played, the same entry is a plain row.
    front.leaderboard_mode = GAME_MODE_ETERNAL;
    session.state_ticks = 0;
    f = frame();
    EXPECT_EQ(count(f, 0, 0, WIDTH, HEIGHT, game_yellow), 0);
    lit_corner(f, 0, &other_left, &other_top);
    EXPECT_EQ(own_left, other_left - 2);
    EXPECT_EQ(own_top, other_top - 2);
}

TEST_F(GameLeaderboard, EscapeReturnsToTheMainMenuInTheSameTick)
{
    session.game_mode = GAME_MODE_STORY;
    front.state = STATE_LEADERBOARD;
    leaderboard_download();
    ASSERT_TRUE(net_wait_for_leaderboard());
    ASSERT_NE(leaderboard, nullptr);
    for (int key : {ALLEGRO_KEY_ESCAPE, ALLEGRO_KEY_BACK}) {
        SCOPED_TRACE(key);
        front.state = STATE_LEADERBOARD;
        front.current_menu = 8;
        session.state_ticks = 10;
        ovx_key[key] = true;
        logic(nullptr);
        EXPECT_EQ(front.state, STATE_TITLE);
        EXPECT_EQ(front.current_menu, 0);
        EXPECT_EQ(session.state_ticks, 11);
        EXPECT_FALSE(ovx_key[ALLEGRO_KEY_ESCAPE]);
        EXPECT_FALSE(ovx_key[ALLEGRO_KEY_BACK]);
    }
}

TEST_F(GameLeaderboard, TheViewSaysWhatItWaitsForAndWhichServiceItCouldNotReach)
{
    NetRawServer silent("", true);
    ivranet_set_server(silent.base().c_str());
    session.game_mode = GAME_MODE_STORY;
    leaderboard_open();
    EXPECT_EQ(front.state, STATE_LEADERBOARD);
    EXPECT_NE(read_screen("loading").find("Loading leaderboard..."), std::string::npos);
    leaderboard_logic();
    EXPECT_EQ(front.leaderboard_status, LEADERBOARD_LOADING);

    end_game(GAME_MODE_ETERNAL, 120);
    EXPECT_EQ(front.state, STATE_LEADERBOARD);
    EXPECT_NE(read_screen("uploading").find("Uploading score..."), std::string::npos);

    const std::string dead = dead_address();
    ivranet_set_server(dead.c_str());
    leaderboard_download();
    ASSERT_TRUE(net_wait_for_leaderboard());
    EXPECT_EQ(front.leaderboard_status, LEADERBOARD_UNAVAILABLE);
    EXPECT_EQ(front.state, STATE_LEADERBOARD);
    const std::string shown = read_screen("unavailable");
    EXPECT_NE(shown.find("Leaderboard service unavailable"), std::string::npos) << shown;
    EXPECT_NE(shown.find(dead.substr(strlen("http://"))), std::string::npos) << shown;
    // No row of a board is drawn under the message.
    EXPECT_EQ(count(frame(), 100, row_top(0), 160, 200, game_white), 0);

    // The arrows ask for another board rather than giving up on the view.
    ivranet_set_server(server.base().c_str());
    front_choose_slot(MENU_LEADERBOARD, MENU_TEXT_LEADERBOARD, 1);
    EXPECT_EQ(front.state, STATE_LEADERBOARD);
    ASSERT_TRUE(net_wait_for_leaderboard());
    EXPECT_EQ(front.leaderboard_status, LEADERBOARD_SHOWN);
    ASSERT_NE(leaderboard, nullptr);
}

// Counts the frames drawn while the view waits, through the framework's own loop and timer.
struct LoopProbe {
    int ticks = 0;
    int frames = 0;       // drawn while waiting
    double longest = 0.0; // seconds between two of them
    // Times of the first and latest counted frames; their difference is the waiting time from
    // which the frame rate is worked out.
    Clock::time_point first, last;
    // Neither this nor the phase below starts at the value the test expects, so a run that never
    // reaches the escape key fails.
    int32_t state_after_escape = -1;
    NETJOB_PHASE phase_after_escape = NETJOB_DONE;
} probe;

// At 60 ticks a second this is about three seconds of waiting, enough for the test's demand of
// more than 2.5.
constexpr int ESCAPE_TICK = 180;

void probe_logic(void *data)
{
    logic(data);
    probe.ticks++;
    if (probe.ticks == ESCAPE_TICK) {
        ovx_key[ALLEGRO_KEY_ESCAPE] = true;
    } else if (probe.ticks == ESCAPE_TICK + 1) {
        probe.state_after_escape = front.state;
        probe.phase_after_escape = netjob_phase();
    } else if (probe.ticks == ESCAPE_TICK + 10) {
        ovx_quit = true;
    }
}

void probe_render(void *data)
{
    render(data);
    if (front.state != STATE_LEADERBOARD || front.leaderboard_status == LEADERBOARD_SHOWN)
        return;
    Clock::time_point now = Clock::now();
    if (probe.frames++ == 0)
        probe.first = now;
    else
        probe.longest = std::max(probe.longest, std::chrono::duration<double>(now - probe.last).count());
    probe.last = now;
}

TEST_F(GameLeaderboard, TheGameDrawsAt60HzWhileTheServiceNeverAnswersAndThePlayerLeavesAtOnce)
{
    NetRawServer silent("", true);
    const struct {
        const char *what;
        bool game_over;
    } cases[] = {{"Leaderboards menu", false}, {"game over", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ivranet_set_server(silent.base().c_str());
        session.game_mode = GAME_MODE_STORY;
        if (c.game_over) {
            Clock::time_point start = Clock::now();
            end_game(GAME_MODE_STORY, 640);
            EXPECT_LT(seconds_since(start), 1.0) << "the end of a game does not wait for the service";
        } else {
            leaderboard_open();
        }
        ASSERT_EQ(front.state, STATE_LEADERBOARD);
        probe = LoopProbe();
        ovx_logic_proc = probe_logic;
        ovx_render_proc = probe_render;
        ovx_quit = false;
        ovx_run();
        ovx_logic_proc = logic;
        ovx_render_proc = render;
        ovx_quit = false;

        const double waited = std::chrono::duration<double>(probe.last - probe.first).count();
        printf("%s: %d frames in %.2f s of waiting, longest gap %.1f ms\n", c.what, probe.frames, waited,
               probe.longest * 1000.0);
        ASSERT_GT(waited, 2.5);
        // Bounds loose enough for a loaded machine; a request on the main thread stalls for seconds.
        EXPECT_GT(probe.frames / waited, 50.0) << probe.frames << " frames in " << waited << " s";
        EXPECT_LT(probe.longest, 0.5);
        EXPECT_EQ(probe.state_after_escape, STATE_TITLE);
        EXPECT_EQ(probe.phase_after_escape, NETJOB_IDLE);
        EXPECT_EQ(front.leaderboard_status, LEADERBOARD_SHOWN) << "nothing is waited for any more";
    }
    // The game's score stayed queued for the next attempt.
    EXPECT_EQ(score_queue_length(), 1);
}

TEST_F(GameLeaderboard, AScoreFromAGameOverWithTheServiceDownIsSentOnceItIsBack)
{
    ivranet_set_server(dead_address().c_str());
    end_game(GAME_MODE_ETERNAL, 1234);
    EXPECT_EQ(front.leaderboard_mode, GAME_MODE_ETERNAL);
    ASSERT_TRUE(net_wait_for_leaderboard());
    EXPECT_EQ(front.leaderboard_status, LEADERBOARD_UNAVAILABLE);
    ASSERT_EQ(score_queue_length(), 1);
    struct stat st;
    ASSERT_EQ(stat(queue_path.c_str(), &st), 0);
    EXPECT_EQ(queue_path.rfind(getenv("XDG_DATA_HOME"), 0), 0u) << queue_path;
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The next game over, with the service back, sends both, the older first, and shows the board;
    // the terminal names each replay sent by its mode and score.
    ivranet_set_server(server.base().c_str());
    const std::string said = test_env_home() + "/said.txt";
    fflush(stdout);
    const int kept_stdout = dup(STDOUT_FILENO);
    const int to_file = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(to_file, 0);
    dup2(to_file, STDOUT_FILENO);
    end_game(GAME_MODE_ETERNAL, 1234);
    const bool arrived = net_wait_for_leaderboard();
    fflush(stdout);
    dup2(kept_stdout, STDOUT_FILENO);
    close(kept_stdout);
    close(to_file);
    ASSERT_TRUE(arrived);
    EXPECT_EQ(shell_read_file(said), "replay of the Eternal score of 1234: delivered for its verdict\n"
                                     "replay of the Eternal score of 1234: delivered for its verdict\n");
    ASSERT_EQ(front.leaderboard_status, LEADERBOARD_SHOWN);
    EXPECT_EQ(score_queue_length(), 0);
    ASSERT_NE(leaderboard, nullptr);
    ASSERT_EQ(leaderboard->entries, 2);
    EXPECT_EQ(front.leaderboard_place, 0) << "the older of two equal scores comes first";
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(ivranet_decode_score(leaderboard->entry[i]->score), 1234u);

    // A score left by a game whose service was down is sent at the next start.
    ivranet_set_server(dead_address().c_str());
    end_game(GAME_MODE_STORY, 55);
    ASSERT_TRUE(net_wait_for_leaderboard());
    ASSERT_EQ(score_queue_length(), 1);
    // The same player starts again: the settings keep the key that owns the name.
    const std::string key = settings.key;
    ASSERT_EQ(key.size(), static_cast<size_t>(PLAYER_KEY_DIGITS));
    stop();
    start(("[Network]\nServer=" + server.base() + "\nKey=" + key + "\n").c_str());
    EXPECT_EQ(settings.key, key);
    Clock::time_point started = Clock::now();
    while (score_queue_length() > 0 && seconds_since(started) < 10.0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(score_queue_length(), 0);
    session.game_mode = GAME_MODE_STORY;
    leaderboard_open();
    ASSERT_TRUE(net_wait_for_leaderboard());
    ASSERT_NE(leaderboard, nullptr);
    ASSERT_EQ(leaderboard->entries, 1);
    EXPECT_EQ(ivranet_decode_score(leaderboard->entry[0]->score), 55u);
}

// Games the service has issued so far.
int seed_requests(const NetServer &issuing)
{
    std::string log = issuing.log();
    int n = 0;
    for (size_t at = log.find("seed.php 200"); at != std::string::npos; at = log.find("seed.php 200", at + 1))
        n++;
    return n;
}

// As at start-up: the worker asks the service for the games of the three modes; false when they
// were not all issued within ten seconds.
bool fetch_games(const NetServer &issuing)
{
    netjob_post(nullptr, true);
    Clock::time_point asked = Clock::now();
    while ((seed_requests(issuing) < GAME_MODES || netjob_phase() != NETJOB_DONE) &&
           seconds_since(asked) < 10.0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return seed_requests(issuing) == GAME_MODES;
}

// The verdict of the player's entry on the mode's board, as the API lists every entry.
std::string own_verdict(const NetServer &issuing, const char *mode)
{
    std::string body = net_get(issuing.port(), std::string("/api/v1/leaderboard?game=vexmoor&mode=") + mode +
                                                   "&include=all&limit=10")
                           .body;
    size_t at = body.find("\"name\":\"Ada\"");
    size_t v = at == std::string::npos ? at : body.find("\"verdict\":\"", at);
    return v == std::string::npos ? "absent" : body.substr(v + 11, body.find('"', v + 11) - v - 11);
}

// The worker asks for the modes' games ahead of play; a game started then plays the issued seed,
// and its score goes up with the token and the player's key, which then owns the name.
TEST_F(GameLeaderboard, AGameOnTheSeedTheWorkerFetchedGoesUpWithItsTokenAndTheKeyOwnsTheName)
{
    ASSERT_EQ(strlen(settings.key), static_cast<size_t>(PLAYER_KEY_DIGITS));
    // A service that judges nothing: the entry's verdict shows whether its token was taken.
    NetServer issuing("", {"--verifiers", "0", "--list-unverified"});
    ASSERT_TRUE(issuing.start()) << issuing.log();
    ivranet_set_server(issuing.base().c_str());
    ASSERT_TRUE(fetch_games(issuing)) << issuing.log();
    end_game(GAME_MODE_ETERNAL, 777);
    ASSERT_TRUE(net_wait_for_leaderboard());
    EXPECT_EQ(score_queue_length(), 0);
    // Played on an issued game, its score waits for its replay's verdict (one on a seed of its own
    // would be unchecked).
    NetResponse all =
        net_get(issuing.port(), "/api/v1/leaderboard?game=vexmoor&mode=Eternal&include=all&limit=10");
    EXPECT_NE(all.body.find("\"name\":\"Ada\""), std::string::npos) << all.body;
    EXPECT_NE(all.body.find("\"verdict\":\"pending\""), std::string::npos) << all.body;
    // Ada is the player's now: another key cannot post the name.
    NetResponse other = net_get(issuing.port(), "/ivranet2/leaderboards/insert.php?game=vexmoor&version=1.1"
                                                "&mode=Eternal&option=0&name=Ada&score=5&key=" +
                                                    std::string(64, '0'));
    EXPECT_EQ(other.body, "Error: this name belongs to another player");
    EXPECT_EQ(issuing.stop(), 0);
}

// The board lists verified scores only, but the player sees their own scores that wait: the one
// just played on an issued game (pending) and one on a seed of their own (unchecked), each marked
// after its score; another player's unverified score is not shown.
TEST_F(GameLeaderboard, ThePlayersOwnPendingAndUncheckedEntriesAreOnTheBoardMarked)
{
    NetServer issuing("", {"--verifiers", "0", "--require-verified"});
    ASSERT_TRUE(issuing.start()) << issuing.log();
    ivranet_set_server(issuing.base().c_str());
    const std::string other_key(64, '0');
    for (const auto &[name, points, key] :
         {std::tuple<const char *, int32_t, const char *>{"Morwen", 900, other_key.c_str()},
          {"Ada", 500, settings.key}})
        ASSERT_EQ(ivranet_send_keyed_score(ivranet_insert_url(), LEADERBOARD_GAME, LEADERBOARD_VERSION,
                                           "Eternal", LEADERBOARD_OPTION, name, ivranet_encode_score(points),
                                           nullptr, nullptr, key, nullptr),
                  IVRANET_UPLOAD_STORED);
    ASSERT_TRUE(fetch_games(issuing)) << issuing.log();
    end_game(GAME_MODE_ETERNAL, 777);
    ASSERT_TRUE(net_wait_for_leaderboard());
    ASSERT_NE(leaderboard, nullptr);
    ASSERT_EQ(leaderboard->entries, 2);
    EXPECT_EQ(ivranet_decode_score(leaderboard->entry[0]->score), 777u);
    EXPECT_EQ(ivranet_decode_score(leaderboard->entry[1]->score), 500u);
    front.state = STATE_LEADERBOARD;
    session.state_ticks = 2;
    std::string text = read_screen("own-unverified");
    EXPECT_EQ(text.find("Morwen"), std::string::npos) << text;
    EXPECT_NE(text.find("pending"), std::string::npos) << text;
    EXPECT_NE(text.find("unchecked"), std::string::npos) << text;
    // Each mark stands on its own row, right of the score.
    std::vector<uint32_t> f = frame();
    auto marked = [](uint32_t rgba) {
        return (rgba >> 24 & 0xff) == 150 && (rgba >> 16 & 0xff) == 160 && (rgba >> 8 & 0xff) == 176;
    };
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(count(f, 490, row_top(i), WIDTH, row_bottom(i), marked) > 20, i < 2) << i;
    EXPECT_EQ(count(f, 0, 0, 490, HEIGHT, marked), 0);
    EXPECT_EQ(issuing.stop(), 0);
}

// An issued game counts for its lifetime. The idle worker renews the games it holds at half their
// life, and never the game being played; a score that arrives too late goes up unchecked.
TEST_F(GameLeaderboard, HeldGamesAreRenewedAtHalfTheirLifeAndALateScoreGoesUpUnchecked)
{
    NetServer issuing("", {"--verifiers", "0", "--require-verified", "--token-lifetime", "4"});
    ASSERT_TRUE(issuing.start()) << issuing.log();
    ivranet_set_server(issuing.base().c_str());
    ASSERT_TRUE(fetch_games(issuing)) << issuing.log();
    ASSERT_TRUE(play_game(GAME_MODE_ETERNAL));
    Clock::time_point started = Clock::now();
    // The two games still held are renewed after two seconds; the one in play is not.
    while (seed_requests(issuing) < GAME_MODES + 2 && seconds_since(started) < 10.0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(seed_requests(issuing), GAME_MODES + 2) << issuing.log();
    ASSERT_LT(seconds_since(started), 3.5);
    session.score = 777;
    ::end_game();
    ASSERT_TRUE(net_wait_for_leaderboard());
    EXPECT_EQ(own_verdict(issuing, "Eternal"), "pending");
    // A game that ends after its life: its token is refused, and its score stored unchecked.
    ASSERT_TRUE(play_game(GAME_MODE_STORY));
    std::this_thread::sleep_for(std::chrono::milliseconds(4300));
    session.score = 555;
    ::end_game();
    ASSERT_TRUE(net_wait_for_leaderboard());
    EXPECT_EQ(score_queue_length(), 0);
    EXPECT_EQ(own_verdict(issuing, "Story"), "unchecked");
    EXPECT_NE(issuing.log().find("Error: the game of that token was issued too long ago"), std::string::npos)
        << issuing.log();
    // Renewed meanwhile, the game held for the third mode is fresh.
    end_game(GAME_MODE_STORY_EASY, 333);
    ASSERT_TRUE(net_wait_for_leaderboard());
    EXPECT_EQ(own_verdict(issuing, "Story-Easy"), "pending");
    EXPECT_EQ(issuing.stop(), 0);
}

TEST_F(GameLeaderboard, TurningUploadsOffStopsTheRenewalOfHeldGamesAndHandsNoneOut)
{
    NetServer issuing("", {"--verifiers", "0", "--require-verified", "--token-lifetime", "2"});
    ASSERT_TRUE(issuing.start()) << issuing.log();
    ivranet_set_server(issuing.base().c_str());
    ASSERT_TRUE(fetch_games(issuing)) << issuing.log();
    ASSERT_TRUE(settings.upload_scores);
    front_choose_slot(MENU_INTERNET, MENU_TEXT_UPLOAD, 1);
    ASSERT_FALSE(settings.upload_scores);
    // Past the half life at which the held games would have been renewed.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(seed_requests(issuing), GAME_MODES) << issuing.log();
    uint64_t seed;
    char token[IVRANET_TOKEN_DIGITS + 1];
    EXPECT_FALSE(netjob_take_game(GAME_MODE_ETERNAL, &seed, token, sizeof token));
    EXPECT_EQ(issuing.stop(), 0);
}

} // namespace
