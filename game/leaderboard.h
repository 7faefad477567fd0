// The game's leaderboard view: the download of the shown mode's board, the player's own entry, and
// the view's logic and drawing.
#pragma once

#include <cstdint>

#include "ivranet/leaderboard.h"

// How the game identifies itself to the leaderboard service.
#define LEADERBOARD_GAME "vexmoor"
#define LEADERBOARD_VERSION "1.1"
#define LEADERBOARD_OPTION "0"
constexpr int LEADERBOARD_LIMIT = 10;

extern IVRANET_LEADERBOARD *leaderboard; // null when the last download failed
extern int32_t leaderboard_mode;         // mode of the game just played
extern int32_t leaderboard_place;        // index of the player's own entry, -1 for none

// Replaces leaderboard by the board of game_mode; blocks with the logic timer stopped.
void download_leaderboard();
// Sets leaderboard_place from score and network_id.
void leaderboard_find_player_entry();
void leaderboard_logic();
void leaderboard_render();
