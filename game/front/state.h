// The top-level state machine: the table of screens behind the framework's logic and render
// procedures, every change of screen, the game's event handler, and the mouse cursor.
#pragma once

#include <allegro5/allegro.h>

#include <cstdint>

#include "game/front/cinema.h"

constexpr int32_t STATE_INTRO_CINEMA = 0;
constexpr int32_t STATE_GAME = 2;
constexpr int32_t STATE_LOGO = 3;
constexpr int32_t STATE_ENDING_CINEMA = 4;
constexpr int32_t STATE_TITLE_IN = 5;
constexpr int32_t STATE_TITLE_OUT = 6;
constexpr int32_t STATE_LEADERBOARD = 7;
constexpr int32_t STATE_TITLE_GAME = 8;
constexpr int32_t STATE_TITLE = 9;
constexpr int32_t STATE_DEMO = 10; // a watched game: the demo or a replay

// What the pause menu chose during a paused tick.
enum PAUSE_CHOICE : int32_t {
    PAUSE_CHOICE_NONE = 0,
    PAUSE_CHOICE_RESUME = 1,
    PAUSE_CHOICE_QUIT = 2,
};

extern int32_t state;
extern bool mouse_disabled;   // keys or a joystick drive the menus: no cursor until the mouse moves
extern bool click;            // a press already taken by the cinema player
extern CINEMA *cinema;        // the introduction while it plays
extern CINEMA *ending_cinema; // the ending while it plays
extern PAUSE_CHOICE pause_choice;

// The state machine's globals back to their values before start-up; the cinemas are not touched.
void state_reset();
// The framework's logic and render procedures.
void logic(void *data);
void render(void *data);
// The game being played, if any, pauses at its next tick when `wanted`: the window lost the focus,
// or a gamepad went.
void request_pause(bool wanted);
// Sees every event before the framework's own handler.
void event_handler(ALLEGRO_EVENT *event, void *data);
void render_mouse();
// What a front-end screen asks for. Which screen answers each request is the state machine's
// choice, made in its table of next screens.
enum SCREEN_REQUEST {
    SCREEN_REQUEST_START_GAME,  // a mode was chosen: the title makes way for the game
    SCREEN_REQUEST_VIEW_STORY,  // the introduction cinema
    SCREEN_REQUEST_EXIT,        // the title fades out and the program ends
    SCREEN_REQUEST_TITLE,       // the title's menus
    SCREEN_REQUEST_LEADERBOARD, // the leaderboard view
    SCREEN_REQUEST_WATCH,       // a watched game (the demo or a replay) has started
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
