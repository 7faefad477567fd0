// The title screen: the breathing background, the logo fade-in, the menus, the Network ID entry, the
// privacy text, the copyright line, the fade-out and the hand-over to the game.
#include "game/front/title.h"

#include <allegro5/allegro_primitives.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/front/controls.h"
#include "game/front/daily.h"
#include "game/front/demo.h"
#include "game/front/menus.h"
#include "game/front/state.h"
#include "game/play/game.h"
#include "game/settings.h"
#include "game/text.h"
#include "ovx/animation.h"
#include "ovx/bitmap.h"
#include "ovx/controller.h"
#include "ovx/hold.h"
#include "ovx/ovx.h"
#include "ovx/platform.h"
#include "ovx/view.h"

char copyright_message[COPYRIGHT_MESSAGE_SIZE];
ALLEGRO_USTR *copyright_message_ustr = nullptr;
ALLEGRO_USTR *copyright_message_uchar = nullptr;

void title_reset()
{
    copyright_message[0] = '\0';
}

namespace
{

// The background effect repeats every this many ticks.
constexpr int FLICKER_PERIOD = 512;
constexpr int FADE_TICKS = 60;
constexpr int TITLE_IN_TICKS = 240;
// Where the fade-in brings in the background and the logo.
constexpr int TITLE_IN_LOGO = 180;

ALLEGRO_COLOR grey(float v)
{
    return al_map_rgba_f(v, v, v, v);
}
ALLEGRO_COLOR shadow_colour()
{
    return al_map_rgba_f(0.0f, 0.0f, 0.0f, 0.5f);
}

const OVX_VIEW &view()
{
    static const OVX_VIEW whole = [] {
        OVX_VIEW v{};
        v.right = 640.0f;
        v.bottom = 480.0f;
        return v;
    }();
    return ovx_default_view ? *ovx_default_view : whole;
}

// A black veil over the whole screen.
void draw_veil(float alpha)
{
    OVX_DRAWING_HOLD pause(false);
    al_draw_filled_rectangle(0.0f, 0.0f, 640.0f, 480.0f, al_map_rgba_f(0.0f, 0.0f, 0.0f, alpha));
}

void draw_layer(int slot, ALLEGRO_COLOR colour, float x, float y)
{
    if (animation[slot])
        ovx_draw_animation(animation[slot], colour, session.state_ticks, x, y, 0.0f, 0);
}

void draw_logo_shadows()
{
    draw_layer(ANIMATION_TITLE_EYES, shadow_colour(), front.logo_pos_x + 4.0f, front.logo_pos_y + 4.0f);
    draw_layer(ANIMATION_TITLE_LOGO, shadow_colour(), front.logo_pos_x + 4.0f, front.logo_pos_y + 4.0f);
}

void finish_title_in()
{
    assets_load_title();
    for (bool &button : ovx_mouse_button)
        button = false;
    ovx_clear_touch_data();
    if (controller)
        ovx_clear_controller_state(controller);
    // The key that skipped the fade must not also leave the title menu (which quits).
    ovx_key[ALLEGRO_KEY_ESCAPE] = false;
    ovx_key[ALLEGRO_KEY_BACK] = false;
    if (menu[MENU_TITLE])
        ovx_select_next_gui_element(menu[MENU_TITLE]);
    request_screen(SCREEN_REQUEST_TITLE);
    session.state_ticks = 0;
}

bool any_mouse_button()
{
    for (bool button : ovx_mouse_button)
        if (button)
            return true;
    return false;
}

int flicker_phase()
{
    int f = front.title_flicker % FLICKER_PERIOD;
    return f < 0 ? f + FLICKER_PERIOD : f;
}

// The breathing background: the picture under two fading copies of it, one zooming out, one in.
// The two breathing copies over the still background.
void draw_background_copies(ALLEGRO_BITMAP *bp, int f)
{
    float t = static_cast<float>(f) / FLICKER_PERIOD;
    ovx_draw_bitmap(bp, grey(t), 0.0f, 0.0f, static_cast<float>(f) * 0.5f - 256.0f, 0);
    ovx_draw_bitmap(bp, grey(1.0f - t), 0.0f, 0.0f, static_cast<float>(-f) * 0.5f, 0);
}

void draw_background_effect(ALLEGRO_BITMAP *bp, int f)
{
    al_draw_bitmap(bp, 0.0f, 0.0f, 0);
    draw_background_copies(bp, f);
}

void draw_logo_layers()
{
    draw_logo_shadows();
    draw_layer(ANIMATION_TITLE_EYES, ovx_color_white, front.logo_pos_x, front.logo_pos_y);
    draw_layer(ANIMATION_TITLE_LOGO, ovx_color_white, front.logo_pos_x, front.logo_pos_y);
}

// The logo's four layers composed once, from the whole pixel left of and above the logo, so that
// drawing it is a copy.
struct LOGO_GROUP {
    ALLEGRO_BITMAP *bitmap;
    float logo_x, logo_y; // where it was composed for
};
LOGO_GROUP logo_group;

void draw_logo()
{
    ALLEGRO_BITMAP *eyes = animation[ANIMATION_TITLE_EYES]
                               ? ovx_animation_get_bitmap(animation[ANIMATION_TITLE_EYES], 0)
                               : nullptr;
    LOGO_GROUP &g = logo_group;
    if (eyes && (!g.bitmap || g.logo_x != front.logo_pos_x || g.logo_y != front.logo_pos_y)) {
        if (!g.bitmap)
            g.bitmap = ovx_create_canvas_bitmap(al_get_bitmap_width(eyes) + 6, al_get_bitmap_height(eyes) + 6,
                                                false);
        if (g.bitmap) {
            OVX_DRAWING_HOLD pause(false);
            ALLEGRO_STATE state;
            al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP | ALLEGRO_STATE_BLENDER);
            al_set_target_bitmap(g.bitmap);
            al_set_blender(ALLEGRO_ADD, ALLEGRO_ONE, ALLEGRO_INVERSE_ALPHA);
            al_clear_to_color(al_map_rgba(0, 0, 0, 0));
            ALLEGRO_TRANSFORM to_group;
            al_identity_transform(&to_group);
            al_translate_transform(&to_group, -std::floor(front.logo_pos_x), -std::floor(front.logo_pos_y));
            al_use_transform(&to_group);
            draw_logo_layers();
            al_restore_state(&state);
            g.logo_x = front.logo_pos_x;
            g.logo_y = front.logo_pos_y;
        }
    }
    if (g.bitmap)
        al_draw_bitmap(g.bitmap, std::floor(front.logo_pos_x), std::floor(front.logo_pos_y), 0);
    else
        draw_logo_layers();
}

void draw_title_art(float bottom)
{
    draw_logo();
    float lh1 = font_line_height(font[FONT_MEDIUM]);
    title_draw_copyright_message(font[FONT_MEDIUM], font[FONT_SMALL], shadow_colour(), 320.0f, bottom - lh1);
    title_draw_copyright_message(font[FONT_MEDIUM], font[FONT_SMALL], ovx_color_white, 318.0f,
                                 bottom - lh1 - 2.0f);
}

// Three full-screen layers of background and four of logo and shadows a frame cost the software
// renderer several frames of play. They are composed into one opaque bitmap whenever the
// background's zoom has moved on by PICTURE_TICKS and drawn as one layer; the menu goes over it
// each frame. A step moves a copy's edges by at most three pixels while it is half faded, and by
// six only while it is almost transparent.
constexpr int PICTURE_TICKS = 8;
struct TITLE_PICTURE {
    ALLEGRO_BITMAP *bitmap;
    ALLEGRO_BITMAP *background; // what it was composed from
    int phase;
    bool art;
    float logo_x, logo_y, bottom;
    bool refused; // the display cannot draw into bitmaps
    bool cleared; // its alpha is opaque everywhere
    bool linear;  // filtered, for a frame that is scaled or off the pixel grid
};
TITLE_PICTURE picture;

bool picture_current(ALLEGRO_BITMAP *bp, int phase, bool art, float bottom)
{
    const TITLE_PICTURE &p = picture;
    return p.bitmap && p.background == bp && p.phase == phase && p.art == art &&
           (!art || (p.logo_x == front.logo_pos_x && p.logo_y == front.logo_pos_y && p.bottom == bottom));
}

// The background (and with `art` the logo and the copyright line) as this frame shows it.
void draw_picture(ALLEGRO_BITMAP *bp, bool art)
{
    if (!bp)
        return;
    const float bottom = view().bottom;
    TITLE_PICTURE &p = picture;
    const bool linear = !ovx_frame_one_to_one();
    if (p.bitmap && p.linear != linear) {
        al_destroy_bitmap(p.bitmap);
        p = TITLE_PICTURE{};
    }
    if (!p.refused && !p.bitmap && !(p.bitmap = ovx_create_canvas_bitmap(640, 480, linear))) {
        p.refused = true;
        fprintf(stderr, "the display cannot draw into bitmaps; the title is drawn layer by layer\n");
    }
    if (p.refused) {
        draw_background_effect(bp, flicker_phase());
        if (art)
            draw_title_art(bottom);
        return;
    }
    OVX_DRAWING_HOLD pause(false);
    int phase = flicker_phase() / PICTURE_TICKS * PICTURE_TICKS;
    if (!picture_current(bp, phase, art, bottom)) {
        ALLEGRO_STATE state;
        al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP | ALLEGRO_STATE_BLENDER);
        al_set_target_bitmap(p.bitmap);
        // Over black a premultiplied layer leaves its own colour, so a background that covers the
        // picture is copied without reading what is beneath; the alpha kept from the first clear
        // stays opaque.
        const bool covers = al_get_bitmap_width(bp) >= 640 && al_get_bitmap_height(bp) >= 480;
        if (covers && p.cleared) {
            al_set_separate_blender(ALLEGRO_ADD, ALLEGRO_ONE, ALLEGRO_ZERO, ALLEGRO_ADD, ALLEGRO_ZERO,
                                    ALLEGRO_ONE);
            al_draw_bitmap(bp, 0.0f, 0.0f, 0);
        }
        al_set_blender(ALLEGRO_ADD, ALLEGRO_ONE, ALLEGRO_INVERSE_ALPHA);
        if (!covers || !p.cleared) {
            al_clear_to_color(ovx_color_black);
            al_draw_bitmap(bp, 0.0f, 0.0f, 0);
        }
        {
            OVX_DRAWING_HOLD hold(true);
            draw_background_copies(bp, phase);
            if (art)
                draw_title_art(bottom);
        }
        al_restore_state(&state);
        p = TITLE_PICTURE{p.bitmap,         bp,     phase, art,  front.logo_pos_x,
                          front.logo_pos_y, bottom, false, true, linear};
    }
    // Opaque: nothing beneath it needs reading.
    ALLEGRO_STATE blender;
    al_store_state(&blender, ALLEGRO_STATE_BLENDER);
    al_set_blender(ALLEGRO_ADD, ALLEGRO_ONE, ALLEGRO_ZERO);
    al_draw_bitmap(p.bitmap, 0.0f, 0.0f, 0);
    al_restore_state(&blender);
}

} // namespace

const char *const privacy_text =
    "Information We Collect:\n\nWe collect only enough information to process your request. With regards to "
    "this software, that entails storing any scores you submit to our leaderboards (includes your profile "
    "name "
    "and score information).\n\nWhat We Do with Your Information:\n\nYour leaderboard data is accessible to "
    "everyone, so it is advisable to not put personal information you don't want to share in your screen "
    "name.";

void title_bg_logic()
{
    front.title_flicker++;
}

void title_bg_render(ALLEGRO_BITMAP *bp)
{
    draw_picture(bp, false);
}

void title_free_data()
{
    title_free_picture();
    assets_free_title();
}

void title_free_picture()
{
    if (picture.bitmap)
        al_destroy_bitmap(picture.bitmap);
    picture = TITLE_PICTURE{};
    if (logo_group.bitmap)
        al_destroy_bitmap(logo_group.bitmap);
    logo_group = LOGO_GROUP{};
}

void title_in_logic()
{
    // After the first frame has gone out with the eyes alone.
    if (session.state_ticks == 1)
        assets_load_title();
    front.title_flicker++;
    if (ovx_key_pressed()) {
        finish_title_in();
        return;
    }
    if (menu_joystick_button_pressed() || any_mouse_button() || menu_touched()) {
        finish_title_in();
        return;
    }
    if (session.state_ticks++ == TITLE_IN_TICKS - 1)
        finish_title_in();
}

void title_in_render()
{
    if (session.state_ticks < TITLE_IN_LOGO) {
        al_clear_to_color(ovx_color_black);
        float a =
            session.state_ticks < FADE_TICKS ? static_cast<float>(session.state_ticks) / FADE_TICKS : 1.0f;
        // The fade starts from black, which needs no drawing: so the first frame goes out before the
        // software renderer has compiled its first shader.
        if (a > 0.0f)
            draw_layer(ANIMATION_TITLE_EYES, grey(a), front.logo_pos_x, front.logo_pos_y);
        return;
    }
    title_bg_render(bitmap[BITMAP_TITLE_BACKGROUND]);
    draw_logo_shadows();
    draw_layer(ANIMATION_TITLE_LOGO, ovx_color_white, front.logo_pos_x, front.logo_pos_y);
    draw_veil(1.0f - static_cast<float>(session.state_ticks - TITLE_IN_LOGO) / FADE_TICKS);
    draw_layer(ANIMATION_TITLE_EYES, ovx_color_white, front.logo_pos_x, front.logo_pos_y);
}

void title_logic()
{
    session.state_ticks++;
    front.title_flicker++;
    if (front.current_menu == MENU_TITLE || front.current_menu == MENU_MAIN) {
        demo_title_tick();
        if (front.state != STATE_TITLE)
            return;
    }
    daily_logic();
    if (front.current_menu == MENU_CALIBRATION)
        controls_calibration_logic();
    if (front.network_id_entry)
        title_name_entry_logic();
    if (ovx_key[ALLEGRO_KEY_BACK] || ovx_key[ALLEGRO_KEY_ESCAPE]) {
        ovx_key[ALLEGRO_KEY_BACK] = false;
        ovx_key[ALLEGRO_KEY_ESCAPE] = false;
        menu_back();
        return;
    }
    menu_process(front.current_menu >= 0 && front.current_menu < MAX_MENUS ? menu[front.current_menu]
                                                                           : nullptr);
}

void title_render()
{
    draw_picture(bitmap[BITMAP_TITLE_BACKGROUND], front.current_menu == MENU_TITLE);
    const OVX_VIEW &v = view();
    if (front.current_menu == MENU_PRIVACY) {
        const float width = v.right - v.left - 2.0f * TEXT_MARGIN;
        draw_multiline_text(font[FONT_MEDIUM], 0, privacy_text, shadow_colour(), v.left + TEXT_MARGIN + 2.0f,
                            v.top + TEXT_MARGIN / 2.0f + 2.0f, width, 0.0f);
        draw_multiline_text(font[FONT_MEDIUM], 0, privacy_text, ovx_color_white, v.left + TEXT_MARGIN,
                            v.top + TEXT_MARGIN / 2.0f, width, 0.0f);
    }
    OVX_GUI *gui =
        front.current_menu >= 0 && front.current_menu < MAX_MENUS ? menu[front.current_menu] : nullptr;
    ovx_render_gui(gui);
    // The blinking cursor just right of the centred name.
    if (front.current_menu == MENU_NETWORK_ID && front.network_id_entry && session.state_ticks % 20 <= 9 &&
        gui && gui->elements > 1 && font[FONT_LARGE]) {
        const OVX_GUI_ELEMENT &name = gui->element[1];
        float x =
            static_cast<float>(gui->ox + name.ox) +
            std::floor(static_cast<float>(al_get_text_width(font[FONT_LARGE], settings.network_id)) / 2.0f);
        float y = static_cast<float>(gui->oy + name.oy);
        al_draw_text(font[FONT_LARGE], shadow_colour(), x, y, 0, "_");
        al_draw_text(font[FONT_LARGE], ovx_color_white, x - 2.0f, y - 2.0f, 0, "_");
    }
    state_render_mouse();
}

void title_out_logic()
{
    front.title_flicker++;
    if (session.state_ticks++ >= FADE_TICKS - 1)
        ovx_exit();
}

void title_out_render()
{
    title_bg_render(bitmap[BITMAP_TITLE_BACKGROUND]);
    if (front.current_menu >= 0 && front.current_menu < MAX_MENUS)
        ovx_render_gui(menu[front.current_menu]);
    draw_veil(std::fmin(1.0f, static_cast<float>(session.state_ticks) / FADE_TICKS));
}

void title_game_logic()
{
    // Dissolve to the moment the effect shows the plain background, then start.
    int ahead = FLICKER_PERIOD - ((front.title_flicker % FLICKER_PERIOD) + FLICKER_PERIOD) % FLICKER_PERIOD;
    front.title_flicker += ahead <= 8 ? ahead : 8;
    if (front.title_flicker % FLICKER_PERIOD == 0) {
        title_free_data();
        play_game(front.title_game_mode);
    }
}

void title_game_render()
{
    title_bg_render(bitmap[BITMAP_TITLE_BACKGROUND]);
}

void title_name_entry_logic()
{
    // Every character typed since the last tick, in the order typed: the framework's buffer gives
    // the newest first, and a backspace read before the letter typed after it would eat that letter.
    int32_t typed[OVX_MAX_KEY_BUFFER];
    int n = 0;
    for (int32_t c; n < OVX_MAX_KEY_BUFFER && (c = ovx_read_key(0)) != 0;)
        typed[n++] = c;
    while (n > 0) {
        const int32_t c = typed[--n];
        if (c == 8 || c == 127) {
            if (front.network_id_pos > 0)
                settings.network_id[--front.network_id_pos] = '\0';
        } else if (c == 13) {
            front.network_id_entry = false;
            if (!settings.network_id[0])
                std::strcpy(settings.network_id, "Anonymous");
            menu_fix_internet_text();
            menu_back();
            ovx_key[ALLEGRO_KEY_ENTER] = false;
            ovx_show_soft_keyboard(false);
            return;
        } else if (c >= 32 && c <= 126 && front.network_id_pos < NETWORK_ID_SIZE - 1) {
            // Typing beyond the buffer is ignored.
            settings.network_id[front.network_id_pos++] = static_cast<char>(c);
            settings.network_id[front.network_id_pos] = '\0';
        }
    }
}

void title_draw_copyright_message(ALLEGRO_FONT *font_main, ALLEGRO_FONT *font_small, ALLEGRO_COLOR colour,
                                  float x, float y)
{
    ALLEGRO_USTR *text = copyright_message_ustr, *one = copyright_message_uchar;
    if (!text || !one || !font_main || !font_small)
        return;
    // The superscript three is the small font's digit, raised.
    const auto glyph = [&](int32_t c, ALLEGRO_FONT **f, float *dy) {
        *f = c == 0xB3 ? font_small : font_main;
        *dy = c == 0xB3 ? -4.0f : 0.0f;
        al_ustr_set_chr(one, 0, c == 0xB3 ? '3' : c);
        return static_cast<float>(al_get_ustr_width(*f, one));
    };
    ALLEGRO_FONT *f;
    float dy, sum = 0.0f;
    int pos = 0;
    for (int32_t c; (c = al_ustr_get_next(text, &pos)) >= 0;)
        sum += glyph(c, &f, &dy);
    float cx = x - sum / 2.0f;
    pos = 0;
    for (int32_t c; (c = al_ustr_get_next(text, &pos)) >= 0;) {
        float w = glyph(c, &f, &dy);
        al_draw_ustr(f, colour, cx, y + dy, 0, one);
        cx += w;
    }
}
