// The game loop: pausing, the game's sub-states, the level clock and its difficulty steps, the boss's
// arrival and the scripted finale.
#pragma once

#include "game/play/game.h"

// Keeps the sub-state to resume and pauses.
void pause_game();
// One game tick; what it returns is for the state machine to act on.
GAME_EVENT level_game_logic();
// The level clock's consequences, run in normal play right after state_ticks advanced.
void level_clock_logic();
