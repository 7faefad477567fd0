// The game's leaderboard view: the download of the shown mode's board, the player's own entry, the
// upload of a finished game's score, and the view's logic and drawing. The network work runs on
// the network worker; the view shows what it waits for meanwhile.
#pragma once

#include <cstdint>

#include "game/modes.h"
#include "game/net/netjob.h"
#include "ivranet/leaderboard.h"

// What the view shows: the board, or in its place what it waits for or that the service is away.
enum LEADERBOARD_STATUS {
    LEADERBOARD_SHOWN,
    LEADERBOARD_UPLOADING,
    LEADERBOARD_LOADING,
    LEADERBOARD_UNAVAILABLE,
    LEADERBOARD_FETCHING_REPLAY, // a listed entry's replay is downloading; the board is kept
};

extern IVRANET_LEADERBOARD *leaderboard; // null until a download succeeds

// The view's globals back to their values before start-up; the board is leaderboard_stop's.
void leaderboard_reset();
// At start-up, once the settings are read: the score queue in the user's data folder, and the
// scores left in it sent when uploading is on. Pair with leaderboard_stop.
void leaderboard_start();
// Gives up any transfer, stops the network worker and frees the board.
void leaderboard_stop();
// Drops the board and starts downloading the board of game_mode, after the queued scores.
void leaderboard_download();
// The leaderboard menu item: the view of game_mode's board, without an own entry.
void leaderboard_open();
// A game of `mode` starts: it plays the game the service issued for the mode, if one is held (its
// seed now the game's), or a seed of its own, its score then unchecked.
void leaderboard_take_game(int32_t mode);
// The end of a game with a score worth uploading: the score is kept in the queue, the queue sent,
// and the board of the mode downloaded, with the player's entry found when it arrives.
void leaderboard_submit_score();
// The end of the ending cinema: the view, still waiting for what the game's end asked, if anything.
void leaderboard_after_ending();
// Sets leaderboard_place from score and network_id.
void leaderboard_find_player_entry();
// Whether the shown board holds an entry of the player's whose game's replay is kept locally.
bool leaderboard_can_watch();
// W pressed on the view plays that replay. Any listed entry can be chosen, by pointing at its row or
// with Up and Down (the rows lie between the mode and Done), and its replay downloaded with a click
// or Enter: once checked it is watched, then the same board is shown again.
void leaderboard_logic();
// Keys held as the view comes on screen act on it only after their release.
void leaderboard_enter();
// Leaving the view gives up the transfer it waits for, if any.
void leaderboard_leave();
void leaderboard_render();
// Where the view draws the row of `place` (0 to 9, its top) and the line offering the replay, in
// virtual coordinates: the rows between the mode and Done, the offer beside Done.
float leaderboard_row_y(int place);
float leaderboard_watch_y();
// The board the view shows besides the modes' (front.leaderboard_mode holds it after a daily game).
constexpr int32_t LEADERBOARD_BOARD_DAILY = GAME_MODES;
// The mode arrows: the next or previous board (step 1 or -1) of the modes' and today's daily one.
void leaderboard_step(int step);
// The title of the shown board when it is no mode's (the daily one's, with its day); else null.
const char *leaderboard_title();
// The row chosen to watch, -1 for none.
int leaderboard_chosen_row();
// The line that says why the last chosen replay is not being watched; empty when there is none.
const char *leaderboard_notice();
