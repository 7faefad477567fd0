// The top-level state machine: the table of screens behind the framework's logic and render
// procedures, the front end's screen state, every change of screen, the game's event handler, and
// the mouse cursor.
#pragma once

#include <allegro5/allegro.h>

#include <cstdint>

#include "game/front/cinema.h"
#include "game/front/leaderboard.h"
#include "game/front/menus.h"
#include "game/modes.h"

constexpr int32_t STATE_INTRO_CINEMA = 0;
constexpr int32_t STATE_GAME = 1;
constexpr int32_t STATE_LOGO = 2;
constexpr int32_t STATE_ENDING_CINEMA = 3;
constexpr int32_t STATE_TITLE_IN = 4;
constexpr int32_t STATE_TITLE_OUT = 5;
constexpr int32_t STATE_LEADERBOARD = 6;
constexpr int32_t STATE_TITLE_GAME = 7;
constexpr int32_t STATE_TITLE = 8;
constexpr int32_t STATE_DEMO = 9;   // the bot's demo
constexpr int32_t STATE_WATCH = 10; // a replay being watched
constexpr int32_t STATES = 11;      // numbers from here on and below 0 are no screen's

// What the pause menu chose during a paused tick.
enum PAUSE_CHOICE : int32_t {
    PAUSE_CHOICE_NONE = 0,
    PAUSE_CHOICE_RESUME = 1,
    PAUSE_CHOICE_QUIT = 2,
};

// The front end's screen state, each field with its value before start-up: reset by assigning
// FRONT{}.
struct FRONT {
    int32_t state = STATE_TITLE_IN;
    bool mouse_disabled = false; // keys or a joystick drive the menus: no cursor until the mouse moves
    bool click = false;          // a press already taken by the cinema player
    PAUSE_CHOICE pause_choice = PAUSE_CHOICE_NONE;
    bool pause_wanted = false; // set by events between ticks: the game pauses at its next tick
    // The title's menus.
    int32_t current_menu = MENU_TITLE; // the menu shown and fed input
    bool network_id_entry = false;     // the Network ID is being typed
    int32_t network_id_pos = 0;
    int32_t title_game_mode = GAME_MODE_STORY; // passed to game_init by the hand-over to the game
    float logo_pos_x = 0.0f, logo_pos_y = 0.0f;
    int32_t title_flicker = 0; // drives the background effect
    // The leaderboard view.
    int32_t leaderboard_mode = 0;   // mode of the game just played
    int32_t leaderboard_place = -1; // index of the player's own entry, -1 for none
    LEADERBOARD_STATUS leaderboard_status = LEADERBOARD_SHOWN;
    // Calibration of an analog axis.
    int32_t analog_type = 0;  // axis being calibrated; its binding is 2 * analog_type
    int32_t analog_state = 0; // 0 low end, 1 high end, 2 rest position
    float analog_max = 0.0f;  // extreme value seen so far in steps 0 and 1
};

extern FRONT front;
extern CINEMA *cinema;        // the introduction while it plays
extern CINEMA *ending_cinema; // the ending while it plays

// The front end's screen state back to its values before start-up; the cinemas are not touched.
void state_reset();
// The framework's logic and render procedures.
void logic(void *data);
void render(void *data);
// The game being played, if any, pauses at its next tick when `wanted`: the window lost the focus,
// or a gamepad went.
void request_pause(bool wanted);
// Sees every event before the framework's own handler.
void event_handler(ALLEGRO_EVENT *event, void *data);
void state_render_mouse();
// What a front-end screen asks for. Which screen answers each request is the state machine's
// choice, made in its table of next screens.
enum SCREEN_REQUEST {
    SCREEN_REQUEST_START_GAME,  // a mode was chosen: the title makes way for the game
    SCREEN_REQUEST_VIEW_STORY,  // the introduction cinema
    SCREEN_REQUEST_EXIT,        // the title fades out and the program ends
    SCREEN_REQUEST_TITLE,       // the title's menus
    SCREEN_REQUEST_LEADERBOARD, // the leaderboard view
    SCREEN_REQUEST_DEMO,        // the bot's demo has started
    SCREEN_REQUEST_WATCH,       // a replay's game has started
};
// Leaves the current screen and enters the one that answers `request`.
void request_screen(SCREEN_REQUEST request);
// Title music, title art, menus, the first-run question, STATE_TITLE_IN: what start-up and the end
// of the maker logo both run.
void enter_title();
// Starts a game of `mode` in STATE_GAME; when it cannot start, the main menu is shown and false
// returned.
bool play_game(int32_t mode);
// Readies a game of `mode` from `seed` in control layout `layout` as the title's hand-over does
// (its art goes, the controls start released), for the games a bot or a replay drives; game_init
// or play_game follows.
void prepare_seeded_game(int32_t mode, uint64_t seed, int32_t layout);
// Ends the running game as its last life would: high score saved, a positive score uploaded when
// allowed, and the leaderboard or the main menu shown.
void end_game();
