// The bot: a pilot that plays from what the world shows (positions and velocities, never the
// generator) through the mouse layout's controls, as a player's hands would.
#pragma once

#include "game/play/player.h"

// The controls of this tick, for player_input_source; the game must use the mouse layout.
void bot_input(PLAYER_INPUT *input);
// What of the bot's controls is not what any player's would be as well.
struct BOT_CHOICE {
    bool dodges;              // threats decided the move: with nothing near it would have moved otherwise
    float target_x, target_y; // when it fires: its target's middle now, which its shot leads
};
// The same controls, and with `choice` what they owe to the bot.
void bot_choose(PLAYER_INPUT *input, BOT_CHOICE *choice);
