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
                     const std::string &owner_hash, std::vector<STORED_ENTRY> *out) = 0;
    virtual bool player_best(const BOARD_KEY &board, const std::string &name, bool verified_only, bool *found,
                             STORED_ENTRY *best, uint64_t *rank) = 0;
    virtual bool issue_game(const BOARD_KEY &board, const std::string &key_hash, uint64_t seed,
                            const std::string &token) = 0;
    virtual STORE_CLAIM claim(const INSERT_REQUEST &request, const std::string &key_hash,
                              int64_t lifetime_ms) = 0;
    // The key hash that owns the name, read without a write lock; *owned false when none does.
    virtual bool name_owner(const std::string &name, bool *owned, std::string *owner) = 0;
    virtual bool issued_game(const std::string &id, const BOARD_KEY &board, STORE_GAME *game) = 0;
    virtual STORE_MARK set_verdict(const std::string &id, STORE_VERDICT verdict) = 0;
    virtual STORE_QUEUED queue_replay(const std::string &id, const BOARD_KEY &board, std::string_view replay,
                                      int64_t lease_ms) = 0;
    virtual bool take_replay(uint64_t lease, STORE_JOB *job, bool *found) = 0;
    // sha256: the replay's, kept with it when it is verified and its player's best.
    virtual bool judge_replay(const STORE_JOB &job, STORE_VERDICT verdict, const std::string &sha256) = 0;
    virtual bool player_replay(const BOARD_KEY &board, const std::string &name, bool *found,
                               STORE_REPLAY *replay) = 0;
    virtual bool release_replay(const STORE_JOB &job) = 0;
    virtual bool queue_stats(uint64_t *depth, double *oldest_seconds) = 0;
    // The secret stored under name, which is fresh unless another process stored one first.
    virtual bool secret(const std::string &name, const std::string &fresh, std::string *value) = 0;
    virtual STORE_DAILY count_daily(const BOARD_KEY &board, const std::string &key_hash,
                                    const std::string &id) = 0;
    virtual bool daily_spent(const BOARD_KEY &board, const std::string &key_hash, bool *spent) = 0;
    virtual size_t pool_in_use() = 0;
    virtual std::string query_plan(bool ascend) = 0;
};

// A verdict as both databases keep it in the entry's "verified" column: null while unchecked, 1 when
// verified (so "verified = 1" lists the verified), 0 refuted, then the later kinds.
inline int store_verdict_code(STORE_VERDICT verdict)
{
    constexpr int code[] = {-1, 1, 0, 2, 3, 4};
    return code[verdict];
}
inline STORE_VERDICT store_verdict_of(int code)
{
    constexpr STORE_VERDICT verdict[] = {STORE_REFUTED, STORE_VERIFIED, STORE_BOT, STORE_OTHER_VERSION,
                                         STORE_PENDING};
    return code >= 0 && code <= 4 ? verdict[code] : STORE_UNCHECKED;
}
constexpr int STORE_PENDING_CODE = 4;

// SQLite integers are signed in both databases: flipping the top bit keeps unsigned order.
constexpr uint64_t STORE_SCORE_BIAS = 0x8000000000000000ull;

// Exact ranks at any depth: for each board, counts of entries by the top 8, 16, ... 56 bits of their
// unsigned score, kept in the insert's transaction. The entries ahead of a score are then the sums
// of its greater siblings at each level (at most 255 counts each) plus the entries that share its top
// 56 bits and are ahead of it, read from the board's index.
constexpr int STORE_BAND_LEVELS = 7;
inline int64_t store_band(uint64_t score, int level)
{
    return static_cast<int64_t>(score >> (64 - 8 * level));
}

std::unique_ptr<StoreBackend> store_sqlite_open(const std::string &path, int pool, std::string *error);
std::unique_ptr<StoreBackend> store_postgres_open(const std::string &uri, int pool, std::string *error);
