// What each kind of database gives the store; store.cpp adds group commit and picks one by --db.
#pragma once

#include "server/store.h"

#include <memory>
#include <string>
#include <vector>

class StoreBackend
{
  public:
    virtual ~StoreBackend() = default;
    // Called by the committer thread only: every request of the batch in one durable transaction.
    virtual bool commit(const std::vector<const INSERT_REQUEST *> &batch) = 0;
    virtual bool top(const BOARD_KEY &board, bool ascend, int limit, bool verified_only,
                     std::vector<STORED_ENTRY> *out) = 0;
    virtual bool player_best(const BOARD_KEY &board, const std::string &name, bool *found, STORED_ENTRY *best,
                             uint64_t *rank) = 0;
    virtual STORE_MARK set_verdict(const std::string &id, STORE_VERDICT verdict) = 0;
    virtual STORE_MARK confirm(const std::string &id, const BOARD_KEY &board, uint64_t score) = 0;
    virtual std::string query_plan(bool ascend) = 0;
};

// SQLite integers are signed in both databases: flipping the top bit keeps unsigned order.
constexpr uint64_t STORE_SCORE_BIAS = 0x8000000000000000ull;

std::unique_ptr<StoreBackend> store_sqlite_open(const std::string &path, int pool, std::string *error);
std::unique_ptr<StoreBackend> store_postgres_open(const std::string &uri, int pool, std::string *error);
