// Whole games without a display or sound, as fast as the logic runs: the bot's games, and replays
// played again to check what they claim.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "game/record/agreement.h"
#include "game/record/replay.h"

struct HEADLESS_RESULT {
    int32_t score;
    int32_t level; // as the status line shows it
    int32_t ticks; // logic ticks played
    bool won;      // a Story game reached its ending
};

// The framework without a display, from the data directory, nothing uploaded or kept; false with
// the reason when that failed. Once per process. The framework's own messages on standard output
// are silenced from then on, so that results go to headless_output() alone.
bool headless_start(std::string *reason);
// Where results are printed: standard output as it was before headless_start.
FILE *headless_output();
// One game of `mode` from `seed` in control layout `layout` with the controls of
// player_input_source, until it ends or `max_ticks` ticks were played (a game still running then
// ends as if quit). `each_tick`, when given, runs after every tick.
HEADLESS_RESULT headless_play(int32_t mode, uint64_t seed, int32_t layout, int32_t max_ticks,
                              void (*each_tick)() = nullptr);
// A game of the bot; its replay is then the one replay_recorded gives.
HEADLESS_RESULT headless_play_bot(int32_t mode, uint64_t seed);
// Plays `replay` again: exactly its claimed ticks, unless the game ends sooner; with `agreement`,
// counting how far its controls were the bot's.
HEADLESS_RESULT headless_play_replay(const REPLAY &replay, BOT_AGREEMENT *agreement = nullptr);
// Whether a result is the one the replay claims.
bool headless_reproduces(const REPLAY &replay, const HEADLESS_RESULT &result);
// "score S level L ticks T"
std::string headless_result_line(const HEADLESS_RESULT &result);

// `vexmoor --bot --headless --mode MODE --seed N [--record FILE]`: one bot game, its replay
// written to FILE, its result line printed. Returns the exit status: 0, or 2 for bad arguments
// (one line on standard error), 1 when the game could not be played or the replay not written.
int headless_bot_command(const char *mode, const char *seed, const char *record);
// The game --mode and --seed name; false, with one line on standard error, for a bad value.
bool headless_game_arguments(const char *mode, const char *seed, int32_t *m, uint64_t *n);
