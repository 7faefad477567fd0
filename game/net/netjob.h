// The network worker: one thread that sends the queued scores and downloads a leaderboard, so
// that the main thread keeps drawing and reading input while the service is slow or away. The main
// thread posts a job and polls it once a tick; a newer post or a cancel makes the worker give up
// the job in progress within about a second.
#pragma once

#include <cstdint>
#include <string>

#include "game/net/score_queue.h"
#include "game/play/game.h"
#include "game/record/replay.h"
#include "ivranet/leaderboard.h"

// How the game identifies itself to the leaderboard service (a board per version of the logic),
// and the entries a board holds.
#define LEADERBOARD_GAME "vexmoor"
#define LEADERBOARD_VERSION GAME_LOGIC_VERSION
#define LEADERBOARD_OPTION "0"
// The daily challenge's board: its option is the UTC day, YYYYMMDD.
#define LEADERBOARD_DAILY_MODE "Daily"
constexpr int LEADERBOARD_DATE_SIZE = 9; // YYYYMMDD and its zero
constexpr int LEADERBOARD_LIMIT = 10;

enum NETJOB_PHASE {
    NETJOB_IDLE,      // nothing asked, or the last job was cancelled
    NETJOB_UPLOADING, // sending the queued scores
    NETJOB_LOADING,   // downloading the board
    NETJOB_DONE,      // finished; the board (or null) waits for netjob_take_board
};

// Gives up the job in progress and joins the worker (started by the first post), and forgets the
// games it held; nothing is left to free.
void netjob_stop();
// Asks for the modes' games and sends every queued score (oldest first) when upload_scores is on,
// then, when mode is not null,
// downloads that mode's board. Replaces any job posted before. The service's addresses are read now, on this
// thread. uploading: a score was just finished, so the phase starts as uploading. unkept, when not null, is
// a score the queue could not take; it is sent once, after the queue.
// option: the board's, for the daily challenge's.
void netjob_post(const char *mode, bool uploading, const QUEUED_SCORE *unkept = nullptr,
                 const char *option = LEADERBOARD_OPTION);
// Uploading was turned off: the games held are forgotten and none is renewed, so that nothing more is
// asked in the player's name and key.
void netjob_forget_games();
// The player left: the job in progress is given up and its result dropped; the scores it was
// sending and the games it was asking for still go, in the background.
void netjob_cancel();
NETJOB_PHASE netjob_phase();
// When the job is done: its board (null when the download failed or none was asked), now the
// caller's, and true; the phase becomes idle. False while the job runs. verdicts, when not null,
// gets LEADERBOARD_LIMIT of them, one per row (unsaid where the service gave none).
bool netjob_take_board(IVRANET_LEADERBOARD **board, IVRANET_VERDICT *verdicts = nullptr);
// What a replay download came to: the replay, checked as any replay file is, or why there is none.
struct NETJOB_REPLAY {
    IVRANET_FILE got = IVRANET_FILE_UNANSWERED;
    std::string damage; // received, but not a replay this game plays: why
    REPLAY replay;      // when received without damage
};
// Downloads the replay of `name`'s best verified entry on the board of mode and option, and nothing
// else; replaces any job posted before. The phase is loading until it is done.
void netjob_post_replay(const char *mode, const char *option, const char *name);
// When that job is done: what it came to, and true; the phase becomes idle. False while it runs.
bool netjob_take_replay(NETJOB_REPLAY *replay);
// What the request for the daily challenge's game came to.
struct NETJOB_DAILY {
    IVRANET_SEED got = IVRANET_SEED_UNANSWERED;
    uint64_t seed = 0;
    char token[IVRANET_TOKEN_DIGITS + 1] = "";
    bool counts = true; // the key has sent no score for that day yet
};
// Asks the service for the daily challenge's game of `date` (YYYYMMDD) for the player's key, and
// nothing else; replaces any job posted before.
void netjob_post_daily(const char *date);
// When that job is done: what it came to, and true; the phase becomes idle. False while it runs.
bool netjob_take_daily(NETJOB_DAILY *daily);
// A queued score's mode is its board: the mode, then "/" and the option for any but LEADERBOARD_OPTION
// (the daily challenge's "Daily/YYYYMMDD"). Splits it into mode and option (each of IVRANET_KEY_SIZE).
void netjob_split_board(const char *board, char *mode, char *option);
// The job at start-up (mode null) and the one after a game (uploading) ask the service for a game
// of each mode that holds none (seed.php), for the player's key: the first before its scores, the
// second after its board. A held game past half the lifetime the service gave it is renewed by the
// idle worker, and not handed out meanwhile. This takes the mode's game, if one is held: its seed
// and its token (size at least IVRANET_TOKEN_DIGITS + 1); false when none is, and the game plays a
// seed of its own. A score whose token the service refuses (too late, say) is sent again without
// it, unchecked.
bool netjob_take_game(int32_t mode, uint64_t *seed, char *token, size_t size);
// Seconds of a steady clock, on which a score answered with anything but "ack" waits before it is
// sent again; tests put in their own to pass the waits without sleeping. Null: the steady clock.
using NETJOB_CLOCK = int64_t (*)();
void netjob_set_clock(NETJOB_CLOCK clock);
