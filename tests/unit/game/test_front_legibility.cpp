// Legibility of the front end as a player sees it: every menu screen and the status line drawn by the
// real game at its default window size, read back with Tesseract; every word must be read exactly.
#include "game/front/how_to_play.h"
#include "game/front/menus.h"
#include "game/front/state.h"
#include "game/front/title.h"
#include "game/play/enemy.h"
#include "game/play/game.h"
#include "game/play/player.h"
#include "game/settings.h"
#include "game/text.h"
#include "ovx/gui.h"
#include "ovx/ovx.h"
#include "ovx/random.h"
#include "support/front_game.h"
#include "support/ocr.h"
#include "support/play_sim.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// Relative luminance (0 to 1) of an sRGB pixel.
double luminance(ALLEGRO_COLOR c)
{
    const auto linear = [](float v) {
        return v <= 0.04045f ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrast(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The luminance of an item's glyph cores on a screenshot: the 98th percentile of its text box, so
// that the shadow, the background between strokes and the anti-aliased edges do not count.
double item_luminance(ALLEGRO_BITMAP *shot, const OVX_GUI *gui, int i)
{
    const OVX_GUI_ELEMENT &e = gui->element[i];
    ALLEGRO_FONT *f = *static_cast<ALLEGRO_FONT **>(e.resource);
    const float scale = static_cast<float>(al_get_bitmap_width(shot)) / 640.0f;
    const float w = static_cast<float>(al_get_text_width(f, e.text));
    const float x0 = static_cast<float>(gui->ox + e.ox) - (e.flags & OVX_GUI_FLAG_CENTERED ? w / 2.0f : 0.0f);
    const float y0 = static_cast<float>(gui->oy + e.oy);
    std::vector<double> l;
    for (int y = static_cast<int>(y0 * scale); y < static_cast<int>((y0 + font_line_height(f)) * scale); y++)
        for (int x = static_cast<int>(x0 * scale); x < static_cast<int>((x0 + w) * scale); x++)
            l.push_back(luminance(al_get_pixel(shot, x, y)));
    if (l.empty())
        return 0.0;
    std::sort(l.begin(), l.end());
    return l[l.size() * 98 / 100];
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
    // One seed's demons, so that each run reads the same screens.
    ovx_srand(&session.rng_state, 1);
    front_choose(MENU_PLAY, "Eternal");
    for (int i = 0; i < 100 && front.state != STATE_GAME; i++)
        front_ticks(1);
    ASSERT_EQ(front.state, STATE_GAME);
    front_ticks(30);
    char status[5][64];
    snprintf(status[0], sizeof status[0], "Score: %06d", session.score);
    snprintf(status[1], sizeof status[1], "Multiplier: %d", session.multiplier);
    snprintf(status[2], sizeof status[2], "Level: %d", session.current_level + 1);
    snprintf(status[3], sizeof status[3], "Lives: %d", session.lives);
    snprintf(status[4], sizeof status[4], "High Score: %06d", settings.high_score[GAME_MODE_ETERNAL]);
    expect_read("status", std::vector<std::string>(std::begin(status), std::end(status)));

    // The game pauses with the player away from the middle, where its radar ring would cross the
    // menu's words: the recogniser is asked about the face, not about the ring.
    player[0].x = 96.0f;
    player[0].y = 360.0f;
    ovx_key[ALLEGRO_KEY_ESCAPE] = true;
    front_ticks(1);
    ASSERT_EQ(session.game_state, GAME_STATE_PAUSED);
    front_ticks(1);
    expect_read("pause", menu_words(10));
}

// Selected and unselected items differ at a glance: by a contrast ratio of their glyphs of at least
// 3:1 on the screenshot (red against dark red gave about 1.6), on every item of the main menu.
TEST_F(FrontLegibility, TheSelectedItemStandsOutFromTheOthers)
{
    to_title();
    for (int selected = 0; selected < 6; selected += 5) {
        select_menu(MENU_MAIN);
        OVX_GUI *gui = menu[MENU_MAIN];
        for (int i = 0; i < selected; i++)
            ovx_select_next_gui_element(gui);
        front_ticks(1);
        ASSERT_EQ(gui->selected, selected);
        const std::string path = shot_path("selected" + std::to_string(selected));
        ASSERT_TRUE(front_screenshot(path));
        ALLEGRO_BITMAP *shot = al_load_bitmap(path.c_str());
        ASSERT_NE(shot, nullptr);
        const double lit = item_luminance(shot, gui, selected);
        for (int i = 0; i < gui->elements; i++) {
            if (i == selected)
                continue;
            const double other = item_luminance(shot, gui, i);
            printf("selected \"%s\" %.3f, \"%s\" %.3f: contrast %.2f:1\n", gui->element[selected].text, lit,
                   gui->element[i].text, other, contrast(lit, other));
            EXPECT_GE(contrast(lit, other), 3.0) << gui->element[i].text;
        }
        al_destroy_bitmap(shot);
    }
}

// The first game shows how to play over the arena for a few seconds while play goes on, readable;
// the next game does not.
// The first game waits for its player with the lines on screen: ten seconds without input leave
// three lives, the level clock at 0 and no demon; the first key press starts play, and the
// lines then fade while it goes on. The next game neither shows them nor waits.
TEST_F(FrontLegibility, TheFirstGameShowsHowToPlayAndWaitsForThePlayer)
{
    to_title();
    const auto start_game = [] {
        front_choose(MENU_PLAY, "Eternal");
        for (int i = 0; i < 100 && front.state != STATE_GAME; i++)
            front_ticks(1);
    };
    start_game();
    ASSERT_EQ(front.state, STATE_GAME);
    for (int i = 0; i < 600; i++)
        front_ticks(1);
    EXPECT_EQ(session.lives, 3);
    EXPECT_EQ(session.state_ticks, 0);
    EXPECT_EQ(play_sim_active(enemy, MAX_ENEMIES), 0);
    EXPECT_EQ(how_to_play_ticks, HOW_TO_PLAY_TICKS);
    std::vector<std::string> lines;
    for (const char *line : how_to_play_text)
        if (line[0])
            lines.push_back(line);
    ASSERT_GE(lines.size(), 3u);
    expect_read("how-to-play-game", lines);
    // The move-up key pressed for a tick, as the framework's key handler sets it.
    ovx_key[ALLEGRO_KEY_W] = true;
    front_ticks(1);
    ovx_key[ALLEGRO_KEY_W] = false;
    EXPECT_EQ(session.state_ticks, 1);
    int paused = 0;
    for (int i = 0; i < HOW_TO_PLAY_TICKS; i++) {
        front_ticks(1);
        paused += session.game_state == GAME_STATE_PAUSED;
    }
    EXPECT_EQ(paused, 0);
    EXPECT_EQ(how_to_play_ticks, 0);
    EXPECT_GT(session.state_ticks, 1);
    end_game();
    start_game();
    ASSERT_EQ(front.state, STATE_GAME);
    EXPECT_EQ(how_to_play_ticks, 0);
    front_ticks(10);
    EXPECT_EQ(session.state_ticks, 10);
}

} // namespace
