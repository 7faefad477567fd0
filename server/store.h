// The service's storage: one SQLite table of every score ever accepted, in WAL mode with full
// synchronisation, so an acknowledged score survives a crash. Safe to use from many threads.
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

// Opens or creates the database at path (":memory:" for a private one), the file readable by its
// owner only; null with *error set.
STORE *store_open(const char *path, std::string *error);
// Closes every connection; call after the last request has finished.
void store_close(STORE *store);
// True once the score is durably stored, or when a score with the request's id already is.
bool store_insert(STORE *store, const INSERT_REQUEST &request);
// The board's first limit entries, best (or lowest) first, ties in order of arrival.
bool store_top(STORE *store, const BOARD_KEY &board, bool ascend, int limit, std::vector<STORED_ENTRY> *out);
// How the top query would run on ascending or descending order (SQLite's plan text), for checks.
std::string store_query_plan(STORE *store, bool ascend);
