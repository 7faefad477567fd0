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

// Item procedures (OVX_GUI_PROC); each returns true.
int menu_proc_game(void *data, int element, OVX_GUI *gui);
int menu_proc_play(void *data, int element, OVX_GUI *gui);
int menu_proc_play_story(void *data, int element, OVX_GUI *gui);
int menu_proc_settings(void *data, int element, OVX_GUI *gui);
int menu_proc_privacy(void *data, int element, OVX_GUI *gui);
int menu_proc_controls(void *data, int element, OVX_GUI *gui);
int menu_proc_internet(void *data, int element, OVX_GUI *gui);
int menu_proc_display(void *data, int element, OVX_GUI *gui);
int menu_proc_sound(void *data, int element, OVX_GUI *gui);
int menu_proc_how_to_play(void *data, int element, OVX_GUI *gui);
int menu_proc_music_volume_down(void *data, int element, OVX_GUI *gui);
int menu_proc_music_volume_up(void *data, int element, OVX_GUI *gui);
int menu_proc_effects_volume_down(void *data, int element, OVX_GUI *gui);
int menu_proc_effects_volume_up(void *data, int element, OVX_GUI *gui);
int menu_proc_story(void *data, int element, OVX_GUI *gui);
int menu_proc_leaderboards(void *data, int element, OVX_GUI *gui);
int menu_proc_quit(void *data, int element, OVX_GUI *gui);
int menu_proc_play_easy(void *data, int element, OVX_GUI *gui);
int menu_proc_play_normal(void *data, int element, OVX_GUI *gui);
int menu_proc_play_eternal(void *data, int element, OVX_GUI *gui);
int menu_proc_play_daily(void *data, int element, OVX_GUI *gui);
int menu_proc_upload_toggle(void *data, int element, OVX_GUI *gui);
int menu_proc_network_id(void *data, int element, OVX_GUI *gui);
int menu_proc_leaderboard_mode_left(void *data, int element, OVX_GUI *gui);
int menu_proc_leaderboard_mode_right(void *data, int element, OVX_GUI *gui);
int menu_proc_leaderboard_done(void *data, int element, OVX_GUI *gui);
int menu_proc_pause_resume(void *data, int element, OVX_GUI *gui);
int menu_proc_pause_quit(void *data, int element, OVX_GUI *gui);
int menu_proc_first_yes(void *data, int element, OVX_GUI *gui);
int menu_proc_first_no(void *data, int element, OVX_GUI *gui);
// "Back", "Done", and Escape or Back on the title menus; acts on current_menu.
int menu_proc_back(void *data, int element, OVX_GUI *gui);
