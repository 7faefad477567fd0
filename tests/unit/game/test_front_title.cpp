// The title screen in the real game: the fade-in and what skips it, menu input by keys and sticks,
// the fade-out, the name-entry cursor as drawn, and the word wrap with the game's own font.
#include "game/assets.h"
#include "game/front/detect.h"
#include "game/front/menus.h"
#include "game/front/state.h"
#include "game/front/title.h"
#include "game/play/game.h"
#include "game/settings.h"
#include "game/text.h"
#include "ovx/animation.h"
#include "ovx/bitmap.h"
#include "ovx/gui.h"
#include "ovx/ovx.h"
#include "support/front_game.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

class FrontTitle : public FrontGameTest
{
  protected:
    void TearDown() override
    {
        release_everything();
        FrontGameTest::TearDown();
    }

    static void release_everything()
    {
        ovx_key[ALLEGRO_KEY_ENTER] = false;
        for (bool &b : ovx_mouse_button)
            b = false;
        ovx_touch[3].active = false;
        ovx_joystick_state[2] = ALLEGRO_JOYSTICK_STATE{};
        ovx_joystick_state[0] = ALLEGRO_JOYSTICK_STATE{};
    }

    // The current state drawn into the back buffer, read back as 0xRRGGBBAA by row.
    static std::vector<uint32_t> frame()
    {
        ovx_render(false);
        ALLEGRO_BITMAP *back = al_get_backbuffer(ovx_display);
        int w = al_get_bitmap_width(back), h = al_get_bitmap_height(back);
        std::vector<uint32_t> out(static_cast<size_t>(w) * h);
        ALLEGRO_LOCKED_REGION *lock =
            al_lock_bitmap(back, ALLEGRO_PIXEL_FORMAT_ABGR_8888, ALLEGRO_LOCK_READONLY);
        for (int y = 0; y < h; y++) {
            const uint8_t *row =
                static_cast<const uint8_t *>(lock->data) + static_cast<ptrdiff_t>(y) * lock->pitch;
            for (int x = 0; x < w; x++) {
                const uint8_t *p = row + 4 * x;
                out[static_cast<size_t>(y) * w + x] =
                    uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | p[2] << 8 | p[3];
            }
        }
        al_unlock_bitmap(back);
        return out;
    }

    // Pixels of [x0, x1) x [y0, y1) of a 640-wide frame brighter than `level` in some channel.
    static int lit(const std::vector<uint32_t> &f, int x0, int y0, int x1, int y1, int level = 40)
    {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                uint32_t p = f[static_cast<size_t>(y) * 640 + x];
                if (int(p >> 24) > level || int(p >> 16 & 0xFF) > level || int(p >> 8 & 0xFF) > level)
                    n++;
            }
        return n;
    }
};

// Any key, button, click or touch ends the fade-in at once; a held Enter or joystick button then does
// not also choose "Game".
TEST_F(FrontTitle, AnyInputSkipsTheFadeIn)
{
    const struct {
        const char *what;
        std::function<void()> press;
    } inputs[] = {
        {"typed key", [] { ovx_add_key('x'); }},
        {"typed Escape", [] { ovx_add_key(27), ovx_key[ALLEGRO_KEY_ESCAPE] = true; }},
        {"Enter held", [] { ovx_key[ALLEGRO_KEY_ENTER] = true; }},
        {"Enter typed and held", [] { ovx_add_key(13), ovx_key[ALLEGRO_KEY_ENTER] = true; }},
        {"Space typed and held", [] { ovx_add_key(' '), ovx_key[ALLEGRO_KEY_SPACE] = true; }},
        {"joystick button", [] { ovx_joystick_state[2].button[5] = 1; }},
        {"mouse button", [] { ovx_mouse_button[2] = true; }},
        {"touch", [] { ovx_touch[3].active = true; }},
    };
    use_normal_controls();
    for (const auto &input : inputs) {
        front.state = STATE_TITLE_IN;
        session.state_ticks = 30;
        ovx_clear_keys();
        select_menu(MENU_TITLE);
        menu[MENU_TITLE]->selected = -1;
        int flicker = front.title_flicker;
        input.press();
        front_ticks(1);
        EXPECT_EQ(front.state, STATE_TITLE) << input.what;
        EXPECT_EQ(session.state_ticks, 0) << input.what;
        EXPECT_EQ(front.title_flicker, flicker + 1) << input.what;
        EXPECT_EQ(selected_text(), "Game") << input.what;
        for (bool b : ovx_mouse_button)
            EXPECT_FALSE(b) << input.what;
        // Still held: the title menu stays (and Escape did not quit).
        front_ticks(5);
        EXPECT_EQ(front.current_menu, MENU_TITLE) << input.what;
        EXPECT_FALSE(ovx_quit) << input.what;
        release_everything();
        ovx_touch[3].active = false;
        ovx_clear_touch_data();
        front_ticks(1);
    }
}

TEST_F(FrontTitle, FadeInShowsTheEyesFirstAndEndsAfter240Ticks)
{
    const int eyes_x = static_cast<int>(front.logo_pos_x), eyes_y = static_cast<int>(front.logo_pos_y);
    // The window's first frame, drawn before any tick, is the black the fade starts from.
    EXPECT_EQ(lit(frame(), 0, 0, 640, 480, 0), 0);
    front_ticks(1);
    std::vector<uint32_t> dark = frame();
    front_ticks(99);
    std::vector<uint32_t> eyes = frame();
    // Black apart from the eyes layer, which has faded in.
    EXPECT_EQ(lit(eyes, 0, 0, 640, 480) - lit(eyes, eyes_x, eyes_y, eyes_x + 560, eyes_y + 250), 0);
    EXPECT_GT(lit(eyes, 0, 0, 640, 480), lit(dark, 0, 0, 640, 480) + 100);
    front_ticks(139);
    EXPECT_EQ(front.state, STATE_TITLE_IN);
    front_ticks(1);
    EXPECT_EQ(front.state, STATE_TITLE);
    // The background is up: lit pixels far from the logo.
    EXPECT_GT(lit(frame(), 0, 400, 640, 440, 10), 1000);
}

// With the Normal control type a held Enter activates once; the next activation needs a new press.
TEST_F(FrontTitle, HeldEnterActivatesOnce)
{
    to_title();
    use_normal_controls();
    select_menu(MENU_PLAY);
    ovx_key[ALLEGRO_KEY_ENTER] = true;
    front_ticks(1);
    EXPECT_EQ(front.current_menu, MENU_STORY);
    front_ticks(20);
    EXPECT_EQ(front.current_menu, MENU_STORY);
    EXPECT_EQ(front.state, STATE_TITLE);
    ovx_key[ALLEGRO_KEY_ENTER] = false;
    front_ticks(1);
    // The move keys step the selection, wrapping.
    ovx_key[ALLEGRO_KEY_W] = true;
    front_ticks(1);
    ovx_key[ALLEGRO_KEY_W] = false;
    EXPECT_EQ(selected_text(), "Back");
    ovx_key[ALLEGRO_KEY_S] = true;
    front_ticks(1);
    ovx_key[ALLEGRO_KEY_S] = false;
    EXPECT_EQ(selected_text(), "Easy");
    ovx_key[ALLEGRO_KEY_ENTER] = true;
    front_ticks(1);
    EXPECT_EQ(front.state, STATE_TITLE_GAME);
    EXPECT_EQ(front.title_game_mode, GAME_MODE_STORY_EASY);
}

// Dual Analog: a held deflection moves the selection once, a held button activates once, and a
// button pressed while the stick is deflected does nothing.
TEST_F(FrontTitle, StickAndButtonsNeverRepeat)
{
    to_title();
    settings.controller_type = CONTROLLER_TYPE_ANALOG;
    OVX_CONTROLLER_BINDING &axis = controller->binding[0];
    axis = OVX_CONTROLLER_BINDING{};
    axis.type = OVX_CONTROLLER_BINDING_JOYSTICK_AXIS;
    axis.axis = 1;
    axis.flags = OVX_CONTROLLER_FLAG_AXIS_RAW;
    float &stick = ovx_joystick_state[0].stick[0].axis[1];
    select_menu(MENU_MAIN);
    front.mouse_disabled = false;
    stick = 0.9f;
    front_ticks(10);
    EXPECT_EQ(selected_text(), "View Story");
    EXPECT_TRUE(front.mouse_disabled);
    stick = 0.1f;
    front_ticks(1);
    stick = 0.5f;
    front_ticks(3);
    EXPECT_EQ(selected_text(), "Leaderboards");
    // Straight across to the other side is still the same deflection.
    stick = -0.9f;
    front_ticks(1);
    EXPECT_EQ(selected_text(), "Leaderboards");
    stick = 0.0f;
    front_ticks(1);
    stick = -0.9f;
    front_ticks(1);
    EXPECT_EQ(selected_text(), "View Story");

    // Pressed while deflected: nothing.
    stick = 0.0f;
    front_ticks(1);
    stick = 0.9f;
    front_ticks(1);
    EXPECT_EQ(selected_text(), "Leaderboards");
    ovx_joystick_state[0].button[1] = 1;
    front_ticks(3);
    stick = 0.0f;
    front_ticks(3);
    EXPECT_EQ(front.current_menu, MENU_MAIN);
    ovx_joystick_state[0].button[1] = 0;
    front_ticks(1);
    EXPECT_EQ(selected_text(), "Leaderboards");

    select_menu(MENU_PLAY);
    ovx_joystick_state[0].button[1] = 1;
    front_ticks(10);
    EXPECT_EQ(front.current_menu, MENU_STORY);
    EXPECT_EQ(front.state, STATE_TITLE);
}

TEST_F(FrontTitle, ExitToOsFadesToBlackAndEscapeOnTheTitleQuitsAtOnce)
{
    to_title();
    select_menu(MENU_MAIN);
    front_choose(MENU_MAIN, "Exit to OS");
    EXPECT_EQ(front.state, STATE_TITLE_OUT);
    front_ticks(30);
    EXPECT_GT(lit(frame(), 0, 0, 640, 480, 10), 10000);
    front_ticks(29);
    EXPECT_FALSE(ovx_quit);
    front_ticks(1);
    EXPECT_TRUE(ovx_quit);
    EXPECT_EQ(lit(frame(), 0, 0, 640, 480, 0), 0);

    stop();
    start("[Settings]\nFirst Run=false\n" FRONT_OFFLINE);
    to_title();
    ovx_key[ALLEGRO_KEY_ESCAPE] = true;
    front_ticks(1);
    EXPECT_TRUE(ovx_quit);
    EXPECT_EQ(front.state, STATE_TITLE);
}

// The cursor sits just right of the centred name, 10 ticks on and 10 off, and moves as it grows.
TEST_F(FrontTitle, NameEntryCursorBlinksAtTheEndOfTheName)
{
    to_title();
    settings.controller_type = CONTROLLER_TYPE_MOUSE;
    front.mouse_disabled = true;
    select_menu(MENU_INTERNET);
    front_choose(MENU_INTERNET, "Network ID");
    const auto cursor_pixels = [&](int ticks) {
        session.state_ticks = ticks;
        const OVX_GUI *gui = menu[MENU_NETWORK_ID];
        int x = gui->ox + gui->element[1].ox + al_get_text_width(font[FONT_LARGE], settings.network_id) / 2;
        int y = gui->oy + gui->element[1].oy;
        return lit(frame(), x - 2, y, x + al_get_text_width(font[FONT_LARGE], "_"), y + 70, 150);
    };
    for (const char *name : {"Anonymous", "Anonymous Wight"}) {
        strcpy(settings.network_id, name);
        front.network_id_pos = static_cast<int32_t>(strlen(name));
        int on = cursor_pixels(25), off = cursor_pixels(35);
        EXPECT_GT(on, off + 30) << name;
        EXPECT_EQ(cursor_pixels(29), on) << name;
        EXPECT_EQ(cursor_pixels(30), off) << name;
    }
}

// The title drawn from its composed picture against its layers drawn straight: background,
// shadows, eyes, logo, copyright line, menu. The picture is composed every eight ticks, so at those
// ticks the two must match.
TEST_F(FrontTitle, TheComposedTitleMatchesItsLayersDrawnStraight)
{
    to_title();
    settings.controller_type = CONTROLLER_TYPE_MOUSE;
    front.mouse_disabled = true;
    select_menu(MENU_TITLE);
    ALLEGRO_BITMAP *bg = bitmap[BITMAP_TITLE_BACKGROUND];
    ASSERT_NE(bg, nullptr);
    const auto layer = [](int slot, ALLEGRO_COLOR c, float dx) {
        ovx_draw_animation(animation[slot], c, 0, front.logo_pos_x + dx, front.logo_pos_y + dx, 0.0f, 0);
    };
    const auto straight = [&](int f) {
        ALLEGRO_BITMAP *back = al_get_backbuffer(ovx_display);
        al_set_target_bitmap(back);
        al_clear_to_color(ovx_color_black);
        float t = static_cast<float>(f) / 512.0f;
        ALLEGRO_COLOR shadow = al_map_rgba_f(0.0f, 0.0f, 0.0f, 0.5f);
        al_draw_bitmap(bg, 0.0f, 0.0f, 0);
        ovx_draw_bitmap(bg, al_map_rgba_f(t, t, t, t), 0.0f, 0.0f, static_cast<float>(f) * 0.5f - 256.0f, 0);
        ovx_draw_bitmap(bg, al_map_rgba_f(1 - t, 1 - t, 1 - t, 1 - t), 0.0f, 0.0f,
                        static_cast<float>(-f) * 0.5f, 0);
        layer(ANIMATION_TITLE_EYES, shadow, 4.0f);
        layer(ANIMATION_TITLE_LOGO, shadow, 4.0f);
        layer(ANIMATION_TITLE_EYES, ovx_color_white, 0.0f);
        layer(ANIMATION_TITLE_LOGO, ovx_color_white, 0.0f);
        float lh1 = font_line_height(font[FONT_MEDIUM]), bottom = ovx_default_view->bottom;
        title_draw_copyright_message(font[FONT_MEDIUM], font[FONT_SMALL], shadow, 320.0f, bottom - lh1);
        title_draw_copyright_message(font[FONT_MEDIUM], font[FONT_SMALL], ovx_color_white, 318.0f,
                                     bottom - lh1 - 2.0f);
        ovx_render_gui(menu[MENU_TITLE]);
        std::vector<uint32_t> out(640 * 480);
        ALLEGRO_LOCKED_REGION *lock =
            al_lock_bitmap(back, ALLEGRO_PIXEL_FORMAT_ABGR_8888, ALLEGRO_LOCK_READONLY);
        for (int y = 0; y < 480; y++)
            memcpy(&out[static_cast<size_t>(y) * 640],
                   static_cast<const uint8_t *>(lock->data) + y * lock->pitch, 640 * 4);
        al_unlock_bitmap(back);
        return out;
    };
    const auto largest_difference = [](const std::vector<uint32_t> &a, const std::vector<uint32_t> &b) {
        int most = 0;
        for (size_t i = 0; i < a.size(); i++) {
            for (int shift : {0, 8, 16, 24}) {
                int d = static_cast<int>(a[i] >> shift & 0xFF) - static_cast<int>(b[i] >> shift & 0xFF);
                most = std::max(most, std::abs(d));
            }
        }
        return most;
    };
    for (int f : {0, 8, 128, 256, 384, 504}) {
        front.title_flicker = f;
        std::vector<uint32_t> composed = frame();
        std::vector<uint32_t> drawn = straight(f);
        std::vector<uint32_t> swapped;
        for (uint32_t p : drawn)
            swapped.push_back((p & 0xFF) << 24 | (p >> 8 & 0xFF) << 16 | (p >> 16 & 0xFF) << 8 | p >> 24);
        EXPECT_LE(largest_difference(composed, swapped), 2) << "phase " << f;
    }
}

class FrontWrap : public FrontGameTest
{
  protected:
    ALLEGRO_FONT *f() const { return font[FONT_MEDIUM]; }
    float w(const char *text) const { return static_cast<float>(al_get_text_width(f(), text)); }

    std::vector<std::string> wrap(const char *text, float width, float indent = 0.0f)
    {
        create_text_line_data(&data, f(), text, width, indent);
        EXPECT_EQ(data.font, f());
        EXPECT_EQ(data.indent, indent);
        return {data.line, data.line + data.lines};
    }

    TEXT_LINE_DATA data;
};

TEST_F(FrontWrap, GreedyWrapTable)
{
    using L = std::vector<std::string>;
    const float ab = w("alpha beta");
    const struct {
        const char *text;
        float width, indent;
        L lines;
    } cases[] = {
        {"", 500, 0, {}},
        {"one", 500, 0, {"one"}},
        {"a\n\nb", 500, 0, {"a", "", "b"}},
        {"ends\n", 500, 0, {"ends", ""}},
        {"alpha beta gamma", ab + 1, 0, {"alpha beta", "gamma"}},
        {"alpha beta gamma", ab, 0, {"alpha beta", "gamma"}},
        // Later lines have the indent less room.
        {"alpha beta alpha beta", ab, 1, {"alpha beta", "alpha", "beta"}},
        // A space that does not fit is dropped with the break.
        {"alpha beta gamma", w("alpha beta "), 0, {"alpha beta", "gamma"}},
        {"gamma\nalpha beta gamma", ab, 0, {"gamma", "alpha beta", "gamma"}},
        // A word wider than the line breaks where it overflows; a lone wide character still gets a line.
        {"mmmmmmmmmm", w("mmmm"), 0, {"mmmm", "mmmm", "mm"}},
        {"WW", 1, 0, {"W", "W"}},
        // Malformed bytes (here a code point past U+10FFFF, and stray bytes) become "?".
        {"\xf4\xa1\xa1\xb1 a\xff\xc3", 500, 0, {"???? a??"}},
        // Characters are never split.
        {"\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9",
         w("\xc3\xa9\xc3\xa9"),
         0,
         {"\xc3\xa9\xc3\xa9", "\xc3\xa9\xc3\xa9"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wrap(c.text, c.width, c.indent), c.lines) << c.text << " in " << c.width;
}

// Texts beyond the record's room: at most 64 lines, each at most 255 bytes.
TEST_F(FrontWrap, LongTextsStayWithinTheRecord)
{
    std::string many;
    for (int i = 0; i < 100; i++)
        many += "line " + std::to_string(i) + "\n";
    std::vector<std::string> lines = wrap(many.c_str(), 600);
    ASSERT_EQ(lines.size(), 64u);
    EXPECT_EQ(lines[63], "line 63");

    std::string wide(1000, 'i');
    lines = wrap(wide.c_str(), 1e9f);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].size(), 255u);
    EXPECT_EQ(lines[3].size(), 1000u - 3 * 255);
}

} // namespace
