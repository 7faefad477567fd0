// How to play: how to move and fire under the control type in force, with the inputs named from its
// bindings; shown over the first game a player starts, for a few seconds, and from the play menu.
#pragma once

#include <cstdint>

constexpr int HOW_TO_PLAY_LINES = 4;
constexpr int HOW_TO_PLAY_TEXT_SIZE = 96;
// How long the first game shows it: five seconds of play.
constexpr int32_t HOW_TO_PLAY_TICKS = 300;

extern char how_to_play_text[HOW_TO_PLAY_LINES][HOW_TO_PLAY_TEXT_SIZE]; // the menu's labels point here
extern bool how_to_play_waiting;  // the arena waits, the lines at full, for the player's first move or shot
extern int32_t how_to_play_ticks; // left of the first game's showing

// Rewrites the lines for controller_type and the controller's bindings.
void how_to_play_update_text();
// At the start of a game: shows the lines unless the settings say a game was played before, and
// records that one has; a game the player plays (not the bot) then waits for the player.
void how_to_play_game_started();
// Per tick of a game; the showing counts down only while the game is not paused and no longer
// waiting.
void how_to_play_logic(bool paused);
// While the game waits: whether this tick is still waited through. The player's first move or
// shot ends the wait, and that tick is played.
bool how_to_play_wait();
void how_to_play_render();
void how_to_play_reset();
