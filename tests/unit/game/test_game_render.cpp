// The game's frame on a real display, checked pixel by pixel: the status line anchored to the
// visible corners when the window crops the picture, radar dots, drop shadows, the boss bar, the
// finale's flash and the pause veil; and a screenshot of a busy game.
#include "game/assets.h"
#include "game/front/detect.h"
#include "game/front/state.h"
#include "game/play/enemy.h"
#include "game/play/game.h"
#include "game/play/particle.h"
#include "game/play/projectile.h"
#include "game/play/render.h"
#include "game/settings.h"
#include "ovx/atlas.h"
#include "ovx/ovx.h"
#include "ovx/view.h"
#include "support/play_sim.h"
#include "support/test_env.h"

#include <allegro5/allegro_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

namespace
{

struct FRAME {
    int width = 0, height = 0;
    std::vector<ALLEGRO_COLOR> pixel;

    const ALLEGRO_COLOR &at(int x, int y) const { return pixel[static_cast<size_t>(y) * width + x]; }
    float brightness(int x, int y) const
    {
        const ALLEGRO_COLOR &c = at(x, y);
        return (c.r + c.g + c.b) / 3.0f;
    }
    bool white(int x, int y) const
    {
        const ALLEGRO_COLOR &c = at(x, y);
        return c.r > 0.95f && c.g > 0.95f && c.b > 0.95f;
    }
};

// Draws one frame the way the main loop does and reads the back buffer (and saves it, when a
// path is given) before it is shown.
FRAME draw_frame(const std::string &save_to = "")
{
    ALLEGRO_BITMAP *back = al_get_backbuffer(ovx_display);
    al_set_target_bitmap(back);
    al_set_clipping_rectangle(0, 0, al_get_bitmap_width(back), al_get_bitmap_height(back));
    al_clear_to_color(ovx_color_black);
    ovx_select_view(ovx_default_view);
    ovx_render(false);
    FRAME f;
    f.width = al_get_bitmap_width(back);
    f.height = al_get_bitmap_height(back);
    f.pixel.resize(static_cast<size_t>(f.width) * f.height);
    al_lock_bitmap(back, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_READONLY);
    for (int y = 0; y < f.height; y++) {
        for (int x = 0; x < f.width; x++)
            f.pixel[static_cast<size_t>(y) * f.width + x] = al_get_pixel(back, x, y);
    }
    al_unlock_bitmap(back);
    if (!save_to.empty()) {
        EXPECT_TRUE(al_save_bitmap(save_to.c_str(), back)) << save_to;
    }
    al_flip_display();
    return f;
}

// Maps the virtual screen onto the top w x h pixels of the window, as a resized window would.
void use_window_area(float w, float h)
{
    ovx_adjust_view(ovx_default_view, OVX_FLAG_KEEP_ASPECT | OVX_FLAG_FILL, 0.0f, 0.0f, w, h, 320.0f, 240.0f);
    ovx_select_view(ovx_default_view);
}

// The topmost row and the horizontal centre of the white pixels in a window rectangle; row -1 if none.
struct INK {
    int top = -1;
    float centre_x = 0.0f;
    int left = 100000, right = -1;
};

INK find_ink(const FRAME &f, int x0, int y0, int x1, int y1)
{
    INK ink;
    long sum = 0, count = 0;
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) {
            if (!f.white(x, y))
                continue;
            if (ink.top < 0)
                ink.top = y;
            sum += x;
            count++;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
        }
    }
    ink.centre_x = count ? static_cast<float>(sum) / count : 0.0f;
    return ink;
}

class GameRender : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(play_sim_start_display());
        ASSERT_NE(ovx_display, nullptr);
        use_window_area(640.0f, 480.0f);
        settings.controller_type = CONTROLLER_TYPE_NORMAL;
        play_sim_new_game(GAME_MODE_STORY, play_sim_no_spawn);
        front.mouse_disabled = true;
        for (TEXT_PARTICLE &t : text_particle)
            t.active = false;
        player[0].angle = 0.0f;
        session.fire_angle = static_cast<float>(M_PI);
    }
    void TearDown() override
    {
        use_window_area(640.0f, 480.0f);
        session.flash_time = session.fade_time = 0;
        if (front.state == STATE_GAME)
            end_game();
    }
};

} // namespace

TEST_F(GameRender, TheStatusLineStaysInTheVisibleCornersWhenTheWindowCrops)
{
    session.score = 1234;
    FRAME full = draw_frame();
    INK score_ink = find_ink(full, 0, 0, 240, 40);
    INK high_ink = find_ink(full, 150, 0, 490, 40);
    INK level_ink = find_ink(full, 400, 0, 640, 40);
    ASSERT_GE(score_ink.top, 4);
    ASSERT_LT(score_ink.top, 20);
    EXPECT_GE(score_ink.left, 4);
    EXPECT_LT(score_ink.left, 10);
    EXPECT_NEAR((high_ink.left + high_ink.right) / 2.0f, 320.0f, 4.0f);
    EXPECT_LE(level_ink.right, 636);
    EXPECT_GT(level_ink.right, 628);

    // A 640 x 360 window area crops 60 virtual pixels off the top and the bottom.
    use_window_area(640.0f, 360.0f);
    EXPECT_EQ(ovx_default_view->top, 60.0f);
    FRAME cropped = draw_frame();
    INK cropped_score = find_ink(cropped, 0, 0, 240, 40);
    EXPECT_EQ(cropped_score.top, score_ink.top);
    EXPECT_EQ(cropped_score.left, score_ink.left);
    INK cropped_high = find_ink(cropped, 150, 0, 490, 40);
    EXPECT_EQ(cropped_high.left, high_ink.left);
    EXPECT_EQ(cropped_high.top, high_ink.top);
    // The boss label keeps its place above the visible bottom too.
    enemy_spawn_dark_orb();
    enemy[0].y = 48.0f;
    FRAME boss = draw_frame();
    int green_row = -1;
    for (int y = 0; y < boss.height && green_row < 0; y++) {
        const ALLEGRO_COLOR &c = boss.at(320, y);
        if (c.g > 0.9f && c.r < 0.2f && c.b < 0.2f)
            green_row = y;
    }
    EXPECT_EQ(green_row, 360 - 20);
}

TEST_F(GameRender, SpritesOutsideTheVisiblePartAreLeftOut)
{
    use_window_area(640.0f, 360.0f);
    struct {
        float x, y, w, h;
        bool visible;
    } cases[] = {{0, 0, 32, 32, false},    {0, 29, 32, 32, true},     {-32, 200, 32, 32, false},
                 {-31, 200, 32, 32, true}, {300, 420, 16, 16, false}, {300, 419, 16, 16, true}};
    for (const auto &c : cases)
        EXPECT_EQ(render_visible(c.x, c.y, c.w, c.h), c.visible) << c.x << "," << c.y;
}

TEST_F(GameRender, TouchSticksAreDrawnEvenOverTheWindowsBars)
{
    settings.controller_type = CONTROLLER_TYPE_TOUCH;
    // The view covers the top 360 window rows; the stick's knob is below them, over the bar.
    use_window_area(640.0f, 360.0f);
    FRAME without = draw_frame();
    session.touch_stick[0] = TOUCH_STICK{1, 100.0f, 400.0f, 100.0f, 432.0f, true};
    FRAME with = draw_frame();
    session.touch_stick[0].active = false;
    // Virtual (100, 432) is window (100, 372): the knob, faint green.
    const ALLEGRO_COLOR &knob = with.at(100, 372);
    EXPECT_GT(knob.g, without.at(100, 372).g + 0.1f);
    EXPECT_LT(knob.r, 0.05f);
    // The ring of radius 64 around where the finger went down: at its left, inside the view.
    int ring_green = 0;
    for (int x = 30; x < 42; x++)
        ring_green += with.at(x, 340).g > without.at(x, 340).g + 0.05f;
    EXPECT_GT(ring_green, 0);
}

TEST_F(GameRender, TheBossBarIsTwoPixelsWidePerHitPoint)
{
    enemy_spawn_dark_orb();
    enemy[0].y = 48.0f;
    for (int hp : {160, 37, 1}) {
        SCOPED_TRACE(hp);
        enemy[0].count = hp;
        FRAME f = draw_frame();
        int y = 480 - 16, green = 0, first = -1;
        for (int x = 0; x < f.width; x++) {
            const ALLEGRO_COLOR &c = f.at(x, y);
            if (c.g > 0.9f && c.r < 0.2f && c.b < 0.2f) {
                green++;
                if (first < 0)
                    first = x;
            }
        }
        EXPECT_EQ(green, 2 * hp);
        EXPECT_EQ(first, 320 - hp);
    }
    // At 0 the orb is gone and so is the bar.
    enemy[0].active = false;
    FRAME f = draw_frame();
    EXPECT_FALSE(f.at(320, 480 - 16).g > 0.9f && f.at(320, 480 - 16).r < 0.2f);
}

TEST_F(GameRender, RadarDotsPointAtEnemiesAroundThePlayer)
{
    FRAME before = draw_frame();
    float cx = player[0].x + 16.0f, cy = player[0].y + 16.0f;
    // One enemy far right, one far below: dots at radius 40 in those directions.
    play_sim_place(enemy, MAX_ENEMIES, ENEMY_TYPE_DEMON, 600.0f, player[0].y);
    play_sim_place(enemy, MAX_ENEMIES, ENEMY_TYPE_DEMON, player[0].x, 440.0f);
    FRAME after = draw_frame();
    struct {
        int x, y;
    } dots[] = {{static_cast<int>(cx + 40.0f), static_cast<int>(cy)},
                {static_cast<int>(cx), static_cast<int>(cy + 40.0f)}};
    for (const auto &d : dots) {
        SCOPED_TRACE(testing::Message() << d.x << "," << d.y);
        EXPECT_GT(after.brightness(d.x - 1, d.y - 1) - before.brightness(d.x - 1, d.y - 1), 0.1f);
    }
    // Nothing changed half-way between the two dots, at the same radius.
    int mx = static_cast<int>(cx + 40.0f * 0.7071f), my = static_cast<int>(cy + 40.0f * 0.7071f);
    EXPECT_NEAR(after.brightness(mx, my), before.brightness(mx, my), 0.02f);
    // The aim dot (yellow, radius 37) follows fire_angle: here straight left.
    const ALLEGRO_COLOR &aim = after.at(static_cast<int>(cx - 37.0f) - 1, static_cast<int>(cy) - 1);
    EXPECT_GT(aim.r, aim.b + 0.2f);
    EXPECT_GT(aim.g, aim.b + 0.2f);
}

TEST_F(GameRender, ThePlayerCastsItsShadowFourPixelsDownAndRight)
{
    ALLEGRO_BITMAP *sprite = al_load_bitmap("data/graphics/player.png");
    ASSERT_NE(sprite, nullptr);
    player[0].active = false;
    FRAME without = draw_frame();
    player[0].active = true;
    FRAME with = draw_frame();
    int px = static_cast<int>(player[0].x), py = static_cast<int>(player[0].y);
    int checked = 0;
    for (int v = 4; v < 36; v++) {
        for (int u = 4; u < 36; u++) {
            auto alpha = [&](int x, int y) {
                return x < 0 || y < 0 || x >= 32 || y >= 32 ? 0.0f : al_get_pixel(sprite, x, y).a;
            };
            // Only where the shadow falls and the sprite itself leaves the ground uncovered.
            if (alpha(u - 4, v - 4) < 0.99f || alpha(u, v) > 0.0f || alpha(u - 1, v - 1) > 0.0f)
                continue;
            float b0 = without.brightness(px + u, py + v), b1 = with.brightness(px + u, py + v);
            if (b0 < 0.05f)
                continue;
            EXPECT_NEAR(b1 / b0, 0.5f, 0.08f) << u << "," << v;
            checked++;
        }
    }
    EXPECT_GT(checked, 10);
    al_destroy_bitmap(sprite);
}

TEST_F(GameRender, TheFlashTurnsTheScreenWhiteAndThePauseVeilsItInHalfBlack)
{
    FRAME plain = draw_frame();
    session.flash_time = 30;
    FRAME flash = draw_frame();
    EXPECT_TRUE(flash.white(10, 200));
    EXPECT_TRUE(flash.white(630, 470));
    session.flash_time = 0;
    session.fade_time = 30;
    FRAME fade = draw_frame();
    EXPECT_NEAR(fade.brightness(100, 300), 0.5f + 0.5f * plain.brightness(100, 300), 0.03f);
    session.fade_time = 0;
    session.game_state = GAME_STATE_PAUSED;
    FRAME paused = draw_frame();
    EXPECT_NEAR(paused.brightness(100, 300), 0.5f * plain.brightness(100, 300), 0.02f);
    // The pause menu is drawn over the veil, in its own red.
    int red = 0;
    for (int y = 150; y < 330; y++) {
        for (int x = 150; x < 490; x++)
            red += paused.at(x, y).r > 0.6f && paused.at(x, y).g < 0.2f;
    }
    EXPECT_GT(red, 500);
    session.game_state = GAME_STATE_PLAY;
}

TEST_F(GameRender, EveryFrameOfTheGamesSpritesIsDrawnFromTheAtlasPage)
{
    ASSERT_NE(atlas, nullptr);
    for (int slot : {ANIMATION_PLAYER, ANIMATION_DEMON, ANIMATION_ARCHDEMON, ANIMATION_PLAYER_SHOT,
                     ANIMATION_ENEMY_SHOT, ANIMATION_SPIRIT, ANIMATION_CROSSHAIR, ANIMATION_PARTICLE,
                     ANIMATION_DARK_ORB, ANIMATION_ORB_SHIELD, ANIMATION_RADAR, ANIMATION_RADAR_DOT}) {
        ASSERT_NE(animation[slot], nullptr) << slot;
        ASSERT_GT(animation[slot]->bitmaps->count, 0) << slot;
        for (int i = 0; i < animation[slot]->bitmaps->count; i++)
            EXPECT_EQ(al_get_parent_bitmap(animation[slot]->bitmaps->bitmap[i]), atlas->page)
                << slot << " " << i;
    }
}

TEST_F(GameRender, AScreenshotOfABusyGame)
{
    end_game();
    settings.controller_type = CONTROLLER_TYPE_MOUSE;
    play_sim_new_game(GAME_MODE_STORY, enemy_spawn_logic_normal, 3);
    session.weapon = WEAPON_TRIPLE;
    session.level = LEVEL{80, 3.0f, 18, 25};
    session.state_ticks = 900;
    play_sim_run(400, [] {
        if (player[0].active)
            play_sim_pilot();
        if (session.lives < 2)
            session.lives = 3;
    });
    ovx_mouse_hidden = false;
    front.mouse_disabled = false;
    FRAME f = draw_frame(test_build_dir() + "/tests/game_screenshot.png");
    EXPECT_GT(play_sim_active(enemy, MAX_ENEMIES), 5);
    EXPECT_GE(find_ink(f, 0, 0, 240, 40).top, 0);

    // The boss fight, once the orb has come down and its rings have turned a while.
    for (ENTITY &e : enemy)
        e.active = false;
    enemy_spawn_dark_orb();
    session.game_state = GAME_STATE_BOSS;
    play_sim_run(620, [] {
        player[0].x = 304.0f;
        player[0].y = 400.0f;
        ovx_mouse_x = enemy[0].x + 32.0f;
        ovx_mouse_y = enemy[0].y + 32.0f;
        ovx_mouse_button[0] = true;
        // The orb's own shots are taken away so that the picture keeps its player.
        if (enemy_shot[0].active && enemy_shot[0].y > 300.0f)
            enemy_shot[0].active = false;
    });
    FRAME boss = draw_frame(test_build_dir() + "/tests/game_boss_screenshot.png");
    EXPECT_TRUE(enemy[0].active);
    EXPECT_TRUE(player[0].active);
    EXPECT_EQ(enemy[0].y, 48.0f);
}

namespace
{

// The back buffer as 8-bit RGB after `draw` ran over black, with held drawing as the loop has it.
std::vector<unsigned char> drawn_rgb(const std::function<void()> &draw)
{
    ALLEGRO_BITMAP *back = al_get_backbuffer(ovx_display);
    al_set_target_bitmap(back);
    al_clear_to_color(ovx_color_black);
    al_hold_bitmap_drawing(true);
    draw();
    al_hold_bitmap_drawing(false);
    std::vector<unsigned char> rgb;
    ALLEGRO_LOCKED_REGION *r = al_lock_bitmap(back, ALLEGRO_PIXEL_FORMAT_ABGR_8888, ALLEGRO_LOCK_READONLY);
    for (int y = 0; y < 480; y++) {
        const unsigned char *row = static_cast<const unsigned char *>(r->data) + y * r->pitch;
        for (int x = 0; x < 640; x++)
            rgb.insert(rgb.end(), row + x * 4, row + x * 4 + 3);
    }
    al_unlock_bitmap(back);
    return rgb;
}

int largest_difference(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b)
{
    int most = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        most = std::max(most, std::abs(a[i] - b[i]));
    return most;
}

// Stripes of every level against their inverse: the pair whose cross-fade moves every channel most.
ALLEGRO_BITMAP *stripes(bool inverse)
{
    ALLEGRO_BITMAP *bp = al_create_bitmap(640, 480);
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP);
    al_set_target_bitmap(bp);
    al_lock_bitmap(bp, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_WRITEONLY);
    for (int y = 0; y < 480; y++) {
        for (int x = 0; x < 640; x++) {
            int v = (x + y) % 256;
            v = inverse ? 255 - v : v;
            al_put_pixel(x, y, al_map_rgb(v, 255 - v, (v * 7) % 256));
        }
    }
    al_unlock_bitmap(bp);
    al_restore_state(&state);
    return bp;
}

} // namespace

// The cross-fade drawn from its composed mix, against the two layers drawn straight at the same
// tick: the game's own backgrounds, and a pair that differ by up to 255 levels in every channel.
TEST_F(GameRender, TheComposedCrossFadeMatchesTheTwoLayersItReplaces)
{
    ALLEGRO_BITMAP *own_under = bitmap[0], *own_over = bitmap[1];
    ASSERT_NE(own_under, nullptr);
    ASSERT_NE(own_over, nullptr);
    ALLEGRO_BITMAP *far_under = stripes(false), *far_over = stripes(true);
    struct PAIR {
        ALLEGRO_BITMAP *under, *over;
    };
    for (PAIR pair : {PAIR{own_under, own_over}, PAIR{far_under, far_over}}) {
        bitmap[0] = pair.under;
        bitmap[1] = pair.over;
        for (int tick : {0, 1, 4, 7, 450, 451, 899, 900, 1350, 1797, 1799}) {
            session.state_ticks = tick;
            std::vector<unsigned char> mixed = drawn_rgb(render_background);
            float t = static_cast<float>(tick) / 1800.0f;
            std::vector<unsigned char> straight = drawn_rgb([&] {
                al_draw_bitmap(pair.under, 0.0f, 0.0f, 0);
                if (t > 0.0f)
                    al_draw_tinted_bitmap(pair.over, al_map_rgba_f(t, t, t, t), 0.0f, 0.0f, 0);
            });
            EXPECT_LE(largest_difference(mixed, straight), 2) << "tick " << tick;
        }
    }
    bitmap[0] = own_under;
    bitmap[1] = own_over;
    render_free();
    al_destroy_bitmap(far_under);
    al_destroy_bitmap(far_over);
}
