// The title screen: the breathing background, the logo fade-in, the menus and their input, the
// Network ID entry, the privacy text, the copyright line, the fade-out and the hand-over to the game,
// and the greedy word wrap shared with the cutscene player.
#include "game/title.h"

#include <allegro5/allegro_primitives.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "game/controls.h"
#include "game/detect.h"
#include "game/game.h"
#include "game/main.h"
#include "game/menus.h"
#include "game/state.h"
#include "ovx/bitmap.h"
#include "ovx/controller.h"
#include "ovx/ovx.h"
#include "ovx/platform.h"
#include "ovx/resource.h"

// The phase of the breathing background. It is kept apart from state_ticks, which restarts with
// the states, so the background moves on without a jump from one title state to the next.
int32_t title_flicker = 0;
// Set while a fire button is still held from an earlier action; normal_menu_logic ignores input
// until it is released.
bool block_buttons = false;
// Ticks the stick or a button has been held in the analog layout. An action happens on the first
// tick only, so holding does not repeat it.
int32_t button_press_counter = 0;

namespace
{

// The background effect repeats every this many ticks.
constexpr int FLICKER_PERIOD = 512;
constexpr int FADE_TICKS = 60;
// Three stretches: the eyes fade in over ticks 0 to 59, stand alone until 179, and from
// TITLE_IN_LOGO the background and logo appear over the last 60.
constexpr int TITLE_IN_TICKS = 240;
// Where the fade-in brings in the background and the logo.
constexpr int TITLE_IN_LOGO = 180;
// The Dual Analog menus react to the stick beyond this deflection.
constexpr float STICK_DEAD_ZONE = 0.2f;

// A newline ends a line in create_text_line_data, so a double one leaves an empty line between
// paragraphs. The wrapped text has to fit TEXT_LINE_MAX_LINES, as further lines are dropped.
const char *const privacy_text =
    "Information We Collect:\n\nWe collect only enough information to process your request. With regards to "
    "this software, that entails storing any scores you submit to our leaderboards (includes your profile "
    "name "
    "and score information).\n\nWhat We Do with Your Information:\n\nYour leaderboard data is accessible to "
    "everyone, so it is advisable to not put personal information you don't want to share in your screen "
    "name.";

// Allegro's default blending takes premultiplied colours, so v in all four channels means white at
// opacity v: grey(0.25f) draws a bitmap at a quarter of its strength.
ALLEGRO_COLOR grey(float v)
{
    return al_map_rgba_f(v, v, v, v);
}
ALLEGRO_COLOR shadow_colour()
{
    return al_map_rgba_f(0.0f, 0.0f, 0.0f, 0.5f);
}

float line_height(ALLEGRO_FONT *f)
{
    return f ? static_cast<float>(al_get_font_line_height(f)) : 0.0f;
}

// The visible part of the screen, or the full 640 by 480 when the framework has no default view.
// The fallback is static, so the returned reference stays valid.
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

// A black veil over the whole screen; primitives cannot be drawn while bitmap drawing is held.
void draw_veil(float alpha)
{
    // render holds bitmap drawing for the whole frame, so the state found here is put back
    // afterwards.
    bool held = al_is_bitmap_drawing_held();
    al_hold_bitmap_drawing(false);
    al_draw_filled_rectangle(0.0f, 0.0f, 640.0f, 480.0f, al_map_rgba_f(0.0f, 0.0f, 0.0f, alpha));
    al_hold_bitmap_drawing(held);
}

void draw_layer(int slot, ALLEGRO_COLOR colour, float x, float y)
{
    if (animation[slot])
        ovx_draw_animation(animation[slot], colour, state_ticks, x, y, 0.0f, 0);
}

// Both shadows are drawn before either layer, so that neither the eyes nor the logo is darkened by
// the other's shadow.
void draw_logo_shadows()
{
    draw_layer(ANIMATION_TITLE_EYES, shadow_colour(), logo_pos_x + 4.0f, logo_pos_y + 4.0f);
    draw_layer(ANIMATION_TITLE_LOGO, shadow_colour(), logo_pos_x + 4.0f, logo_pos_y + 4.0f);
}

// Ends the fade-in, whether skipped or run to its end. The mouse, touch and controller states are
// cleared so that the press that skipped it does not also act on the menu that appears.
void finish_title_in()
{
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
    state = STATE_TITLE;
    state_ticks = 0;
}

bool any_mouse_button()
{
    for (bool button : ovx_mouse_button)
        if (button)
            return true;
    return false;
}

// The index of a GUI in the menu table, or -1: a procedure may rebuild every menu, and the new one
// then takes the old one's slot.
int menu_index(const OVX_GUI *gui)
{
    // The test of `gui` matters: a null one would otherwise match the first empty slot of the
    // table.
    for (int i = 0; i < MAX_MENUS; i++)
        if (gui && menu[i] == gui)
            return i;
    return -1;
}

// Looks the menu up again by its slot, since the old pointer may dangle after a procedure has
// rebuilt the menus. A GUI that was not in the table, index -1, is returned unchanged.
OVX_GUI *still_there(OVX_GUI *gui, int index)
{
    return index >= 0 ? menu[index] : gui;
}

// Bindings 0 and 1 move the selection up and down; bindings 4 to 7 and Enter activate it. After an
// activation block_buttons shuts the menu to further input until all of the fire inputs are up.
void normal_menu_logic(OVX_GUI *gui)
{
    if (!controller)
        return;
    ovx_read_controller(controller);
    ovx_update_controller(controller);
    bool fire = false;
    for (int b = 4; b < 8; b++)
        fire = fire || controller->state[b].pressed;
    fire = fire || ovx_key[ALLEGRO_KEY_ENTER];
    // Comes before the moves, so a held fire button stops those too. The tick that sees the
    // release still does nothing but lift the block.
    if (block_buttons) {
        if (!fire)
            block_buttons = false;
        return;
    }
    if (!gui)
        return;
    if (controller->state[0].pressed)
        ovx_select_previous_gui_element(gui);
    if (controller->state[1].pressed)
        ovx_select_next_gui_element(gui);
    if (fire) {
        ovx_activate_selected_gui_element(gui, nullptr);
        block_buttons = true;
    }
}

// Stick and buttons share button_press_counter, which returns to 0 only when both are at rest. A
// button pressed while the stick is still deflected therefore activates nothing.
void analog_menu_logic(OVX_GUI *gui)
{
    if (!controller)
        return;
    ovx_read_controller(controller);
    bool stick = false;
    // In the calibration menu the stick is left to menu_analog_logic, which title_logic calls
    // there.
    if (current_menu != MENU_CALIBRATION && gui) {
        float v = controller->state[0].pos;
        if (v < -STICK_DEAD_ZONE || v > STICK_DEAD_ZONE) {
            // Acts on the change from 0 to 1: a stick held at 0.5 for 30 ticks moves the selection
            // by one element and leaves the counter at 30.
            if (button_press_counter++ == 0) {
                if (v < 0.0f)
                    ovx_select_previous_gui_element(gui);
                else
                    ovx_select_next_gui_element(gui);
            }
            mouse_disabled = true;
            stick = true;
        }
    }
    if (title_joystick_button_pressed()) {
        // After a fade-in skipped by a button the counter starts at 100, so this makes it 101 and
        // the held button does not activate an element.
        if (++button_press_counter == 1 && gui)
            ovx_activate_selected_gui_element(gui, nullptr);
    } else if (!stick) {
        button_press_counter = 0;
    }
}

// The length in bytes of the well-formed UTF-8 character at byte i of `text`, or 0 for a byte that
// starts none. Allegro's text measuring never returns from some malformed sequences (code points past
// U+10FFFF), and captions come from files, so nothing else may reach it.
size_t utf8_length(const char *text, size_t i)
{
    // Plain char may be signed; the range comparisons below need values from 0 to 255.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char c = byte(0);
    if (c < 0x80)
        return 1;
    size_t n;
    // Narrowed for four lead bytes: E0 and F0 exclude characters written longer than necessary, ED
    // excludes the surrogates, and F4 excludes code points past U+10FFFF. For example, E2 82 AC
    // passes with length 3, while ED A0 80 gives 0.
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    // C0 and C1 are left out because they could only start an overlong form of an ASCII character.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The terminating zero is below every lower bound, so a character cut off by the end of the
    // text fails here or in the loop before a byte beyond the terminator is read.
    if (byte(1) < low || byte(1) > high)
        return 0;
    for (size_t k = 2; k < n; k++)
        if ((byte(k) & 0xC0) != 0x80)
            return 0;
    return n;
}

// Copies one character of `text` into `out` (room for 4 bytes), a malformed byte as "?"; its length,
// the same in both.
size_t copy_character(const char *text, size_t i, char *out)
{
    // Writes no terminator; the callers add it. One output byte for each malformed input byte
    // keeps positions in the copy in step with those in `text`, which the word wrap relies on.
    size_t n = utf8_length(text, i);
    if (n == 0) {
        out[0] = '?';
        return 1;
    }
    std::memcpy(out, text + i, n);
    return n;
}

void store_line(TEXT_LINE_DATA *data, const char *buffer)
{
    // Lines past the last slot are dropped.
    if (data->lines >= TEXT_LINE_MAX_LINES)
        return;
    // The buffer has to be terminated and fit TEXT_LINE_SIZE with its zero; create_text_line_data
    // keeps to that.
    std::strcpy(data->line[data->lines++], buffer);
}

} // namespace

// Stops at the first piece that fails to load. What did load stays in its slot, so a later call
// tries only what is still missing.
bool title_load_data()
{
    // Slots still loaded (the title art survives a cutscene) are kept, not loaded twice.
    if (!animation[ANIMATION_TITLE_LOGO])
        animation[ANIMATION_TITLE_LOGO] = ovx_load_animation_from_bitmap("data/graphics/title_logo.png");
    if (!animation[ANIMATION_TITLE_LOGO])
        return false;
    if (!animation[ANIMATION_TITLE_EYES])
        animation[ANIMATION_TITLE_EYES] = ovx_load_animation_from_bitmap("data/graphics/title_logo_eyes.png");
    if (!animation[ANIMATION_TITLE_EYES])
        return false;
    if (!bitmap[BITMAP_TITLE_BACKGROUND])
        ovx_load_resource(reinterpret_cast<void **>(&bitmap[BITMAP_TITLE_BACKGROUND]),
                          OVX_RESOURCE_TYPE_BITMAP, "data/graphics/bg00.png", 0, 0, 0);
    return bitmap[BITMAP_TITLE_BACKGROUND] != nullptr;
}

void title_free_data()
{
    for (int slot : {ANIMATION_TITLE_LOGO, ANIMATION_TITLE_EYES}) {
        ovx_destroy_animation(animation[slot]);
        animation[slot] = nullptr;
    }
    // A reference to the slot, so that nulling it below lets title_load_data load the background
    // again.
    ALLEGRO_BITMAP *&background = bitmap[BITMAP_TITLE_BACKGROUND];
    // The background came from ovx_load_resource and is given back through the resource functions
    // first; it is destroyed directly if they do not take it.
    if (background && !ovx_destroy_resource(background))
        al_destroy_bitmap(background);
    background = nullptr;
}

void title_bg_logic()
{
    title_flicker++;
}

// Over the plain image lie two moving copies, one fading in while the other fades out. At f = 0
// the first is invisible and the second lies at offset 0 in full; at 256 both are at half strength
// and offset -128; near 512 the first has reached the second's starting place, so the cycle closes
// without a jump.
void title_bg_render(ALLEGRO_BITMAP *bp)
{
    if (!bp)
        return;
    // The remainder takes the sign of the counter, so a negative one is moved up into 0 to 511: -3
    // becomes 509.
    int f = title_flicker % FLICKER_PERIOD;
    if (f < 0)
        f += FLICKER_PERIOD;
    float t = static_cast<float>(f) / FLICKER_PERIOD;
    al_draw_bitmap(bp, 0.0f, 0.0f, 0);
    ovx_draw_bitmap(bp, grey(t), 0.0f, 0.0f, static_cast<float>(f) * 0.5f - 256.0f, 0);
    ovx_draw_bitmap(bp, grey(1.0f - t), 0.0f, 0.0f, static_cast<float>(-f) * 0.5f, 0);
}

void title_in_logic()
{
    title_flicker++;
    if (ovx_key_pressed()) {
        finish_title_in();
        return;
    }
    if (title_joystick_button_pressed()) {
        // Makes the held button look old to both layouts: analog_menu_logic acts at a count of 1,
        // and normal_menu_logic waits for block_buttons to clear.
        button_press_counter = 100;
        block_buttons = true;
        finish_title_in();
        return;
    }
    if (any_mouse_button() || title_touched()) {
        finish_title_in();
        return;
    }
    if (state_ticks++ == TITLE_IN_TICKS - 1)
        finish_title_in();
}

void title_in_render()
{
    if (state_ticks < TITLE_IN_LOGO) {
        al_clear_to_color(ovx_color_black);
        // Tick 30 gives an alpha of 0.5; from tick 60 on the eyes stay at full strength.
        float a = state_ticks < FADE_TICKS ? static_cast<float>(state_ticks) / FADE_TICKS : 1.0f;
        draw_layer(ANIMATION_TITLE_EYES, grey(a), logo_pos_x, logo_pos_y);
        return;
    }
    title_bg_render(bitmap[BITMAP_TITLE_BACKGROUND]);
    draw_logo_shadows();
    draw_layer(ANIMATION_TITLE_LOGO, ovx_color_white, logo_pos_x, logo_pos_y);
    // Fully black at tick 180, half at 210. The eyes are drawn after the veil, so they keep their
    // brightness while the rest appears around them.
    draw_veil(1.0f - static_cast<float>(state_ticks - TITLE_IN_LOGO) / FADE_TICKS);
    draw_layer(ANIMATION_TITLE_EYES, ovx_color_white, logo_pos_x, logo_pos_y);
}

void title_logic()
{
    state_ticks++;
    title_flicker++;
    if (current_menu == MENU_CALIBRATION)
        menu_analog_logic();
    if (network_id_entry)
        title_name_entry_logic();
    if (ovx_key[ALLEGRO_KEY_BACK] || ovx_key[ALLEGRO_KEY_ESCAPE]) {
        // Cleared before going back, so that one press leaves one menu and not another on each
        // tick it is held. The return matters too, since menu_proc_back may have changed the
        // current menu.
        ovx_key[ALLEGRO_KEY_BACK] = false;
        ovx_key[ALLEGRO_KEY_ESCAPE] = false;
        menu_proc_back(nullptr, 0, nullptr);
        return;
    }
    title_process_menu(current_menu >= 0 && current_menu < MAX_MENUS ? menu[current_menu] : nullptr);
}

void title_render()
{
    title_bg_render(bitmap[BITMAP_TITLE_BACKGROUND]);
    const OVX_VIEW &v = view();
    if (current_menu == MENU_PRIVACY) {
        // The shadow first, then the text 2 up and to the left of it. Both are placed from the
        // visible edges, not from the corner of the screen.
        draw_multiline_text(font[FONT_MEDIUM], 0, privacy_text, shadow_colour(), v.left + 6.0f, v.top + 6.0f,
                            v.right - v.left, 0.0f);
        draw_multiline_text(font[FONT_MEDIUM], 0, privacy_text, ovx_color_white, v.left + 4.0f, v.top + 4.0f,
                            v.right - v.left, 0.0f);
    }
    if (current_menu == MENU_TITLE) {
        draw_logo_shadows();
        draw_layer(ANIMATION_TITLE_EYES, ovx_color_white, logo_pos_x, logo_pos_y);
        draw_layer(ANIMATION_TITLE_LOGO, ovx_color_white, logo_pos_x, logo_pos_y);
        float lh1 = line_height(font[FONT_MEDIUM]);
        draw_copyright_message(font[FONT_MEDIUM], font[FONT_SMALL], shadow_colour(), 320.0f, v.bottom - lh1);
        draw_copyright_message(font[FONT_MEDIUM], font[FONT_SMALL], ovx_color_white, 318.0f,
                               v.bottom - lh1 - 2.0f);
    }
    OVX_GUI *gui = current_menu >= 0 && current_menu < MAX_MENUS ? menu[current_menu] : nullptr;
    ovx_render_gui(gui);
    // The blinking cursor just right of the centred name.
    if (current_menu == MENU_NETWORK_ID && network_id_entry && state_ticks % 20 <= 9 && gui &&
        gui->elements > 1 && font[FONT_LARGE]) {
        const OVX_GUI_ELEMENT &name = gui->element[1];
        // The name is centred on the element's position, so its right end is half its width
        // further: centred on 320 and 100 wide, it ends at 370.
        float x = static_cast<float>(gui->ox + name.ox) +
                  std::floor(static_cast<float>(al_get_text_width(font[FONT_LARGE], network_id)) / 2.0f);
        float y = static_cast<float>(gui->oy + name.oy);
        al_draw_text(font[FONT_LARGE], shadow_colour(), x, y, 0, "_");
        al_draw_text(font[FONT_LARGE], ovx_color_white, x - 2.0f, y - 2.0f, 0, "_");
    }
    render_mouse();
}

void title_out_logic()
{
    title_flicker++;
    // The counter is compared before it is raised, so the exit comes on the 60th tick, when
    // title_out_render's veil has become opaque.
    if (state_ticks++ >= FADE_TICKS - 1)
        ovx_exit();
}

void title_out_render()
{
    title_bg_render(bitmap[BITMAP_TITLE_BACKGROUND]);
    if (current_menu >= 0 && current_menu < MAX_MENUS)
        ovx_render_gui(menu[current_menu]);
    // Capped at 1 because the counter is no longer held back once it reaches FADE_TICKS.
    draw_veil(std::fmin(1.0f, static_cast<float>(state_ticks) / FADE_TICKS));
}

void title_game_logic()
{
    // Dissolve to the moment the effect shows the plain background, then start.
    int ahead = FLICKER_PERIOD - ((title_flicker % FLICKER_PERIOD) + FLICKER_PERIOD) % FLICKER_PERIOD;
    // Runs the effect at up to 8 steps a tick and shortens the last step to land exactly on a
    // multiple of 512: from 500 it goes to 508, then by 4 to 512. Starting on a multiple it runs a
    // full cycle, 64 ticks.
    title_flicker += ahead <= 8 ? ahead : 8;
    if (title_flicker % FLICKER_PERIOD == 0) {
        // The slots are nulled along with the art, so a background drawn after this is skipped
        // instead of using a freed bitmap.
        title_free_data();
        game_init(title_game_mode);
    }
}

void title_game_render()
{
    title_bg_render(bitmap[BITMAP_TITLE_BACKGROUND]);
}

void title_process_menu(OVX_GUI *gui)
{
    // Taken while `gui` is still known to be valid; both steps below may run a procedure that
    // rebuilds the menus, and the slot is then the way to the new one.
    int index = menu_index(gui);
    title_joystick_logic(gui);
    gui = still_there(gui, index);
    // While keys or a joystick drive the menus the pointer is left out, so that its resting place
    // does not compete with their selection.
    if (!mouse_disabled) {
        ovx_process_gui(gui, nullptr);
        gui = still_there(gui, index);
    }
    if (!gui)
        return;
    // Done after the input, so a selection changed in this tick has its bright red at once. Static
    // elements keep the colour they have.
    for (int i = 0; i < gui->elements; i++) {
        OVX_GUI_ELEMENT &e = gui->element[i];
        if (!(e.flags & OVX_GUI_FLAG_STATIC))
            e.color = i == gui->selected ? al_map_rgba_f(1.0f, 0.0f, 0.0f, 1.0f)
                                         : al_map_rgba_f(0.75f, 0.0f, 0.0f, 1.0f);
    }
}

void title_joystick_logic(OVX_GUI *gui)
{
    switch (controller_type) {
    case CONTROLLER_TYPE_NORMAL:
        normal_menu_logic(gui);
        break;
    case CONTROLLER_TYPE_ANALOG:
        analog_menu_logic(gui);
        break;
    default:
        // The mouse and touch layouts drive the menus through the pointer.
        break;
    }
}

// network_id_pos is the index of the terminating zero, and each branch that changes the name keeps
// it so. Codes 8 and 127 delete the last character, 13 ends the entry, and 32 to 126 are the
// printable ASCII characters.
void title_name_entry_logic()
{
    int32_t c = ovx_read_key(0);
    if (c == 8 || c == 127) {
        if (network_id_pos > 0)
            network_id[--network_id_pos] = '\0';
    } else if (c == 13) {
        network_id_entry = false;
        if (!network_id[0])
            std::strcpy(network_id, "Anonymous");
        menu_fix_internet_text();
        menu_proc_back(nullptr, 0, nullptr);
        // title_logic goes on to the menus in the same tick, and they also read Enter; left set,
        // it would activate an element of the menu just returned to.
        ovx_key[ALLEGRO_KEY_ENTER] = false;
        ovx_show_soft_keyboard(false);
    } else if (c >= 32 && c <= 126 && network_id_pos < NETWORK_ID_SIZE - 1) {
        // Typing beyond the buffer is ignored.
        network_id[network_id_pos++] = static_cast<char>(c);
        network_id[network_id_pos] = '\0';
    }
}

// Looks at the buttons of all joysticks whatever their bindings, and counts Enter as one of them.
bool title_joystick_button_pressed()
{
    for (const ALLEGRO_JOYSTICK_STATE &js : ovx_joystick_state)
        for (int button : js.button)
            if (button)
                return true;
    return ovx_key[ALLEGRO_KEY_ENTER];
}

bool title_touched()
{
    for (const OVX_TOUCH &touch : ovx_touch)
        if (touch.active)
            return true;
    return false;
}

void draw_copyright_message(ALLEGRO_FONT *font_main, ALLEGRO_FONT *font_small, ALLEGRO_COLOR colour, float x,
                            float y)
{
    // Goes through the text twice with the same glyph lambda, first to add up the widths and then
    // to draw, so the line is centred by the widths it is drawn with.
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
    // al_ustr_get_next moves `pos` on by itself and returns a negative value at the end, which
    // stops the loop.
    for (int32_t c; (c = al_ustr_get_next(text, &pos)) >= 0;)
        sum += glyph(c, &f, &dy);
    // For a centre of 318 and a total width of 200 the first glyph starts at 218.
    float cx = x - sum / 2.0f;
    pos = 0;
    for (int32_t c; (c = al_ustr_get_next(text, &pos)) >= 0;) {
        float w = glyph(c, &f, &dy);
        // glyph has just left this character in `one`, together with its font and vertical shift,
        // so it is drawn before the next call replaces them.
        al_draw_ustr(f, colour, cx, y + dy, 0, one);
        cx += w;
    }
}

void create_text_line_data(TEXT_LINE_DATA *data, ALLEGRO_FONT *font_used, const char *text, float width,
                           float indent)
{
    // The record is made a valid empty one before the early return, so draw_text_lines can take it
    // and draws nothing.
    data->font = font_used;
    data->indent = indent;
    data->lines = 0;
    data->line[0][0] = '\0';
    if (!text || !text[0] || !font_used)
        return;
    char buffer[TEXT_LINE_SIZE];
    size_t length = 0;
    size_t start = 0;     // where the buffer's text begins in `text`
    long last_space = -1; // buffer index of the last space added
    size_t i = 0;
    while (text[i] && data->lines < TEXT_LINE_MAX_LINES) {
        if (text[i] == '\n') {
            buffer[length] = '\0';
            store_line(data, buffer);
            length = 0;
            last_space = -1;
            start = ++i;
            continue;
        }
        const size_t n = std::max<size_t>(utf8_length(text, i), 1);
        // One byte is kept for the terminator, so a line holds at most 255 bytes. A full buffer is
        // broken in the same way as a line that is too wide.
        const bool full = length + n >= TEXT_LINE_SIZE;
        if (!full) {
            // The character is added on trial: `length` moves on only if the line still fits, and
            // the breaks below cut the character off again.
            copy_character(text, i, buffer + length);
            buffer[length + n] = '\0';
            if (text[i] == ' ')
                last_space = static_cast<long>(length);
        }
        float allowed = data->lines == 0 ? width : width - indent;
        if (full || al_get_text_width(font_used, buffer) > allowed) {
            if (last_space >= 0) {
                // The word that did not fit starts the next line; the space is dropped.
                buffer[last_space] = '\0';
                // Works because the buffer and the text match byte for byte. If "one two"
                // overflows at the w, last_space is 3, the line becomes "one", and reading resumes
                // at 4 with "two".
                i = start + static_cast<size_t>(last_space) + 1;
            } else if (length > 0) {
                // A word wider than the line is broken where it overflows.
                buffer[length] = '\0';
            } else {
                // Not even one character fits: it gets a line of its own.
                length = n;
                // Guarantees progress when the width is tiny: the character is accepted here, and
                // the next one overflows with `length` above 0, which stores the first by itself.
                i += n;
                continue;
            }
            store_line(data, buffer);
            length = 0;
            last_space = -1;
            start = i;
            continue;
        }
        length += n;
        i += n;
    }
    // Stores what is left in the buffer, even if it is empty: "a" followed by a newline gives two
    // lines, the second one empty.
    if (data->lines < TEXT_LINE_MAX_LINES) {
        buffer[length] = '\0';
        store_line(data, buffer);
    }
}

void draw_text_lines(TEXT_LINE_DATA *data, ALLEGRO_COLOR colour, float x, float y)
{
    if (!data->font)
        return;
    float lh = line_height(data->font);
    // The first line starts at x and the others at the indent, matching the narrower width that
    // the wrap allowed them.
    for (int k = 0; k < data->lines; k++)
        al_draw_text(data->font, colour, k == 0 ? x : x + data->indent, y + static_cast<float>(k) * lh, 0,
                     data->line[k]);
}

void draw_multiline_text(ALLEGRO_FONT *font_used, int, const char *text, ALLEGRO_COLOR colour, float x,
                         float y, float width, float indent)
{
    if (!text || !text[0] || !font_used)
        return;
    // Holds drawing only if the caller does not already, and at the end releases only its own
    // hold; otherwise the batching of render would stop after the first text.
    bool held = al_is_bitmap_drawing_held();
    if (!held)
        al_hold_bitmap_drawing(true);
    if (width > 0.0f) {
        TEXT_LINE_DATA data;
        create_text_line_data(&data, font_used, text, width, indent);
        draw_text_lines(&data, colour, x, y);
    } else {
        // One line, as a line of the record holds it.
        char line[TEXT_LINE_SIZE];
        size_t length = 0;
        // Stops before a character that would not fit along with the terminator, so the cut falls
        // between characters and leaves no broken sequence for Allegro.
        for (size_t i = 0; text[i] && length + std::max<size_t>(utf8_length(text, i), 1) < TEXT_LINE_SIZE;) {
            size_t n = copy_character(text, i, line + length);
            length += n;
            i += n;
        }
        line[length] = '\0';
        al_draw_text(font_used, colour, x, y, 0, line);
    }
    if (!held)
        al_hold_bitmap_drawing(false);
}
