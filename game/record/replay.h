// Replays: the controls a game's logic read, tick by tick, with the game's mode, seed and result;
// the file format and its limits, recording while a game is played, and feeding one back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/play/player.h"
#include "game/record/replay_format.h"

struct REPLAY {
    char game_version[REPLAY_VERSION_SIZE]; // GAME_LOGIC_VERSION when recorded, zero-terminated
    int32_t mode;                           // GAME_MODE_*
    int32_t layout;                         // controller_type while it was played
    uint64_t seed;                          // rng_state at the start of the game
    int32_t ticks;                          // logic ticks of play, pauses not counted
    int32_t score;
    int32_t level;                   // as the status line shows it
    uint32_t flags = 0;              // REPLAY_FLAG_*
    std::vector<PLAYER_INPUT> input; // one per read of the controls
};

// The level the status line shows for the running game.
int32_t replay_shown_level();

// The file's bytes; false when the replay breaks the limits above.
bool replay_encode(const REPLAY &replay, std::vector<uint8_t> *bytes);
// False for anything but a well-formed replay within the limits, with the reason in `reason`; a
// replay of another logic version is refused too unless any_version is set.
bool replay_decode(const uint8_t *bytes, size_t size, REPLAY *replay, std::string *reason,
                   bool any_version = false);
bool replay_save(const REPLAY &replay, const char *filename);
bool replay_load(const char *filename, REPLAY *replay, std::string *reason, bool any_version = false);
// Whether this build's logic plays the replay as it was played.
bool replay_logic_known(const REPLAY &replay);

// Recording: a game records its controls from its start, right after game_init (not in the touch
// layouts, which no replay holds), to its end, right before game_exit, which completes the record
// with the result and the session's ticks of play.
void replay_record_start();
void replay_record_finish();
// The last game's replay; false while none is complete.
bool replay_recorded(const REPLAY **replay);
// Whether a finished game's replay is kept in the user's data directory (last game, best per mode).
extern bool replay_keep_files;
// A replay kept in the user's data directory of a game of `mode` that scored `score`: the mode's
// best or the last game's; false when neither is.
bool replay_find_kept(int32_t mode, int32_t score, REPLAY *replay);
// The replay globals back to their values before start-up.
void replay_reset();

// Keeps the last game's replay for the score queued under `id` until the score has been stored.
bool replay_keep_pending(const char *id);
// The replay kept for `id`, taken out of the user's data directory; false when none is kept.
bool replay_take_pending(const char *id, std::vector<uint8_t> *bytes);

// Playback: the controls of the next games come from `replay` (it must outlive the playback);
// after its last input the controls rest. Null returns the controls to the devices.
void replay_play(const REPLAY *replay);
// Inputs of the playing replay fed so far.
size_t replay_played_inputs();
