// The top-level state machine: the screen dispatch of the framework's logic and render procedures,
// the game's event handler, and the mouse cursor.
#pragma once

#include <allegro5/allegro.h>

#include <cstdint>

#include "game/cinema.h"

constexpr int32_t STATE_INTRO_CINEMA = 0;
constexpr int32_t STATE_GAME = 2;
constexpr int32_t STATE_LOGO = 3;
constexpr int32_t STATE_ENDING_CINEMA = 4;
constexpr int32_t STATE_TITLE_IN = 5;
constexpr int32_t STATE_TITLE_OUT = 6;
constexpr int32_t STATE_LEADERBOARD = 7;
constexpr int32_t STATE_TITLE_GAME = 8;
constexpr int32_t STATE_TITLE = 9;

extern int32_t state;
extern int32_t state_ticks;   // ticks of the current state; the game's level clock
extern bool mouse_disabled;   // keys or a joystick drive the menus: no cursor until the mouse moves
extern bool click;            // a press already taken by the cinema player
extern CINEMA *cinema;        // the introduction while it plays
extern CINEMA *ending_cinema; // the ending while it plays

// The framework's logic and render procedures.
void logic(void *data);
void render(void *data);
// Sees every event before the framework's own handler.
void event_handler(ALLEGRO_EVENT *event, void *data);
void render_mouse();
// Title music, title art, menus, the first-run question, STATE_TITLE_IN: what start-up and the end
// of the maker logo both run.
void enter_title();
