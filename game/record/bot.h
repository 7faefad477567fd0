// The bot: a pilot that plays from what the world shows (positions and velocities, never the
// generator) through the mouse layout's controls, as a player's hands would.
#pragma once

#include "game/play/player.h"

// The controls of this tick, for player_input_source; the game must use the mouse layout.
void bot_input(PLAYER_INPUT *input);
