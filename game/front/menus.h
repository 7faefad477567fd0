// The menu tree: every menu of the front end, built at once, the actions of their items, and the
// menu input shared by every screen that shows a menu.
#pragma once

#include <cstdint>

#include "ovx/gui.h"

constexpr int MAX_MENUS = 32;
constexpr int MENU_TEXTS = 32;
constexpr int MENU_TEXT_SIZE = 64;

// Menu numbers; slots from MENU_COUNT on stay null.
constexpr int32_t MENU_MAIN = 0;
constexpr int32_t MENU_STORY = 1; // story difficulty
constexpr int32_t MENU_SETTINGS = 2;
constexpr int32_t MENU_NORMAL_CONTROLS = 3;
constexpr int32_t MENU_MOUSE_CONTROLS = 4;
constexpr int32_t MENU_ANALOG_CONTROLS = 5;
constexpr int32_t MENU_CONTROLS = 6;
constexpr int32_t MENU_INTERNET = 7;
constexpr int32_t MENU_LEADERBOARD = 8;
constexpr int32_t MENU_PLAY = 9;
constexpr int32_t MENU_PAUSE = 10; // opened and processed by the game loop
constexpr int32_t MENU_FIRST_RUN = 11;
constexpr int32_t MENU_DISPLAY = 12;
constexpr int32_t MENU_CALIBRATION = 13;
constexpr int32_t MENU_NETWORK_ID = 14;
constexpr int32_t MENU_TITLE = 15;
constexpr int32_t MENU_PRIVACY = 16;
constexpr int32_t MENU_SOUND = 17;
constexpr int32_t MENU_HOW_TO_PLAY = 18;
constexpr int MENU_COUNT = 19;

// Slots of menu_text.
constexpr int MENU_TEXT_CONTROLLER_TYPE = 0;
constexpr int MENU_TEXT_BINDING = 1; // 1 to 8: the bound input of binding 0 to 7, or of axis 0 to 3
constexpr int MENU_TEXT_UPLOAD = 9;
constexpr int MENU_TEXT_LEADERBOARD = 10;
constexpr int MENU_TEXT_DISPLAY_TYPE = 12;
constexpr int MENU_TEXT_ASPECT = 13;
constexpr int MENU_TEXT_PAUSE_INACTIVE = 14;
constexpr int MENU_TEXT_CALIBRATION = 15;
constexpr int MENU_TEXT_MUSIC_VOLUME = 16;
constexpr int MENU_TEXT_EFFECTS_VOLUME = 17;
constexpr int MENU_TEXT_DAILY = 18;

extern OVX_GUI *menu[MAX_MENUS];
// Texts that change at run time; elements point straight into them.
extern char menu_text[MENU_TEXTS][MENU_TEXT_SIZE];

// The menu globals back to their values before start-up; the menus themselves are not touched.
void menus_reset();
// Does not destroy earlier menus; callers destroy them first.
void menus_init();
void menus_exit();
// The colour of a menu item, selected or not.
ALLEGRO_COLOR menu_item_colour(bool selected);
// Opens menu n with its first selectable element selected.
void select_menu(int32_t n);
void menu_fix_internet_text();
void menu_fix_leaderboard_text();
void menu_fix_sound_text();
// Controller input, mouse input and recolouring for one menu: the title's, the pause menu and the
// leaderboard view.
void menu_process(OVX_GUI *gui);
// Any joystick button down, or Enter held.
bool menu_joystick_button_pressed();
bool menu_touched();

// Starts a game of `mode` through the title's hand-over, its enemies spawned by spawn_logic.
void menu_start_game(void (*spawn_logic)(), int32_t mode);

// What one element of a menu acts on: a menu's table of them, indexed by the element, is the data
// its GUI gives the procedures of its items.
struct MENU_ITEM_DATA {
    int32_t target = 0; // the menu opened, the mode started, the binding captured, the value stepped, ...
    int32_t step = 0;   // a value's arrow: -1 for "<", 1 for ">"
};
// The table to give the processing and activation of gui; null for a GUI that is no menu.
void *menu_item_data(const OVX_GUI *gui);
// What element `element` acts on, from the data its procedure was given; null without one.
const MENU_ITEM_DATA *menu_item(void *data, int element);
// "Back", "Done", and Escape or Back on the title menus: up the tree from current_menu.
void menu_back();
