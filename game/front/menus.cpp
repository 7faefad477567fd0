// The menu tree: every menu of the front end, built at once from constant tables, the actions of
// their items, and the controller and mouse input of a shown menu.
#include "game/front/menus.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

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
#include "game/net/netjob.h"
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
const char *const yes_no[] = {"Yes", "No"};

// The second line of the first-run question names the service.
char first_run_text[MENU_TEXT_SIZE];

// What each element of each menu acts on, filled as the elements are added.
MENU_ITEM_DATA item_data[MAX_MENUS][OVX_GUI_MAX_ELEMENTS];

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

// Heard at once: the volume goes to the player and the effects, and into the settings.
void change_volume(int32_t *volume, int32_t step)
{
    *volume = std::clamp(*volume + step * VOLUME_STEP, 0, VOLUME_MAX);
    settings_apply_sound();
    menu_fix_sound_text();
}

void step_music_volume(int32_t step)
{
    change_volume(&settings.music_volume, step);
}

void step_effects_volume(int32_t step)
{
    change_volume(&settings.effects_volume, step);
}

// The choice changes at once; the settings get it when the Network ID screen is left.
void toggle_upload(int32_t)
{
    settings.upload_scores = !settings.upload_scores;
    if (!settings.upload_scores)
        netjob_forget_games();
    menu_fix_internet_text();
}

void write_upload_setting()
{
    settings_set(SETTING_UPLOAD, settings.upload_scores ? "true" : "false");
}

// A setting shown between "<" and ">". The arrows are placed by the reference text or by the widest
// value when this face draws that wider, so that they never cover the value.
struct MENU_VALUE {
    int text; // the slot of menu_text that shows it
    const char *reference;
    const char *const *values;
    int count;
    void (*step)(int32_t step); // -1 or 1; a yes/no value turns over either way
};

enum VALUE : int32_t {
    VALUE_CONTROLLER_TYPE,
    VALUE_UPLOAD,
    VALUE_LEADERBOARD_MODE,
    VALUE_DISPLAY_TYPE,
    VALUE_ASPECT,
    VALUE_PAUSE_INACTIVE,
    VALUE_MUSIC_VOLUME,
    VALUE_EFFECTS_VOLUME,
    VALUES
};

const MENU_VALUE menu_value[] = {
    {MENU_TEXT_CONTROLLER_TYPE, "Normal Controller", controller_type_name, CONTROLLER_TYPES,
     controls_step_type},
    {MENU_TEXT_UPLOAD, "Yes", yes_no, 2, toggle_upload},
    {MENU_TEXT_LEADERBOARD, "Story Mode (Easy)", leaderboard_name, GAME_MODES, leaderboard_step},
    {MENU_TEXT_DISPLAY_TYPE, "Medium Window", display_type_name, DISPLAY_TYPES, display_step_type},
    {MENU_TEXT_ASPECT, "Yes", yes_no, 2, display_toggle_aspect},
    {MENU_TEXT_PAUSE_INACTIVE, "Yes", yes_no, 2, display_toggle_pause_inactive},
    // Wider than "100%", so that the arrows stand clear of it.
    {MENU_TEXT_MUSIC_VOLUME, "1000%", nullptr, 0, step_music_volume},
    {MENU_TEXT_EFFECTS_VOLUME, "1000%", nullptr, 0, step_effects_volume},
};
static_assert(std::size(menu_value) == VALUES, "every value has its row");

// The procedures of the items, one per kind of action; the item's target is in its data.
int proc_open(void *data, int element, OVX_GUI *)
{
    if (const MENU_ITEM_DATA *item = menu_item(data, element))
        select_menu(item->target);
    return true;
}

int proc_back(void *, int, OVX_GUI *)
{
    menu_back();
    return true;
}

int proc_play(void *data, int element, OVX_GUI *)
{
    if (const MENU_ITEM_DATA *item = menu_item(data, element))
        menu_start_game(item->target == GAME_MODE_STORY_EASY ? enemy_spawn_logic_easy
                                                             : enemy_spawn_logic_normal,
                        item->target);
    return true;
}

int proc_daily(void *, int, OVX_GUI *)
{
    daily_request();
    return true;
}

int proc_step(void *data, int element, OVX_GUI *)
{
    const MENU_ITEM_DATA *item = menu_item(data, element);
    if (item && item->target >= 0 && item->target < VALUES)
        menu_value[item->target].step(item->step);
    return true;
}

// The first-run question's answer: whether to upload.
int proc_first_run(void *data, int element, OVX_GUI *)
{
    const MENU_ITEM_DATA *item = menu_item(data, element);
    if (!item)
        return true;
    settings.upload_scores = item->target;
    write_upload_setting();
    menu_fix_internet_text();
    select_menu(settings.upload_scores ? MENU_INTERNET : MENU_MAIN);
    return true;
}

int proc_pause(void *data, int element, OVX_GUI *)
{
    if (const MENU_ITEM_DATA *item = menu_item(data, element))
        front.pause_choice = static_cast<PAUSE_CHOICE>(item->target);
    return true;
}

int proc_story(void *, int, OVX_GUI *)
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

int proc_leaderboards(void *, int, OVX_GUI *)
{
    leaderboard_open();
    return true;
}

int proc_leaderboard_done(void *, int, OVX_GUI *)
{
    request_screen(SCREEN_REQUEST_TITLE);
    select_menu(MENU_MAIN);
    return true;
}

int proc_quit(void *, int, OVX_GUI *)
{
    session.state_ticks = 0;
    request_screen(SCREEN_REQUEST_EXIT);
    return true;
}

int proc_network_id(void *, int, OVX_GUI *)
{
    select_menu(MENU_NETWORK_ID);
    front.network_id_entry = true;
    front.network_id_pos = static_cast<int32_t>(std::strlen(settings.network_id));
    ovx_clear_keys();
    return true;
}

// One line of a menu, laid out one line height below the one before it.
enum LINE_KIND {
    LINE_ITEM,
    LINE_LABEL,
    LINE_VALUE,
    LINE_BINDING, // an action's name, and under it the item showing its input in menu_text
    LINE_GAP,
    LINE_COLUMN,
};
constexpr int MENU_FONT = -1; // the font of the line's menu

struct MENU_LINE {
    LINE_KIND kind;
    const char *text;
    OVX_GUI_PROC proc;
    // An item's target; a value's VALUE; a binding's binding or axis; a gap's height in half lines;
    // a column's x.
    int32_t target;
    int font;
};

constexpr MENU_LINE item(const char *text, OVX_GUI_PROC proc, int32_t target = 0)
{
    return {LINE_ITEM, text, proc, target, MENU_FONT};
}

constexpr MENU_LINE label(const char *text)
{
    return {LINE_LABEL, text, nullptr, 0, MENU_FONT};
}

constexpr MENU_LINE value(VALUE v)
{
    return {LINE_VALUE, nullptr, nullptr, v, FONT_LARGE};
}

constexpr MENU_LINE gap(int fnt, int32_t half_lines)
{
    return {LINE_GAP, nullptr, nullptr, half_lines, fnt};
}

// The lines after it start again at the menu's top, at x.
constexpr MENU_LINE column(int32_t x)
{
    return {LINE_COLUMN, nullptr, nullptr, x, MENU_FONT};
}

constexpr MENU_LINE large(MENU_LINE line)
{
    line.font = FONT_LARGE;
    return line;
}

constexpr MENU_LINE binding(const char *action, int32_t b)
{
    return {LINE_BINDING, action, controls_proc_bind, b, MENU_FONT};
}

constexpr MENU_LINE axis(const char *action, int32_t a)
{
    return {LINE_BINDING, action, controls_proc_bind_axis, a, MENU_FONT};
}

constexpr MENU_LINE main_menu[] = {
    item("Play Game", proc_open, MENU_PLAY),  item("View Story", proc_story),
    item("Leaderboards", proc_leaderboards),  item("Settings", proc_open, MENU_SETTINGS),
    item("Privacy", proc_open, MENU_PRIVACY), item("Exit to OS", proc_quit),
};
constexpr MENU_LINE play_menu[] = {
    item("Story", proc_open, MENU_STORY),
    item("Eternal", proc_play, GAME_MODE_ETERNAL),
    item(menu_text[MENU_TEXT_DAILY], proc_daily),
    item("How to Play", proc_open, MENU_HOW_TO_PLAY),
    item("Back", proc_back),
};
constexpr MENU_LINE story_menu[] = {
    item("Easy", proc_play, GAME_MODE_STORY_EASY),
    item("Normal", proc_play, GAME_MODE_STORY),
    item("Back", proc_back),
};
constexpr MENU_LINE how_to_play_menu[] = {
    label(how_to_play_text[0]), label(how_to_play_text[1]),     label(how_to_play_text[2]),
    label(how_to_play_text[3]), large(item("Done", proc_back)),
};
constexpr MENU_LINE settings_menu[] = {
    item("Controls", proc_open, MENU_CONTROLS),
    item("Internet Options", proc_open, MENU_INTERNET),
    item("Display Options", proc_open, MENU_DISPLAY),
    item("Sound Options", proc_open, MENU_SOUND),
    item("Back", proc_back),
};
constexpr MENU_LINE controls_menu[] = {
    label("Control Type"),
    value(VALUE_CONTROLLER_TYPE),
    item("Autodetect", controls_proc_autodetect),
    item("Configure", controls_proc_configure),
    item("Done", proc_back),
};
// Two columns of actions with their bound inputs, and "Done" under them.
constexpr MENU_LINE normal_controls_menu[] = {
    column(160),
    binding("Move Up", 0),
    binding("Move Down", 1),
    binding("Move Left", 2),
    binding("Move Right", 3),
    column(480),
    binding("Fire Up", 4),
    binding("Fire Down", 5),
    binding("Fire Left", 6),
    binding("Fire Right", 7),
    column(CENTRE_X),
    gap(FONT_MEDIUM, 16),
    item("Done", proc_back),
};
constexpr MENU_LINE mouse_controls_menu[] = {
    binding("Move Up", 0),    binding("Move Down", 1), binding("Move Left", 2),
    binding("Move Right", 3), item("Done", proc_back),
};
constexpr MENU_LINE analog_controls_menu[] = {
    axis("Move Vertically", 0),   axis("Move Horizontally", 1), axis("Fire Vertically", 2),
    axis("Fire Horizontally", 3), item("Done", proc_back),
};
constexpr MENU_LINE calibration_menu[] = {
    label(menu_text[MENU_TEXT_CALIBRATION]),
    item("Done", controls_proc_calibration_done),
};
constexpr MENU_LINE internet_menu[] = {
    label("Upload Scores"),
    value(VALUE_UPLOAD),
    item("Network ID", proc_network_id),
    item("Done", proc_back),
};
constexpr MENU_LINE network_id_menu[] = {label("Network ID"), label(settings.network_id),
                                         item("Done", proc_back)};
// Three settings do not fit in the large size with their headings: the headings are medium.
constexpr MENU_LINE display_menu[] = {
    label("Display Type"),           value(VALUE_DISPLAY_TYPE),
    label("Force 4:3 Aspect Ratio"), value(VALUE_ASPECT),
    label("Pause When Inactive"),    value(VALUE_PAUSE_INACTIVE),
    large(item("Done", proc_back)),
};
constexpr MENU_LINE sound_menu[] = {
    label("Music Volume"),       value(VALUE_MUSIC_VOLUME), label("Effects Volume"),
    value(VALUE_EFFECTS_VOLUME), item("Done", proc_back),
};
// "Done" under the board's ten rows, which the view draws between it and the mode.
constexpr MENU_LINE leaderboard_menu[] = {
    value(VALUE_LEADERBOARD_MODE),
    gap(FONT_MEDIUM, 2 * LEADERBOARD_LIMIT + 1),
    item("Done", proc_leaderboard_done),
};
constexpr MENU_LINE pause_menu[] = {
    item("Resume Game", proc_pause, PAUSE_CHOICE_RESUME),
    item("Quit", proc_pause, PAUSE_CHOICE_QUIT),
};
// The question is two lines too wide for the large size; it is asked in the medium size.
constexpr MENU_LINE first_run_menu[] = {
    label("Would you like your scores"),
    label(first_run_text),
    gap(FONT_MEDIUM, 1),
    large(item("Yes", proc_first_run, true)),
    large(item("No", proc_first_run, false)),
};

struct MENU_DEFINITION {
    int32_t menu;
    int font;
    const MENU_LINE *lines;
    int count;
};

template <int N> constexpr MENU_DEFINITION define(int32_t m, int fnt, const MENU_LINE (&lines)[N])
{
    return {m, fnt, lines, N};
}

// Centred in the band; the title and privacy menus are placed by the view instead.
constexpr MENU_DEFINITION menu_definition[] = {
    define(MENU_MAIN, FONT_LARGE, main_menu),
    define(MENU_PLAY, FONT_LARGE, play_menu),
    define(MENU_STORY, FONT_LARGE, story_menu),
    define(MENU_HOW_TO_PLAY, FONT_MEDIUM, how_to_play_menu),
    define(MENU_SETTINGS, FONT_LARGE, settings_menu),
    define(MENU_CONTROLS, FONT_LARGE, controls_menu),
    define(MENU_NORMAL_CONTROLS, FONT_MEDIUM, normal_controls_menu),
    define(MENU_MOUSE_CONTROLS, FONT_MEDIUM, mouse_controls_menu),
    define(MENU_ANALOG_CONTROLS, FONT_MEDIUM, analog_controls_menu),
    define(MENU_CALIBRATION, FONT_MEDIUM, calibration_menu),
    define(MENU_INTERNET, FONT_LARGE, internet_menu),
    define(MENU_NETWORK_ID, FONT_LARGE, network_id_menu),
    define(MENU_DISPLAY, FONT_MEDIUM, display_menu),
    define(MENU_SOUND, FONT_LARGE, sound_menu),
    define(MENU_LEADERBOARD, FONT_LARGE, leaderboard_menu),
    define(MENU_PAUSE, FONT_LARGE, pause_menu),
    define(MENU_FIRST_RUN, FONT_MEDIUM, first_run_menu),
};

float text_width(ALLEGRO_FONT *f, const char *text)
{
    return f ? static_cast<float>(al_get_text_width(f, text)) : 0.0f;
}

// An item when it has a procedure, a label otherwise.
void add_element(int32_t m, const char *text, int fnt, float x, float y, OVX_GUI_PROC proc,
                 MENU_ITEM_DATA data = {})
{
    OVX_GUI *gui = menu[m];
    if (ovx_add_gui_text_element(gui, proc, text, &font[fnt], static_cast<int>(x), static_cast<int>(y),
                                 proc ? menu_item_colour(false) : ovx_color_white,
                                 proc ? ITEM_FLAGS : LABEL_FLAGS))
        item_data[m][gui->elements - 1] = data;
}

void add_value(int32_t m, int32_t v, float y)
{
    const MENU_VALUE &value = menu_value[v];
    ALLEGRO_FONT *f = font[FONT_LARGE];
    float widest = text_width(f, value.reference);
    for (int i = 0; i < value.count; i++)
        widest = std::fmax(widest, text_width(f, value.values[i]));
    const float half = std::floor(widest / 2.0f);
    add_element(m, menu_text[value.text], FONT_LARGE, CENTRE_X, y, nullptr);
    add_element(m, "<", FONT_LARGE, CENTRE_X - half - text_width(f, "<"), y, proc_step, {v, -1});
    add_element(m, ">", FONT_LARGE, CENTRE_X + half + text_width(f, ">"), y, proc_step, {v, 1});
}

void build_menu(const MENU_DEFINITION &definition)
{
    float x = CENTRE_X, y = 0.0f;
    for (int i = 0; i < definition.count; i++) {
        const MENU_LINE &line = definition.lines[i];
        const int fnt = line.font == MENU_FONT ? definition.font : line.font;
        const float lh = font_line_height(font[fnt]);
        switch (line.kind) {
        case LINE_ITEM:
            add_element(definition.menu, line.text, fnt, x, y, line.proc, {line.target, 0});
            break;
        case LINE_LABEL:
            add_element(definition.menu, line.text, fnt, x, y, nullptr);
            break;
        case LINE_VALUE:
            add_value(definition.menu, line.target, y);
            break;
        case LINE_BINDING:
            add_element(definition.menu, line.text, fnt, x, y, nullptr);
            y += lh;
            add_element(definition.menu, menu_text[MENU_TEXT_BINDING + line.target], fnt, x, y, line.proc,
                        {line.target, 0});
            break;
        case LINE_GAP:
            y += std::trunc(lh * static_cast<float>(line.target) / 2.0f);
            continue;
        case LINE_COLUMN:
            x = static_cast<float>(line.target);
            y = 0.0f;
            continue;
        }
        y += lh;
    }
}

void build_menus()
{
    std::snprintf(first_run_text, sizeof(first_run_text), "to be uploaded to %s?", leaderboard_service_name);
    for (const MENU_DEFINITION &definition : menu_definition) {
        build_menu(definition);
        ovx_center_gui(menu[definition.menu], MENU_TOP, MENU_BOTTOM);
    }

    // The privacy text fills the screen above its only item.
    const float lh0 = font_line_height(font[FONT_LARGE]);
    const float lh1 = font_line_height(font[FONT_MEDIUM]);
    const OVX_VIEW *view = ovx_default_view;
    const float top = view ? view->top : 0.0f;
    const float bottom = view ? view->bottom : static_cast<float>(ovx_virtual_display_height);
    add_element(MENU_PRIVACY, "Done", FONT_LARGE, CENTRE_X, std::trunc(bottom - lh0), proc_back);

    // From the top: gap, logo, gap, the "Game" line, gap, and the copyright line at the bottom.
    ALLEGRO_BITMAP *eyes = animation[ANIMATION_TITLE_EYES]
                               ? ovx_animation_get_bitmap(animation[ANIMATION_TITLE_EYES], 0)
                               : nullptr;
    const float w = eyes ? static_cast<float>(al_get_bitmap_width(eyes)) : 0.0f;
    const float h = eyes ? static_cast<float>(al_get_bitmap_height(eyes)) : 0.0f;
    const float gap = ((bottom - top) - lh1 - (h + lh0)) / 3.0f;
    front.logo_pos_x = CENTRE_X - std::floor(w / 2.0f);
    front.logo_pos_y = top + gap;
    add_element(MENU_TITLE, "Game", FONT_LARGE, CENTRE_X, std::trunc(front.logo_pos_y + h + gap), proc_open,
                {MENU_MAIN, 0});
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
    for (MENU_ITEM_DATA(&data)[OVX_GUI_MAX_ELEMENTS] : item_data)
        for (MENU_ITEM_DATA &d : data)
            d = MENU_ITEM_DATA{};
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
    if (n == MENU_SOUND)
        menu_fix_sound_text();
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

void menu_fix_sound_text()
{
    std::snprintf(menu_text[MENU_TEXT_MUSIC_VOLUME], MENU_TEXT_SIZE, "%d%%",
                  static_cast<int>(settings.music_volume));
    std::snprintf(menu_text[MENU_TEXT_EFFECTS_VOLUME], MENU_TEXT_SIZE, "%d%%",
                  static_cast<int>(settings.effects_volume));
}

void menu_back()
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
}

void menu_start_game(void (*spawn_logic)(), int32_t mode)
{
    session.enemy_spawn_logic = spawn_logic;
    front.title_game_mode = mode;
    request_screen(SCREEN_REQUEST_START_GAME);
}

void *menu_item_data(const OVX_GUI *gui)
{
    const int index = menu_index(gui);
    return index >= 0 ? item_data[index] : nullptr;
}

const MENU_ITEM_DATA *menu_item(void *data, int element)
{
    if (!data || element < 0 || element >= OVX_GUI_MAX_ELEMENTS)
        return nullptr;
    return &static_cast<const MENU_ITEM_DATA *>(data)[element];
}

void menu_process(OVX_GUI *gui)
{
    int index = menu_index(gui);
    menu_input_logic(gui);
    gui = still_there(gui, index);
    if (!front.mouse_disabled) {
        ovx_process_gui(gui, menu_item_data(gui));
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
