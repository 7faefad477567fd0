// How far a game's controls are the bot's: on each tick where the bot's choice is its own (a move
// the threats near decided, a shot at something while the weapon can fire), what the bot would
// have done there is set beside what the controls did, as a move (one of nine) and a shot (whether,
// and roughly where). A game played by the bot agrees almost everywhere.
#pragma once

#include <cstdint>

#include "game/play/player.h"

struct BOT_AGREEMENT {
    int32_t ticks;  // ticks compared
    int32_t agreed; // of which the controls did what the bot would have done
};

// Share of agreeing ticks, from 0 to 1; 0 when nothing was compared.
double agreement_share(const BOT_AGREEMENT &agreement);
// At or above this share a game counts as the bot's; the benchmark of bot agreement shows where
// the bot, a bot with noise, idle hands, perturbed bot play and plain human styles fall.
constexpr double AGREEMENT_BOT_THRESHOLD = 0.80;
// Fewer ticks compared than this judge nothing: a short game's few shots and dodges may all be the
// bot's by chance (a bot game too short to tell is too short to matter on a board).
constexpr int32_t AGREEMENT_FEWEST_TICKS = 60;
// Whether a game counts as the bot's (inline: the service reads it without the game's code).
constexpr bool agreement_is_bot(const BOT_AGREEMENT &agreement)
{
    return agreement.ticks >= AGREEMENT_FEWEST_TICKS &&
           agreement.agreed >= AGREEMENT_BOT_THRESHOLD * agreement.ticks;
}

// From now on each read of the controls, fed by the source in place now (a replay), is compared
// with the bot and counted in `agreement` (which must outlive the counting); null stops counting.
void agreement_count(BOT_AGREEMENT *agreement);
