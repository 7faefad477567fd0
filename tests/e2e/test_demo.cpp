// Watched games in the real game under Xvfb: the title starts the bot's demo after 30 s without
// input, the demo plays and keeps nothing, a real key press returns to the title within a tick;
// a replay plays back to the score it holds, and Escape leaves it; the leaderboard view plays the
// replay of the player's own entry when it is kept locally.
#include "game/front/demo.h"
#include "game/front/leaderboard.h"
#include "game/front/menus.h"
#include "game/front/state.h"
#include "game/front/watch.h"
#include "game/play/enemy.h"
#include "game/play/game.h"
#include "game/record/headless.h"
#include "game/settings.h"
#include "ivranet/leaderboard.h"
#include "ivranet/score_code.h"
#include "ovx/ovx.h"
#include "support/front_game.h"
#include "support/net_server.h"
#include "support/ocr.h"
#include "support/play_sim.h"
#include "support/shell_x11.h"
#include "support/test_env.h"

#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace
{

class Demo : public FrontGameTest
{
  protected:
    void SetUp() override
    {
        FrontGameTest::SetUp();
        window = focus_game_window();
        ASSERT_FALSE(window.empty());
        to_title();
        ASSERT_EQ(front.state, STATE_TITLE);
    }

    // A real key press, seen by the game's next ticks.
    static void press(const char *key)
    {
        ASSERT_EQ(shell_run({"xdotool", "key", key}), 0);
        al_rest(0.1);
        front_pump_events();
    }

    std::string window;
};

// A short game of the bot, recorded to `file` and loaded back.
void record_bot_game(const std::string &file, REPLAY *replay)
{
    player_input_source = nullptr;
    std::string command =
        test_build_dir() + "/vexmoor --bot --headless --mode eternal --seed 5 --record " + file;
    ASSERT_EQ(system(command.c_str()), 0);
    std::string reason;
    ASSERT_TRUE(replay_load(file.c_str(), replay, &reason)) << reason;
}

} // namespace

TEST_F(Demo, AfterThirtyIdleSecondsTheBotPlaysAndAKeyReturnsAtOnceLeavingNothingBehind)
{
    int32_t kept[GAME_MODES];
    std::copy(std::begin(settings.high_score), std::end(settings.high_score), std::begin(kept));
    std::string data = al_path_cstr(ovx_data_path, '/');
    front_ticks(DEMO_IDLE_TICKS - 1);
    EXPECT_EQ(front.state, STATE_TITLE);
    front_ticks(1);
    ASSERT_EQ(front.state, STATE_DEMO);
    front_ticks(600);
    ASSERT_EQ(front.state, STATE_DEMO);
    // The bot is playing: the game's clock runs and its shots fly.
    EXPECT_GT(session.state_ticks, 500);
    EXPECT_TRUE(player[0].active || session.lives < 3);
    EXPECT_GT(session.score, 0);
    EXPECT_TRUE(front_screenshot(test_env_make_dir("demo") + "/demo.png"));

    press("space");
    front_ticks(1);
    EXPECT_EQ(front.state, STATE_TITLE);
    EXPECT_TRUE(std::equal(std::begin(settings.high_score), std::end(settings.high_score), std::begin(kept)));
    EXPECT_EQ(access((data + "last.vxr").c_str(), F_OK), -1);
    // The mode's best as the player left it, whatever the bot scored.
    EXPECT_EQ(front_setting("Save Data", "High Score (SE)"), std::to_string(kept[GAME_MODE_STORY_EASY]));
    // Input on the title starts the wait again.
    front_ticks(DEMO_IDLE_TICKS / 2);
    press("Down");
    front_ticks(DEMO_IDLE_TICKS / 2 + 10);
    EXPECT_EQ(front.state, STATE_TITLE);
}

TEST_F(Demo, AReplayPlaysToItsScoreAndEscapeLeavesIt)
{
    REPLAY replay;
    record_bot_game(test_env_make_dir("watch") + "/game.vxr", &replay);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(watch_replay(&replay, SCREEN_REQUEST_TITLE));
    ASSERT_EQ(front.state, STATE_WATCH);
    int ticks = 0;
    int32_t last_score = 0;
    while (front.state == STATE_WATCH && ticks < replay.ticks + 10) {
        last_score = session.score;
        front_ticks(1);
        ticks++;
    }
    EXPECT_EQ(front.state, STATE_TITLE);
    EXPECT_EQ(ticks, replay.ticks);
    EXPECT_EQ(session.score, replay.score);
    EXPECT_LE(last_score, session.score);

    ASSERT_TRUE(watch_replay(&replay, SCREEN_REQUEST_TITLE));
    front_ticks(60);
    ASSERT_EQ(front.state, STATE_WATCH);
    press("Escape");
    front_ticks(1);
    EXPECT_EQ(front.state, STATE_TITLE);
}

TEST_F(Demo, TheLeaderboardViewPlaysTheKeptReplayOfThePlayersOwnEntry)
{
    std::string data = al_path_cstr(ovx_data_path, '/');
    ovx_setup_directories(ovx_data_path);
    REPLAY replay;
    record_bot_game(data + "best-eternal.vxr", &replay);
    if (HasFatalFailure())
        return;
    NetServer server;
    ASSERT_TRUE(server.start()) << server.log();
    snprintf(settings.network_id, sizeof settings.network_id, "%s", "Ada");
    uint64_t code = ivranet_encode_score(static_cast<uint64_t>(replay.score));
    // Eternal: the player's entry with the kept game's score; Story: the player's entry, but no
    // replay of that mode is kept; Story-Easy: the same score, but another player's.
    const struct {
        int32_t mode;
        const char *name;
        bool watchable;
    } boards[] = {
        {GAME_MODE_STORY, "Ada", false},
        {GAME_MODE_STORY_EASY, "Bran", false},
        {GAME_MODE_ETERNAL, "Ada", true},
    };
    for (const auto &b : boards)
        ASSERT_TRUE(ivranet_upload_score(server.insert_url().c_str(), "vexmoor", "1.1",
                                         game_mode_text[b.mode], "0", b.name, code, nullptr));
    ivranet_set_server(server.base().c_str());
    std::string shots = test_env_make_dir("watch-board");
    for (const auto &b : boards) {
        SCOPED_TRACE(game_mode_text[b.mode]);
        session.game_mode = b.mode;
        leaderboard_open();
        for (int i = 0; i < 300 && front.leaderboard_status != LEADERBOARD_SHOWN; i++) {
            al_rest(0.01);
            front_ticks(1);
        }
        ASSERT_EQ(front.state, STATE_LEADERBOARD);
        ASSERT_EQ(front.leaderboard_status, LEADERBOARD_SHOWN);
        ASSERT_TRUE(leaderboard);
        ASSERT_EQ(leaderboard->entries, 1);
        EXPECT_EQ(leaderboard_can_watch(), b.watchable);
        std::string shot = shots + "/" + game_mode_text[b.mode] + ".png";
        ASSERT_TRUE(front_screenshot(shot));
        std::vector<std::string> missing = ocr_missing({"watch your replay"}, ocr_words(shot));
        EXPECT_EQ(missing.empty(), b.watchable) << missing.size() << " words unread";
        press("w");
        front_ticks(1);
        if (!b.watchable) {
            EXPECT_EQ(front.state, STATE_LEADERBOARD) << "nothing to watch";
            press("Escape");
            front_ticks(1);
            ASSERT_EQ(front.state, STATE_TITLE);
            continue;
        }
        ASSERT_EQ(front.state, STATE_WATCH);
        int ticks = 0;
        while (front.state == STATE_WATCH && ticks < replay.ticks + 10) {
            front_ticks(1);
            ticks++;
        }
        // Back on the board it was started from, still shown.
        EXPECT_EQ(front.state, STATE_LEADERBOARD);
        EXPECT_EQ(front.leaderboard_status, LEADERBOARD_SHOWN);
        EXPECT_EQ(ticks, replay.ticks);
        EXPECT_EQ(session.score, replay.score);
    }
}

// W moves up: held through the last death it reaches the board that follows, where it must not
// start the replay; a W pressed there does, and the replay comes back to the board.
TEST_F(Demo, WHeldThroughTheLastDeathDoesNotStartTheReplay)
{
    NetServer server;
    ASSERT_TRUE(server.start()) << server.log();
    ivranet_set_server(server.base().c_str());
    snprintf(settings.network_id, sizeof settings.network_id, "%s", "Ada");
    settings.upload_scores = true;
    settings.controller_type = CONTROLLER_TYPE_MOUSE;
    front_choose(MENU_PLAY, "Eternal");
    for (int i = 0; i < 200 && front.state != STATE_GAME; i++)
        front_ticks(1);
    ASSERT_EQ(front.state, STATE_GAME);
    ASSERT_EQ(shell_run({"xdotool", "keydown", "w"}), 0);
    for (int i = 0; i < 60; i++) {
        al_rest(1.0 / 60.0);
        front_ticks(1);
    }
    // A score worth uploading, and the last life lost under a demon.
    session.score = 25;
    session.lives = 1;
    play_sim_place(enemy, MAX_ENEMIES, ENEMY_TYPE_DEMON, player[0].x, player[0].y);
    for (int i = 0; i < 1200 && front.state == STATE_GAME; i++) {
        al_rest(1.0 / 60.0);
        front_ticks(1);
    }
    ASSERT_EQ(front.state, STATE_LEADERBOARD);
    for (int i = 0; i < 300 && !leaderboard_can_watch(); i++) {
        al_rest(0.01);
        front_ticks(1);
    }
    ASSERT_TRUE(leaderboard_can_watch());
    // Still held, with its key repeats: nothing.
    for (int i = 0; i < 60; i++) {
        al_rest(1.0 / 60.0);
        front_ticks(1);
    }
    EXPECT_EQ(front.state, STATE_LEADERBOARD);
    ASSERT_EQ(shell_run({"xdotool", "keyup", "w"}), 0);
    front_ticks(2);
    press("w");
    front_ticks(1);
    ASSERT_EQ(front.state, STATE_WATCH);
    press("Escape");
    front_ticks(1);
    EXPECT_EQ(front.state, STATE_LEADERBOARD);
}
