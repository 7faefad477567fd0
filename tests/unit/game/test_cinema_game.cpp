// The generated story played by the real game: "View Story" from the main menu shows the first
// frame in the game's window, Space steps through every frame and the title comes back.
#include "game/front/cinema.h"
#include "game/front/menus.h"
#include "game/front/state.h"
#include "game/front/title.h"
#include "game/play/game.h"
#include "ovx/ovx.h"
#include "support/front_game.h"
#include "support/test_env.h"

#include <allegro5/allegro.h>
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace
{

class CinemaGame : public FrontGameTest
{
};

// Near-white pixels of the back buffer in a rectangle: the caption's ink.
int caption_ink(int x0, int y0, int x1, int y1)
{
    ALLEGRO_BITMAP *bb = al_get_backbuffer(ovx_display);
    ALLEGRO_LOCKED_REGION *lr = al_lock_bitmap(bb, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_READONLY);
    if (!lr)
        return -1;
    int n = 0;
    for (int y = y0; y < y1; y++) {
        const uint8_t *row = static_cast<const uint8_t *>(lr->data) + y * lr->pitch;
        for (int x = x0; x < x1; x++)
            n += row[4 * x] > 235 && row[4 * x + 1] > 235 && row[4 * x + 2] > 235;
    }
    al_unlock_bitmap(bb);
    return n;
}

TEST_F(CinemaGame, ViewStoryPlaysEveryFrameAndReturnsToTheTitle)
{
    to_title();
    select_menu(MENU_MAIN);
    front_choose(MENU_MAIN, "View Story");
    ASSERT_EQ(front.state, STATE_INTRO_CINEMA);
    ASSERT_NE(cinema, nullptr);
    int frames = cinema->frames;
    ASSERT_EQ(frames, 5);
    front_ticks(1);
    EXPECT_EQ(cinema->position, 0);

    std::string out = test_build_dir() + "/test-output";
    mkdir(out.c_str(), 0755);
    ASSERT_TRUE(front_screenshot(out + "/game_story_1.png"));
    int w = al_get_display_width(ovx_display), h = al_get_display_height(ovx_display);
    // The caption sits at the top left of the window, over the dark moor.
    EXPECT_GT(caption_ink(0, 0, w / 2, h / 8), 100);
    EXPECT_EQ(caption_ink(0, h / 3, w, h * 2 / 3), 0);

    for (int f = 1; f < frames; f++) {
        ovx_key[ALLEGRO_KEY_SPACE] = true;
        front_ticks(1);
        ASSERT_EQ(front.state, STATE_INTRO_CINEMA);
        ASSERT_EQ(cinema->position, f);
        front_ticks(30);
        ASSERT_EQ(cinema->position, f) << "a frame stays until the next press";
    }
    ovx_key[ALLEGRO_KEY_SPACE] = true;
    front_ticks(1);
    EXPECT_EQ(cinema, nullptr);
    EXPECT_EQ(front.state, STATE_TITLE);
    EXPECT_NE(animation[ANIMATION_TITLE_LOGO], nullptr);
}

} // namespace
