// The service's storage of every score ever accepted: SQLite in one file (the default), or a shared
// PostgreSQL database that any number of service processes use at once. Either way an insert is
// acknowledged only once committed durably, and the store is safe to use from many threads.
#pragma once

#include "server/request.h"

#include <cstdint>
#include <string>
#include <vector>

struct STORE;

// What the replay check made of a score; a score starts unchecked.
enum STORE_VERDICT { STORE_UNCHECKED, STORE_VERIFIED, STORE_REFUTED };

struct STORED_ENTRY {
    std::string name;
    uint64_t score;
    std::string extra;
    STORE_VERDICT verdict;
};

// The layout this service reads and writes; a database of any other is refused at open.
constexpr int STORE_SCHEMA_VERSION = 2;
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
// verified_only, of the verified entries alone.
bool store_top(STORE *store, const BOARD_KEY &board, bool ascend, int limit, std::vector<STORED_ENTRY> *out,
               bool verified_only = false);
// Entries counted ahead of a player's best at most: counting costs time in the rank, and a request
// must stay cheap however far down the board the player is.
constexpr uint64_t STORE_RANK_LIMIT = 10000;
// The best entry (highest score, the earliest of equals) of the player of that name on the board and
// its place in the best-first order, from 1, exact up to STORE_RANK_LIMIT; STORE_RANK_LIMIT + 1
// means further down. *found false when the player has none.
bool store_player_best(STORE *store, const BOARD_KEY &board, const std::string &name, bool *found,
                       STORED_ENTRY *best, uint64_t *rank);

enum STORE_MARK { STORE_MARKED, STORE_NO_SUCH_ID, STORE_MARK_FAILED };
// Records the replay check's verdict on the score stored with that insert id.
STORE_MARK store_set_verdict(STORE *store, const std::string &id, STORE_VERDICT verdict);
// Marks the score with that insert id verified only if it is on `board` with exactly `score`;
// STORE_NO_SUCH_ID when no such score is stored.
STORE_MARK store_confirm(STORE *store, const std::string &id, const BOARD_KEY &board, uint64_t score);
// How the top query would run on ascending or descending order (the database's plan text), for checks.
std::string store_query_plan(STORE *store, bool ascend);
