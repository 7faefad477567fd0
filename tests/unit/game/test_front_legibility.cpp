// Legibility of the front end as a player sees it: every menu screen and the status line drawn by the
// real game at its default window size, read back with Tesseract; every word must be read exactly.
#include "game/game.h"
#include "game/menus.h"
#include "game/settings.h"
#include "game/state.h"
#include "game/title.h"
#include "ovx/gui.h"
#include "ovx/ovx.h"
#include "support/front_game.h"
#include "support/ocr.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// Screenshots are kept for a person to look at when SHOTS_DIR is set, else in the test's home.
std::string shot_path(const std::string &name)
{
    const char *dir = getenv("SHOTS_DIR");
    return (dir && *dir ? std::string(dir) : test_env_home()) + "/" + name + ".png";
}

// The words a screen shows, from the texts of its menu's elements; the arrows are symbols, not words.
std::vector<std::string> menu_words(int m)
{
    std::vector<std::string> texts;
    for (int i = 0; i < menu[m]->elements; i++) {
        std::string t = menu[m]->element[i].text;
        if (t != "<" && t != ">")
            texts.push_back(t);
    }
    return texts;
}

class FrontLegibility : public FrontGameTest
{
  protected:
    // The settings a first run writes, so the screens show what a new player sees.
    void SetUp() override { start(""); }

    // The screen read whole, or in its band of rows [top, bottom).
    void expect_read(const std::string &name, const std::vector<std::string> &texts, int top = 0,
                     int bottom = 0)
    {
        std::string path = shot_path(name);
        ASSERT_TRUE(front_screenshot(path));
        std::vector<std::string> read = ocr_words(path, top, bottom);
        ASSERT_FALSE(read.empty()) << name;
        std::string all;
        for (const std::string &w : read)
            all += w + " ";
        EXPECT_EQ(ocr_missing(texts, read), std::vector<std::string>()) << name << " read as: " << all;
    }
};

TEST_F(FrontLegibility, EveryMenuScreenReadsWordForWord)
{
    to_title();
    for (int m = 0; m < MENU_COUNT; m++) {
        if (m == MENU_PAUSE)
            continue; // the pause menu is shown over a game, below
        select_menu(m);
        front_ticks(1);
        std::vector<std::string> words = menu_words(m);
        if (m == MENU_PRIVACY)
            words.push_back(privacy_text);
        expect_read("menu" + std::to_string(m), words);
    }

    // The page reader takes the copyright line under the big logo for part of the picture; on its own
    // band it must read.
    select_menu(MENU_TITLE);
    expect_read("copyright", {copyright_message}, 400, 480);
}

// The status line of a game that has just begun, and the pause menu over it.
TEST_F(FrontLegibility, TheStatusLineAndThePauseMenuRead)
{
    to_title();
    menu_proc_play_eternal(nullptr, 0, nullptr);
    for (int i = 0; i < 100 && state != STATE_GAME; i++)
        front_ticks(1);
    ASSERT_EQ(state, STATE_GAME);
    front_ticks(30);
    char status[5][64];
    snprintf(status[0], sizeof status[0], "Score: %06d", score);
    snprintf(status[1], sizeof status[1], "Multiplier: %d", multiplier);
    snprintf(status[2], sizeof status[2], "Level: %d", current_level + 1);
    snprintf(status[3], sizeof status[3], "Lives: %d", lives);
    snprintf(status[4], sizeof status[4], "High Score: %06d", high_score[GAME_MODE_ETERNAL]);
    expect_read("status", std::vector<std::string>(std::begin(status), std::end(status)));

    ovx_key[ALLEGRO_KEY_ESCAPE] = true;
    front_ticks(1);
    ASSERT_EQ(game_state, GAME_STATE_PAUSED);
    front_ticks(1);
    expect_read("pause", menu_words(10));
}

} // namespace
