// Watched games in the real game under Xvfb: the title starts the bot's demo after 30 s without
// input, the demo plays and keeps nothing, a real key press returns to the title within a tick;
// a replay plays back to the score it holds, and Escape leaves it.
#include "game/demo.h"
#include "game/game.h"
#include "game/headless.h"
#include "game/menus.h"
#include "game/settings.h"
#include "game/state.h"
#include "ovx/ovx.h"
#include "support/front_game.h"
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
        window = std::to_string(shell_x11_window_of(ovx_display));
        ASSERT_EQ(shell_run({"xdotool", "windowfocus", "--sync", window}), 0);
        to_title();
        ASSERT_EQ(state, STATE_TITLE);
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

} // namespace

TEST_F(Demo, AfterThirtyIdleSecondsTheBotPlaysAndAKeyReturnsAtOnceLeavingNothingBehind)
{
    int32_t kept[HIGH_SCORES];
    std::copy(std::begin(high_score), std::end(high_score), std::begin(kept));
    std::string data = al_path_cstr(ovx_data_path, '/');
    front_ticks(DEMO_IDLE_TICKS - 1);
    EXPECT_EQ(state, STATE_TITLE);
    front_ticks(1);
    ASSERT_EQ(state, STATE_DEMO);
    front_ticks(600);
    ASSERT_EQ(state, STATE_DEMO);
    // The bot is playing: the game's clock runs and its shots fly.
    EXPECT_GT(state_ticks, 500);
    EXPECT_TRUE(player[0].active || lives < 3);
    EXPECT_GT(score, 0);
    EXPECT_TRUE(front_screenshot(test_env_make_dir("demo") + "/demo.png"));

    press("space");
    front_ticks(1);
    EXPECT_EQ(state, STATE_TITLE);
    EXPECT_TRUE(std::equal(std::begin(high_score), std::end(high_score), std::begin(kept)));
    EXPECT_EQ(access((data + "last.vxr").c_str(), F_OK), -1);
    // The mode's best as the player left it, whatever the bot scored.
    EXPECT_EQ(front_setting("Save Data", "High Score (SE)"), std::to_string(kept[GAME_MODE_STORY_EASY]));
    // Input on the title starts the wait again.
    front_ticks(DEMO_IDLE_TICKS / 2);
    press("Down");
    front_ticks(DEMO_IDLE_TICKS / 2 + 10);
    EXPECT_EQ(state, STATE_TITLE);
}

TEST_F(Demo, AReplayPlaysToItsScoreAndEscapeLeavesIt)
{
    // A short game of the bot, recorded, to watch.
    REPLAY replay;
    {
        player_input_source = nullptr;
        std::string file = test_env_make_dir("watch") + "/game.vxr";
        std::string command =
            test_build_dir() + "/vexmoor --bot --headless --mode eternal --seed 5 --record " + file;
        ASSERT_EQ(system(command.c_str()), 0);
        std::string reason;
        ASSERT_TRUE(replay_load(file.c_str(), &replay, &reason)) << reason;
    }
    ASSERT_TRUE(demo_play_replay(&replay));
    ASSERT_EQ(state, STATE_DEMO);
    int ticks = 0;
    int32_t last_score = 0;
    while (state == STATE_DEMO && ticks < replay.ticks + 10) {
        last_score = score;
        front_ticks(1);
        ticks++;
    }
    EXPECT_EQ(state, STATE_TITLE);
    EXPECT_EQ(ticks, replay.ticks);
    EXPECT_EQ(score, replay.score);
    EXPECT_LE(last_score, score);

    ASSERT_TRUE(demo_play_replay(&replay));
    front_ticks(60);
    ASSERT_EQ(state, STATE_DEMO);
    press("Escape");
    front_ticks(1);
    EXPECT_EQ(state, STATE_TITLE);
}
