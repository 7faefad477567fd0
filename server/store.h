// The service's storage of every score ever accepted: SQLite in one file (the default), or a shared
// PostgreSQL database that any number of service processes use at once. Either way an insert is
// acknowledged only once committed durably, and the store is safe to use from many threads.
#pragma once

#include "server/request.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct STORE;

// What the replay check made of a score: unchecked when it was not played on an issued game (or
// no replay can come), pending until its replay is judged, then one of the others, for good.
enum STORE_VERDICT {
    STORE_UNCHECKED,
    STORE_VERIFIED,
    STORE_REFUTED,       // the replay does not reproduce the claim on the issued game
    STORE_BOT,           // it does, but the built-in bot played it
    STORE_OTHER_VERSION, // of a logic version the verifier does not play; kept, not refuted
    STORE_PENDING,
};
// The verdict's word in the API and on the page: "verified", "refuted", "bot", ...
const char *store_verdict_word(STORE_VERDICT verdict);

struct STORED_ENTRY {
    std::string name;
    uint64_t score;
    std::string extra;
    STORE_VERDICT verdict;
    bool replay = false; // its replay is kept: it is its player's best verified entry on the board
};

// The layout this service reads and writes; a database of any other is refused at open.
constexpr int STORE_SCHEMA_VERSION = 6;
// Database connections a process keeps for its requests, unless --pool says otherwise.
constexpr int STORE_DEFAULT_POOL = 16;
constexpr int STORE_MAX_POOL = 1024;

// True when db names a PostgreSQL database (a postgresql:// or postgres:// URI) rather than a path.
bool store_is_postgres(const std::string &db);
// db as it may be shown in a log: a URI's password is replaced by "***".
std::string store_display_name(const std::string &db);

// Opens db (a SQLite path, ":memory:" for a private database, or a PostgreSQL URI), creating the
// schema on first use; a SQLite file is made readable by its owner only. pool bounds the connections
// serving queries. Null with *error set, one line, when it cannot be used. Pair with store_close.
STORE *store_open(const char *db, std::string *error, int pool = STORE_DEFAULT_POOL);
// Commits what is queued and closes every connection; call after the last request has finished.
void store_close(STORE *store);
// True once the score is durably stored, or when a score with the request's id already is.
bool store_insert(STORE *store, const INSERT_REQUEST &request);
// The board's first limit entries, best (or lowest) first, ties in order of arrival; with
// verified_only, of the verified entries alone, and of the pending and unchecked entries of the names
// the key of owner_hash owns (when not empty), so that a player sees their own entries waiting.
bool store_top(STORE *store, const BOARD_KEY &board, bool ascend, int limit, std::vector<STORED_ENTRY> *out,
               bool verified_only = false, const std::string &owner_hash = std::string());
// The best entry (highest score, the earliest of equals) of the player of that name on the board and
// its exact place in the best-first order, from 1, however far down; *found false when the player
// has none. With verified_only, of the verified entries alone, ranked among them.
bool store_player_best(STORE *store, const BOARD_KEY &board, const std::string &name, bool *found,
                       STORED_ENTRY *best, uint64_t *rank, bool verified_only = false);

// The kept replay of the player's best verified entry on the board: only that entry's replay is
// kept, from its verdict until a better verified entry of the player takes its place.
struct STORE_REPLAY {
    std::string bytes;  // as uploaded
    std::string sha256; // of the bytes, in hexadecimal
};
// *found false when the player has no verified entry there, or its best has no replay kept.
bool store_player_replay(STORE *store, const BOARD_KEY &board, const std::string &name, bool *found,
                         STORE_REPLAY *replay);

// The store's secret: random bytes made by the first process to open it, the same ever after for
// every process sharing it. Never to be logged or shown.
const std::string &store_secret(STORE *store);

// The daily challenge's counted attempts: one score a key a day's board.
enum STORE_DAILY { STORE_DAILY_COUNTED, STORE_DAILY_SPENT, STORE_DAILY_FAILED };
// Counts the insert of that id as the key's attempt on the board (a retry of the same id counts
// again); STORE_DAILY_SPENT, changing nothing, when another insert counted already.
STORE_DAILY store_count_daily(STORE *store, const BOARD_KEY &board, const std::string &key_hash,
                              const std::string &id);
// Whether an insert of the key counted on the board already.
bool store_daily_spent(STORE *store, const BOARD_KEY &board, const std::string &key_hash, bool *spent);

// Issued games: a seed and its token handed to a player's key for one board. A key holds one open
// game per board; issuing another closes the one before.
bool store_issue_game(STORE *store, const BOARD_KEY &board, const std::string &key_hash, uint64_t seed,
                      const std::string &token);
// What an insert may claim: its name for its key (the first key to post a name owns it), and its
// token (issued on its board to its key no more than lifetime_seconds ago, open, and used by no
// other insert). Claimed once, a retry with the same insert id claims again, however late;
// anything else changes nothing stored.
enum STORE_CLAIM {
    STORE_CLAIMED,
    STORE_NAME_TAKEN,
    STORE_TOKEN_REFUSED,
    STORE_TOKEN_EXPIRED, // it would have counted, had it come in time
    STORE_CLAIM_FAILED
};
STORE_CLAIM store_claim(STORE *store, const INSERT_REQUEST &request, const std::string &key_hash,
                        double lifetime_seconds);
// The issued game of the score with that insert id on that board.
struct STORE_GAME {
    bool found;          // a score with that id is on that board
    bool issued;         // and it came with a token
    uint64_t seed;       // the game's seed
    double play_seconds; // between the issue and the score's arrival
};
bool store_issued_game(STORE *store, const std::string &id, const BOARD_KEY &board, STORE_GAME *game);

enum STORE_MARK { STORE_MARKED, STORE_NO_SUCH_ID, STORE_MARK_FAILED };
// Records the replay check's verdict on the score stored with that insert id.
STORE_MARK store_set_verdict(STORE *store, const std::string &id, STORE_VERDICT verdict);

// The queue of uploaded replays waiting for their verdict, kept in the store so that the workers of
// every process sharing it take from it, and a worker that dies leaves its replay to another.
enum STORE_QUEUED {
    STORE_QUEUE_ADDED,
    STORE_QUEUE_ALREADY, // a replay of the entry waits already
    STORE_QUEUE_JUDGED,  // the entry has its verdict, for good
    STORE_QUEUE_NO_SUCH_ID,
    STORE_QUEUE_FAILED
};
// Stores the replay with the entry of that insert id on that board, pending its verdict; a worker
// that takes it holds it for lease_seconds. Changes nothing unless STORE_QUEUE_ADDED.
STORE_QUEUED store_queue_replay(STORE *store, const std::string &id, const BOARD_KEY &board,
                                std::string_view replay, double lease_seconds);
// A replay as the worker that took it holds it.
struct STORE_JOB {
    int64_t entry;   // the entry's row
    std::string id;  // its insert id
    BOARD_KEY board; // and board
    uint64_t score;  // the score stored, which the replay must reproduce
    std::string replay;
    int attempts;   // times taken, this one included
    uint64_t lease; // the taker's mark: only it may judge the replay while its lease lasts
};
// Takes the longest-waiting replay that no live lease holds; *found false when none waits.
bool store_take_replay(STORE *store, STORE_JOB *job, bool *found);
// Records the verdict and removes the replay from the queue, in one transaction; a verified replay
// that is its player's new best on the board is kept instead (the one kept before is dropped), any
// other is dropped. False, changing nothing, when the lease ran out and another worker took the
// replay, or the store failed.
bool store_judge_replay(STORE *store, const STORE_JOB &job, STORE_VERDICT verdict);
// Gives a taken replay back unjudged, for any worker to take at once.
bool store_release_replay(STORE *store, const STORE_JOB &job);
// Replays waiting (taken or not) and how long the oldest has waited.
bool store_queue_stats(STORE *store, uint64_t *depth, double *oldest_seconds);
// Connections of the query pool lent now, for the metrics.
size_t store_pool_in_use(STORE *store);
// Puts the queue's depth and oldest age and the pool's connections in use in the service's metrics,
// read from the store at each scrape; the store must outlive every scrape.
void store_publish_metrics(STORE *store);
// How the top query would run on ascending or descending order (the database's plan text), for checks.
std::string store_query_plan(STORE *store, bool ascend);
