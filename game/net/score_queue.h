// Scores waiting for the leaderboard service: a file in the user's data folder that keeps every
// score until the service has acknowledged it, so that neither a missing network nor a crash loses
// one. Safe to use from several threads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/settings.h"
#include "ivranet/leaderboard.h"

// The file's name inside the user's data folder.
constexpr char SCORE_QUEUE_FILE[] = "score_queue.txt";
// Scores read at a time; a new score beyond them is not kept (one log line). Lines of a longer file
// wait in it, untouched, until the ones before them are sent.
constexpr int SCORE_QUEUE_MAX_SCORES = 1024;
// The file is read up to this many bytes at a time; room for the most scores read with the longest names.
constexpr size_t SCORE_QUEUE_MAX_FILE_BYTES = size_t{1} << 20;

struct QUEUED_SCORE {
    char id[IVRANET_SCORE_ID_DIGITS + 1]; // lower-case hexadecimal digits
    char mode[IVRANET_KEY_SIZE];          // the mode's leaderboard name
    char name[NETWORK_ID_SIZE];           // the player's name when the game ended
    uint64_t score;                       // encoded, as sent
    char token[IVRANET_TOKEN_DIGITS + 1]; // of the issued game it was played on, or empty
};

// Uses the file at path from now on (null: none, and every call below fails).
void score_queue_set_file(const char *path);
// Fills id with a new score id from the system's random source; false when it gives none.
bool score_queue_make_id(char *id, size_t size);
// Appends the score, writing the whole file anew so that a crash leaves the old or the new one.
bool score_queue_add(const QUEUED_SCORE *entry);
// The oldest score kept after the one with this id (null: the oldest of all); false when there is
// none, or no score has that id.
bool score_queue_after(const char *id, QUEUED_SCORE *entry);
// Drops the score with this id (nothing when it is not kept); false when the file cannot be written.
bool score_queue_remove(const char *id);
// Whether a score of the mode played on an issued game waits: its game must stay open until it is
// delivered, so no other is asked for meanwhile.
bool score_queue_holds_game(const char *mode);
// Number of well-formed scores kept.
int score_queue_length();
