// The menu tree: every menu of the front end, built at once from constant tables, the actions of
// their items, and the controller and mouse input of a shown menu.
#include "game/front/menus.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "game/front/cinema.h"
#include "game/front/controls.h"
#include "game/front/daily.h"
#include "game/front/detect.h"
#include "game/front/display.h"
#include "game/front/how_to_play.h"
#include "game/front/leaderboard.h"
#include "game/front/menu_input.h"
#include "game/front/state.h"
#include "game/front/title.h"
#include "game/play/enemy.h"
#include "game/play/game.h"
#include "game/settings.h"
#include "game/text.h"
#include "ovx/controller.h"
#include "ovx/ovx.h"
#include "ovx/view.h"

OVX_GUI *menu[MAX_MENUS];
char menu_text[MENU_TEXTS][MENU_TEXT_SIZE];

void menus_reset()
{
    for (char(&text)[MENU_TEXT_SIZE] : menu_text)
        text[0] = '\0';
    menu_input_reset();
    how_to_play_reset();
}

namespace
{

// How the first-run question names the leaderboard service.
const char *const leaderboard_service_name = "ivraNet";

constexpr int ITEM_FLAGS = OVX_GUI_FLAG_CENTERED | OVX_GUI_FLAG_SHADOW;
constexpr int LABEL_FLAGS = OVX_GUI_FLAG_STATIC | ITEM_FLAGS;
constexpr float CENTRE_X = 320.0f;
// The band most menus are centred in.
constexpr float MENU_TOP = 20.0f, MENU_BOTTOM = 480.0f;

const char *const leaderboard_name[GAME_MODES] = {"Story Mode", "Story Mode (Easy)", "Eternal Mode"};

// The second line of the first-run question names the service.
char first_run_text[MENU_TEXT_SIZE];

// One line of a plain menu: an item, or a label when it has no procedure.
struct MENU_LINE {
    const char *text;
    OVX_GUI_PROC proc;
};

ALLEGRO_FONT **menu_font(int size)
{
    return &font[size];
}

float text_width(ALLEGRO_FONT *f, const char *text)
{
    return f ? static_cast<float>(al_get_text_width(f, text)) : 0.0f;
}

void add_item(OVX_GUI *gui, OVX_GUI_PROC proc, const char *text, int fnt, float x, float y)
{
    ovx_add_gui_text_element(gui, proc, text, menu_font(fnt), static_cast<int>(x), static_cast<int>(y),
                             menu_item_colour(false), ITEM_FLAGS);
}

void add_label(OVX_GUI *gui, const char *text, int fnt, float x, float y)
{
    ovx_add_gui_text_element(gui, nullptr, text, menu_font(fnt), static_cast<int>(x), static_cast<int>(y),
                             ovx_color_white, LABEL_FLAGS);
}

// A label showing a value, with "<" and ">" around it. They are placed by the reference text R or
// by the widest value when this face draws that wider, so that they never cover the value.
void add_value_line(OVX_GUI *gui, const char *value, const char *reference,
                    std::initializer_list<const char *> values, OVX_GUI_PROC left, OVX_GUI_PROC right,
                    float y)
{
    ALLEGRO_FONT *f = font[FONT_LARGE];
    float widest = text_width(f, reference);
    for (const char *v : values)
        widest = std::fmax(widest, text_width(f, v));
    float half = std::floor(widest / 2.0f);
    add_label(gui, value, FONT_LARGE, CENTRE_X, y);
    add_item(gui, left, "<", FONT_LARGE, CENTRE_X - half - text_width(f, "<"), y);
    add_item(gui, right, ">", FONT_LARGE, CENTRE_X + half + text_width(f, ">"), y);
}

// Lines one line height apart from y = 0, in the given font.
void add_lines(OVX_GUI *gui, const MENU_LINE *lines, int count, int fnt, float x = CENTRE_X)
{
    float lh = font_line_height(font[fnt]);
    for (int i = 0; i < count; i++) {
        float y = std::trunc(lh * static_cast<float>(i));
        if (lines[i].proc)
            add_item(gui, lines[i].proc, lines[i].text, fnt, x, y);
        else
            add_label(gui, lines[i].text, fnt, x, y);
    }
}

template <int N> void add_lines(OVX_GUI *gui, const MENU_LINE (&lines)[N], int fnt, float x = CENTRE_X)
{
    add_lines(gui, lines, N, fnt, x);
}

const MENU_LINE main_menu[] = {
    {"Play Game", menu_proc_play},
    {"View Story", menu_proc_story},
    {"Leaderboards", menu_proc_leaderboards},
    {"Settings", menu_proc_settings},
    {"Privacy", menu_proc_privacy},
    {"Exit to OS", menu_proc_quit},
};
const MENU_LINE story_menu[] = {
    {"Easy", menu_proc_play_easy}, {"Normal", menu_proc_play_normal}, {"Back", menu_proc_back}};
const MENU_LINE settings_menu[] = {{"Controls", menu_proc_controls},
                                   {"Internet Options", menu_proc_internet},
                                   {"Display Options", menu_proc_display},
                                   {"Sound Options", menu_proc_sound},
                                   {"Back", menu_proc_back}};
const MENU_LINE play_menu[] = {{"Story", menu_proc_play_story},
                               {"Eternal", menu_proc_play_eternal},
                               {menu_text[MENU_TEXT_DAILY], menu_proc_play_daily},
                               {"How to Play", menu_proc_how_to_play},
                               {"Back", menu_proc_back}};
const MENU_LINE how_to_play_menu[] = {{how_to_play_text[0], nullptr},
                                      {how_to_play_text[1], nullptr},
                                      {how_to_play_text[2], nullptr},
                                      {how_to_play_text[3], nullptr}};
const MENU_LINE pause_menu[] = {{"Resume Game", menu_proc_pause_resume}, {"Quit", menu_proc_pause_quit}};

// The bindings menus: labels with the action's name, items showing the bound input in menu_text.
const MENU_LINE normal_left[] = {
    {"Move Up", nullptr},    {menu_text[MENU_TEXT_BINDING], controls_proc_set_move_up},
    {"Move Down", nullptr},  {menu_text[MENU_TEXT_BINDING + 1], controls_proc_set_move_down},
    {"Move Left", nullptr},  {menu_text[MENU_TEXT_BINDING + 2], controls_proc_set_move_left},
    {"Move Right", nullptr}, {menu_text[MENU_TEXT_BINDING + 3], controls_proc_set_move_right},
};
const MENU_LINE normal_right[] = {
    {"Fire Up", nullptr},    {menu_text[MENU_TEXT_BINDING + 4], controls_proc_set_fire_up},
    {"Fire Down", nullptr},  {menu_text[MENU_TEXT_BINDING + 5], controls_proc_set_fire_down},
    {"Fire Left", nullptr},  {menu_text[MENU_TEXT_BINDING + 6], controls_proc_set_fire_left},
    {"Fire Right", nullptr}, {menu_text[MENU_TEXT_BINDING + 7], controls_proc_set_fire_right},
};
const MENU_LINE mouse_menu[] = {
    {"Move Up", nullptr},     {menu_text[MENU_TEXT_BINDING], controls_proc_set_move_up},
    {"Move Down", nullptr},   {menu_text[MENU_TEXT_BINDING + 1], controls_proc_set_move_down},
    {"Move Left", nullptr},   {menu_text[MENU_TEXT_BINDING + 2], controls_proc_set_move_left},
    {"Move Right", nullptr},  {menu_text[MENU_TEXT_BINDING + 3], controls_proc_set_move_right},
    {"Done", menu_proc_back},
};
const MENU_LINE analog_menu[] = {
    {"Move Vertically", nullptr},   {menu_text[MENU_TEXT_BINDING], controls_proc_set_move_vertical},
    {"Move Horizontally", nullptr}, {menu_text[MENU_TEXT_BINDING + 1], controls_proc_set_move_horizontal},
    {"Fire Vertically", nullptr},   {menu_text[MENU_TEXT_BINDING + 2], controls_proc_set_fire_vertical},
    {"Fire Horizontally", nullptr}, {menu_text[MENU_TEXT_BINDING + 3], controls_proc_set_fire_horizontal},
    {"Done", menu_proc_back},
};
const MENU_LINE calibration_menu[] = {{menu_text[MENU_TEXT_CALIBRATION], nullptr},
                                      {"Done", controls_proc_calibration_done}};
// The question is two lines too wide for the menu font's size; it is asked in the medium size.
const MENU_LINE first_run_question[] = {{"Would you like your scores", nullptr}, {first_run_text, nullptr}};
const MENU_LINE first_run_answers[] = {{"Yes", menu_proc_first_yes}, {"No", menu_proc_first_no}};
const MENU_LINE network_id_menu[] = {
    {"Network ID", nullptr}, {settings.network_id, nullptr}, {"Done", menu_proc_back}};

void build_menus()
{
    const float lh0 = font_line_height(font[FONT_LARGE]);
    const float lh1 = font_line_height(font[FONT_MEDIUM]);
    const auto at = [](float lh, int n) { return std::trunc(lh * static_cast<float>(n)); };

    add_lines(menu[MENU_MAIN], main_menu, FONT_LARGE);
    add_lines(menu[MENU_STORY], story_menu, FONT_LARGE);
    add_lines(menu[MENU_SETTINGS], settings_menu, FONT_LARGE);

    add_lines(menu[MENU_NORMAL_CONTROLS], normal_left, FONT_MEDIUM, 160.0f);
    add_lines(menu[MENU_NORMAL_CONTROLS], normal_right, FONT_MEDIUM, 480.0f);
    add_item(menu[MENU_NORMAL_CONTROLS], menu_proc_back, "Done", FONT_MEDIUM, CENTRE_X, at(lh1, 8));
    add_lines(menu[MENU_MOUSE_CONTROLS], mouse_menu, FONT_MEDIUM);
    add_lines(menu[MENU_ANALOG_CONTROLS], analog_menu, FONT_MEDIUM);

    OVX_GUI *gui = menu[MENU_CONTROLS];
    add_label(gui, "Control Type", FONT_LARGE, CENTRE_X, 0.0f);
    add_value_line(gui, menu_text[MENU_TEXT_CONTROLLER_TYPE], "Normal Controller",
                   {controller_type_name[0], controller_type_name[1], controller_type_name[2],
                    controller_type_name[3], controller_type_name[4], controller_type_name[5]},
                   controls_proc_type_left, controls_proc_type_right, at(lh0, 1));
    add_item(gui, controls_proc_autodetect, "Autodetect", FONT_LARGE, CENTRE_X, at(lh0, 2));
    add_item(gui, controls_proc_configure, "Configure", FONT_LARGE, CENTRE_X, at(lh0, 3));
    add_item(gui, menu_proc_back, "Done", FONT_LARGE, CENTRE_X, at(lh0, 4));

    gui = menu[MENU_INTERNET];
    add_label(gui, "Upload Scores", FONT_LARGE, CENTRE_X, 0.0f);
    add_value_line(gui, menu_text[MENU_TEXT_UPLOAD], "Yes", {"Yes", "No"}, menu_proc_upload_toggle,
                   menu_proc_upload_toggle, at(lh0, 1));
    add_item(gui, menu_proc_network_id, "Network ID", FONT_LARGE, CENTRE_X, at(lh0, 2));
    add_item(gui, menu_proc_back, "Done", FONT_LARGE, CENTRE_X, at(lh0, 3));

    gui = menu[MENU_LEADERBOARD];
    add_value_line(gui, menu_text[MENU_TEXT_LEADERBOARD], "Story Mode (Easy)",
                   {leaderboard_name[0], leaderboard_name[1], leaderboard_name[2]},
                   menu_proc_leaderboard_mode_left, menu_proc_leaderboard_mode_right, 0.0f);
    // Done under the board's ten rows, which the view draws between it and the mode.
    add_item(gui, menu_proc_leaderboard_done, "Done", FONT_LARGE, CENTRE_X,
             at(lh0, 1) + at(lh1, LEADERBOARD_LIMIT) + std::trunc(lh1 / 2.0f));

    add_lines(menu[MENU_PLAY], play_menu, FONT_LARGE);
    add_lines(menu[MENU_HOW_TO_PLAY], how_to_play_menu, FONT_MEDIUM);
    add_item(menu[MENU_HOW_TO_PLAY], menu_proc_back, "Done", FONT_LARGE, CENTRE_X,
             at(lh1, HOW_TO_PLAY_LINES));
    add_lines(menu[MENU_PAUSE], pause_menu, FONT_LARGE);
    std::snprintf(first_run_text, sizeof(first_run_text), "to be uploaded to %s?", leaderboard_service_name);
    add_lines(menu[MENU_FIRST_RUN], first_run_question, FONT_MEDIUM);
    for (int i = 0; i < 2; i++)
        add_item(menu[MENU_FIRST_RUN], first_run_answers[i].proc, first_run_answers[i].text, FONT_LARGE,
                 CENTRE_X, at(lh1, 2) + at(lh0, i) + std::trunc(lh1 / 2.0f));

    // Three settings do not fit in the large size with their headings: the headings are medium.
    gui = menu[MENU_DISPLAY];
    add_label(gui, "Display Type", FONT_MEDIUM, CENTRE_X, 0.0f);
    add_value_line(gui, menu_text[MENU_TEXT_DISPLAY_TYPE], "Medium Window",
                   {display_type_name[0], display_type_name[1], display_type_name[2], display_type_name[3]},
                   display_proc_type_left, display_proc_type_right, at(lh1, 1));
    add_label(gui, "Force 4:3 Aspect Ratio", FONT_MEDIUM, CENTRE_X, at(lh1, 1) + at(lh0, 1));
    add_value_line(gui, menu_text[MENU_TEXT_ASPECT], "Yes", {"Yes", "No"}, display_proc_aspect_toggle,
                   display_proc_aspect_toggle, at(lh1, 2) + at(lh0, 1));
    add_label(gui, "Pause When Inactive", FONT_MEDIUM, CENTRE_X, at(lh1, 2) + at(lh0, 2));
    add_value_line(gui, menu_text[MENU_TEXT_PAUSE_INACTIVE], "Yes", {"Yes", "No"},
                   display_proc_pause_inactive_toggle, display_proc_pause_inactive_toggle,
                   at(lh1, 3) + at(lh0, 2));
    add_item(gui, menu_proc_back, "Done", FONT_LARGE, CENTRE_X, at(lh1, 3) + at(lh0, 3));

    // The reference is wider than "100%" so that the arrows stand clear of it.
    gui = menu[MENU_SOUND];
    add_label(gui, "Music Volume", FONT_LARGE, CENTRE_X, 0.0f);
    add_value_line(gui, menu_text[MENU_TEXT_MUSIC_VOLUME], "1000%", {}, menu_proc_music_volume_down,
                   menu_proc_music_volume_up, at(lh0, 1));
    add_label(gui, "Effects Volume", FONT_LARGE, CENTRE_X, at(lh0, 2));
    add_value_line(gui, menu_text[MENU_TEXT_EFFECTS_VOLUME], "1000%", {}, menu_proc_effects_volume_down,
                   menu_proc_effects_volume_up, at(lh0, 3));
    add_item(gui, menu_proc_back, "Done", FONT_LARGE, CENTRE_X, at(lh0, 4));

    add_lines(menu[MENU_CALIBRATION], calibration_menu, FONT_MEDIUM);
    add_lines(menu[MENU_NETWORK_ID], network_id_menu, FONT_LARGE);

    for (int i = 0; i < MENU_COUNT; i++) {
        if (i != MENU_TITLE && i != MENU_PRIVACY)
            ovx_center_gui(menu[i], MENU_TOP, MENU_BOTTOM);
    }

    // The privacy text fills the screen above its only item.
    const OVX_VIEW *view = ovx_default_view;
    const float top = view ? view->top : 0.0f;
    const float bottom = view ? view->bottom : static_cast<float>(ovx_virtual_display_height);
    add_item(menu[MENU_PRIVACY], menu_proc_back, "Done", FONT_LARGE, CENTRE_X, std::trunc(bottom - lh0));

    // From the top: gap, logo, gap, the "Game" line, gap, and the copyright line at the bottom.
    ALLEGRO_BITMAP *eyes = animation[ANIMATION_TITLE_EYES]
                               ? ovx_animation_get_bitmap(animation[ANIMATION_TITLE_EYES], 0)
                               : nullptr;
    const float w = eyes ? static_cast<float>(al_get_bitmap_width(eyes)) : 0.0f;
    const float h = eyes ? static_cast<float>(al_get_bitmap_height(eyes)) : 0.0f;
    const float gap = ((bottom - top) - lh1 - (h + lh0)) / 3.0f;
    front.logo_pos_x = CENTRE_X - std::floor(w / 2.0f);
    front.logo_pos_y = top + gap;
    add_item(menu[MENU_TITLE], menu_proc_game, "Game", FONT_LARGE, CENTRE_X,
             std::trunc(front.logo_pos_y + h + gap));
}

// Heard at once: the volume goes to the player and the effects, and into the settings.
int change_volume(int32_t *volume, int32_t step)
{
    *volume = std::clamp(*volume + step, 0, VOLUME_MAX);
    settings_apply_sound();
    menu_fix_sound_text();
    return true;
}

void write_upload_setting()
{
    settings_set(SETTING_UPLOAD, settings.upload_scores ? "true" : "false");
}

// The index of a GUI in the menu table, or -1: a procedure may rebuild every menu, and the new one
// then takes the old one's slot.
int menu_index(const OVX_GUI *gui)
{
    for (int i = 0; i < MAX_MENUS; i++)
        if (gui && menu[i] == gui)
            return i;
    return -1;
}

OVX_GUI *still_there(OVX_GUI *gui, int index)
{
    return index >= 0 ? menu[index] : gui;
}

} // namespace

void menus_init()
{
    for (int i = 0; i < MENU_COUNT; i++)
        menu[i] = ovx_create_gui(0, 0);
    for (int i = 0; i < MENU_COUNT; i++) {
        if (!menu[i]) {
            // Out of memory: no menus rather than half a tree.
            menus_exit();
            return;
        }
    }
    build_menus();
    controls_fix_type_text();
    menu_fix_internet_text();
    display_fix_menu_text();
    menu_fix_sound_text();
}

void menus_exit()
{
    for (OVX_GUI *&gui : menu) {
        ovx_destroy_gui(gui);
        gui = nullptr;
    }
}

ALLEGRO_COLOR menu_item_colour(bool selected)
{
    // Told apart by brightness, not by hue alone: pale lantern light against the moor's dark red.
    return selected ? al_map_rgba_f(1.0f, 0.95f, 0.86f, 1.0f) : al_map_rgba_f(0.72f, 0.06f, 0.04f, 1.0f);
}

void select_menu(int32_t n)
{
    if (n < 0 || n >= MAX_MENUS)
        return;
    front.current_menu = n;
    // The control type or a binding may have changed since it was last shown.
    if (n == MENU_HOW_TO_PLAY)
        how_to_play_update_text();
    if (menu[n]) {
        menu[n]->selected = -1;
        ovx_select_next_gui_element(menu[n]);
    }
}

void menu_fix_internet_text()
{
    std::snprintf(menu_text[MENU_TEXT_UPLOAD], MENU_TEXT_SIZE, "%s", settings.upload_scores ? "Yes" : "No");
}

void menu_fix_leaderboard_text()
{
    if (const char *title = leaderboard_title())
        std::snprintf(menu_text[MENU_TEXT_LEADERBOARD], MENU_TEXT_SIZE, "%s", title);
    else if (session.game_mode >= 0 && session.game_mode < GAME_MODES)
        std::snprintf(menu_text[MENU_TEXT_LEADERBOARD], MENU_TEXT_SIZE, "%s",
                      leaderboard_name[session.game_mode]);
}

int menu_proc_game(void *, int, OVX_GUI *)
{
    select_menu(MENU_MAIN);
    return true;
}

int menu_proc_play(void *, int, OVX_GUI *)
{
    select_menu(MENU_PLAY);
    return true;
}

int menu_proc_play_story(void *, int, OVX_GUI *)
{
    select_menu(MENU_STORY);
    return true;
}

int menu_proc_settings(void *, int, OVX_GUI *)
{
    select_menu(MENU_SETTINGS);
    return true;
}

int menu_proc_privacy(void *, int, OVX_GUI *)
{
    select_menu(MENU_PRIVACY);
    return true;
}

int menu_proc_controls(void *, int, OVX_GUI *)
{
    select_menu(MENU_CONTROLS);
    return true;
}

int menu_proc_internet(void *, int, OVX_GUI *)
{
    select_menu(MENU_INTERNET);
    return true;
}

int menu_proc_display(void *, int, OVX_GUI *)
{
    select_menu(MENU_DISPLAY);
    return true;
}

int menu_proc_how_to_play(void *, int, OVX_GUI *)
{
    select_menu(MENU_HOW_TO_PLAY);
    return true;
}

int menu_proc_sound(void *, int, OVX_GUI *)
{
    menu_fix_sound_text();
    select_menu(MENU_SOUND);
    return true;
}

void menu_fix_sound_text()
{
    std::snprintf(menu_text[MENU_TEXT_MUSIC_VOLUME], MENU_TEXT_SIZE, "%d%%",
                  static_cast<int>(settings.music_volume));
    std::snprintf(menu_text[MENU_TEXT_EFFECTS_VOLUME], MENU_TEXT_SIZE, "%d%%",
                  static_cast<int>(settings.effects_volume));
}

int menu_proc_music_volume_down(void *, int, OVX_GUI *)
{
    return change_volume(&settings.music_volume, -VOLUME_STEP);
}

int menu_proc_music_volume_up(void *, int, OVX_GUI *)
{
    return change_volume(&settings.music_volume, VOLUME_STEP);
}

int menu_proc_effects_volume_down(void *, int, OVX_GUI *)
{
    return change_volume(&settings.effects_volume, -VOLUME_STEP);
}

int menu_proc_effects_volume_up(void *, int, OVX_GUI *)
{
    return change_volume(&settings.effects_volume, VOLUME_STEP);
}

int menu_proc_story(void *, int, OVX_GUI *)
{
    destroy_cinema(cinema);
    cinema = load_cinema("data/cinema/intro.cin");
    // Without the story there is nothing to show: the main menu stays.
    if (!cinema)
        return true;
    cinema->position = 0;
    cinema->tick = 0;
    front.click = true;
    request_screen(SCREEN_REQUEST_VIEW_STORY);
    return true;
}

int menu_proc_leaderboards(void *, int, OVX_GUI *)
{
    leaderboard_open();
    return true;
}

int menu_proc_quit(void *, int, OVX_GUI *)
{
    session.state_ticks = 0;
    request_screen(SCREEN_REQUEST_EXIT);
    return true;
}

int menu_proc_play_easy(void *, int, OVX_GUI *)
{
    menu_start_game(enemy_spawn_logic_easy, GAME_MODE_STORY_EASY);
    return true;
}

int menu_proc_play_normal(void *, int, OVX_GUI *)
{
    menu_start_game(enemy_spawn_logic_normal, GAME_MODE_STORY);
    return true;
}

int menu_proc_play_eternal(void *, int, OVX_GUI *)
{
    menu_start_game(enemy_spawn_logic_normal, GAME_MODE_ETERNAL);
    return true;
}

int menu_proc_play_daily(void *, int, OVX_GUI *)
{
    daily_request();
    return true;
}

void menu_start_game(void (*spawn_logic)(), int32_t mode)
{
    session.enemy_spawn_logic = spawn_logic;
    front.title_game_mode = mode;
    request_screen(SCREEN_REQUEST_START_GAME);
}

int menu_proc_upload_toggle(void *, int, OVX_GUI *)
{
    settings.upload_scores = !settings.upload_scores;
    menu_fix_internet_text();
    return true;
}

int menu_proc_network_id(void *, int, OVX_GUI *)
{
    select_menu(MENU_NETWORK_ID);
    front.network_id_entry = true;
    front.network_id_pos = static_cast<int32_t>(std::strlen(settings.network_id));
    ovx_clear_keys();
    return true;
}

int menu_proc_leaderboard_mode_left(void *, int, OVX_GUI *)
{
    leaderboard_step(-1);
    return true;
}

int menu_proc_leaderboard_mode_right(void *, int, OVX_GUI *)
{
    leaderboard_step(1);
    return true;
}

int menu_proc_leaderboard_done(void *, int, OVX_GUI *)
{
    request_screen(SCREEN_REQUEST_TITLE);
    select_menu(MENU_MAIN);
    return true;
}

int menu_proc_pause_resume(void *, int, OVX_GUI *)
{
    front.pause_choice = PAUSE_CHOICE_RESUME;
    return true;
}

int menu_proc_pause_quit(void *, int, OVX_GUI *)
{
    front.pause_choice = PAUSE_CHOICE_QUIT;
    return true;
}

int menu_proc_first_yes(void *, int, OVX_GUI *)
{
    settings.upload_scores = true;
    write_upload_setting();
    menu_fix_internet_text();
    select_menu(MENU_INTERNET);
    return true;
}

int menu_proc_first_no(void *, int, OVX_GUI *)
{
    settings.upload_scores = false;
    write_upload_setting();
    menu_fix_internet_text();
    select_menu(MENU_MAIN);
    return true;
}

int menu_proc_back(void *, int, OVX_GUI *)
{
    switch (front.current_menu) {
    case MENU_MAIN:
        select_menu(MENU_TITLE);
        break;
    case MENU_STORY:
    case MENU_HOW_TO_PLAY:
        select_menu(MENU_PLAY);
        break;
    case MENU_NORMAL_CONTROLS:
    case MENU_MOUSE_CONTROLS:
    case MENU_ANALOG_CONTROLS:
        controls_store_bindings();
        controls_fix_type_text();
        select_menu(MENU_CONTROLS);
        break;
    case MENU_CONTROLS:
    case MENU_INTERNET:
    case MENU_DISPLAY:
    case MENU_SOUND:
        select_menu(MENU_SETTINGS);
        menu_fix_internet_text();
        break;
    case MENU_NETWORK_ID:
        select_menu(MENU_INTERNET);
        settings_set(SETTING_NETWORK_ID, settings.network_id);
        write_upload_setting();
        front.network_id_entry = false;
        menu_fix_internet_text();
        break;
    case MENU_TITLE:
        ovx_exit();
        break;
    default:
        select_menu(MENU_MAIN);
        break;
    }
    return true;
}

void menu_process(OVX_GUI *gui)
{
    int index = menu_index(gui);
    menu_input_logic(gui);
    gui = still_there(gui, index);
    if (!front.mouse_disabled) {
        ovx_process_gui(gui, nullptr);
        gui = still_there(gui, index);
    }
    if (!gui)
        return;
    for (int i = 0; i < gui->elements; i++) {
        OVX_GUI_ELEMENT &e = gui->element[i];
        if (!(e.flags & OVX_GUI_FLAG_STATIC))
            e.color = menu_item_colour(i == gui->selected);
    }
}

bool menu_joystick_button_pressed()
{
    for (const ALLEGRO_JOYSTICK_STATE &js : ovx_joystick_state)
        for (int button : js.button)
            if (button)
                return true;
    return ovx_key[ALLEGRO_KEY_ENTER];
}

bool menu_touched()
{
    for (const OVX_TOUCH &touch : ovx_touch)
        if (touch.active)
            return true;
    return false;
}
