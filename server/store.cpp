// The store's front: picks the database by the form of --db and puts group commit before it.
#include "server/store.h"

#include "server/digest.h"
#include "server/group_commit.h"
#include "server/metrics.h"
#include "server/store_backend.h"

#include <sys/random.h>

#include <cmath>
#include <memory>

// Passes each store operation on to one database backend and does the work that is the same for
// every database: choosing the backend, masking passwords for display, resetting results, turning
// seconds into milliseconds and drawing random lease marks. store_open sets up the backend, then
// the secret, then the group commit. Inserts go through the group commit, which hands batches back
// to the backend; the other operations call the backend directly. The group commit's callback
// holds a plain pointer to the backend, so the backend must outlive it.
struct STORE {
    std::unique_ptr<StoreBackend> backend;
    std::unique_ptr<GroupCommit> commits;
    std::string secret;
};

namespace
{

constexpr size_t SECRET_BYTES = 32;

} // namespace

// Searching backwards from position 0 can match only at the start, so this is a prefix test. Any
// other string is opened as SQLite.
bool store_is_postgres(const std::string &db)
{
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

std::string store_display_name(const std::string &db)
{
    if (!store_is_postgres(db))
        return db;
    size_t authority = db.find("//") + 2;
    // The user, password and host end at the first of these characters, so an "@" later in the
    // path or the parameters is not taken for the separator. The search for the last "@" before
    // that point lets a password contain one itself.
    size_t end = db.find_first_of("/?#", authority);
    size_t at = db.rfind('@', end == std::string::npos ? db.size() : end);
    if (at == std::string::npos || at < authority)
        return db;
    size_t colon = db.find(':', authority);
    if (colon == std::string::npos || colon > at)
        return db;
    return db.substr(0, colon + 1) + "***" + db.substr(at);
}

// Returns null on failure, and the partly built store is freed on the way out. On success the
// caller owns the store and must end it with store_close. Both db and error must be valid
// pointers.
STORE *store_open(const char *db, std::string *error, int pool)
{
    auto store = std::make_unique<STORE>();
    store->backend =
        store_is_postgres(db) ? store_postgres_open(db, pool, error) : store_sqlite_open(db, pool, error);
    if (!store->backend)
        return nullptr;
    // Fresh bytes are drawn on every open and offered to the backend, but the secret in use is the
    // one the backend hands back. Its length is checked, so a value of another size stops the
    // opening. The explicit length matters because random bytes may include zeros.
    unsigned char bytes[SECRET_BYTES];
    if (!digest_random_bytes(bytes, sizeof bytes) ||
        !store->backend->secret("daily", std::string(reinterpret_cast<const char *>(bytes), sizeof bytes),
                                &store->secret) ||
        store->secret.size() != SECRET_BYTES) {
        *error = "cannot read or make the store's secret";
        return nullptr;
    }
    // The lambda captures this address and not the STORE. Releasing the unique_ptr below moves no
    // object, so the address stays valid until the store is closed.
    StoreBackend *backend = store->backend.get();
    store->commits = std::make_unique<GroupCommit>(
        [backend](const std::vector<const INSERT_REQUEST *> &batch) { return backend->commit(batch); });
    return store.release();
}

void store_close(STORE *store)
{
    // The group commit goes first, while the backend its callback uses still exists. A null store
    // is accepted.
    if (store)
        store->commits.reset();
    delete store;
}

bool store_insert(STORE *store, const INSERT_REQUEST &request)
{
    return store->commits->insert(request);
}

bool store_top(STORE *store, const BOARD_KEY &board, bool ascend, int limit, std::vector<STORED_ENTRY> *out,
               bool verified_only, const std::string &owner_hash)
{
    // Empties a vector the caller may be reusing, so even after a failed read it holds no rows
    // from an earlier call.
    out->clear();
    return store->backend->top(board, ascend, limit, verified_only, owner_hash, out);
}

bool store_player_best(STORE *store, const BOARD_KEY &board, const std::string &name, bool *found,
                       STORED_ENTRY *best, uint64_t *rank, bool verified_only)
{
    *found = false;
    return store->backend->player_best(board, name, verified_only, found, best, rank);
}

const char *store_verdict_word(STORE_VERDICT verdict)
{
    // Indexed by the enum's value, so the order must follow STORE_VERDICT, and a new verdict needs
    // a word here. The words also appear in the protocol's table, the JSON and the page's CSS
    // classes, so changing one changes what clients read.
    constexpr const char *word[] = {"unchecked", "verified", "refuted", "bot", "other-version", "pending"};
    return word[verdict];
}

bool store_player_replay(STORE *store, const BOARD_KEY &board, const std::string &name, bool *found,
                         STORE_REPLAY *replay)
{
    *found = false;
    return store->backend->player_replay(board, name, found, replay);
}

const std::string &store_secret(STORE *store)
{
    return store->secret;
}

STORE_DAILY store_count_daily(STORE *store, const BOARD_KEY &board, const std::string &key_hash,
                              const std::string &id)
{
    return store->backend->count_daily(board, key_hash, id);
}

bool store_daily_spent(STORE *store, const BOARD_KEY &board, const std::string &key_hash, bool *spent)
{
    *spent = false;
    return store->backend->daily_spent(board, key_hash, spent);
}

bool store_issue_game(STORE *store, const BOARD_KEY &board, const std::string &key_hash, uint64_t seed,
                      const std::string &token)
{
    return store->backend->issue_game(board, key_hash, seed, token);
}

STORE_CLAIM store_claim(STORE *store, const INSERT_REQUEST &request, const std::string &key_hash,
                        double lifetime_seconds)
{
    // Most inserts claim nothing new: a name already the key's (or, without a key, nobody's) and no
    // token. Read first, so that they take no write lock, which in SQLite every other insert waits on.
    bool owned;
    std::string owner;
    // A failed read is not an error yet: it falls through to the full claim below, as does a
    // request with a token.
    if (request.token.empty() && store->backend->name_owner(request.name, &owned, &owner)) {
        // With a matching key there is nothing to write. A different key, or none where the
        // owner's hash is not empty, is told that the name is taken.
        if (owned)
            return owner == key_hash ? STORE_CLAIMED : STORE_NAME_TAKEN;
        if (key_hash.empty())
            return STORE_CLAIMED;
    }
    // Reached with a token, with a key for a name nobody owns, or after a failed read. The
    // lifetime goes on in whole milliseconds: 1.5 seconds become 1500.
    return store->backend->claim(request, key_hash, static_cast<int64_t>(lifetime_seconds * 1000.0));
}

bool store_issued_game(STORE *store, const std::string &id, const BOARD_KEY &board, STORE_GAME *game)
{
    *game = STORE_GAME{false, false, 0, 0.0};
    return store->backend->issued_game(id, board, game);
}

STORE_MARK store_set_verdict(STORE *store, const std::string &id, STORE_VERDICT verdict)
{
    return store->backend->set_verdict(id, verdict);
}

STORE_QUEUED store_queue_replay(STORE *store, const std::string &id, const BOARD_KEY &board,
                                std::string_view replay, double lease_seconds)
{
    return store->backend->queue_replay(id, board, replay, static_cast<int64_t>(lease_seconds * 1000.0));
}

bool store_take_replay(STORE *store, STORE_JOB *job, bool *found)
{
    *found = false;
    // Leases of every process share one queue: a random mark cannot be another taker's.
    uint64_t lease = 0;
    // A short read counts as failure, and so does the error value -1, which turns into a huge
    // unsigned number in this comparison. Without a full random mark no replay is taken.
    if (getrandom(&lease, sizeof lease, 0) != sizeof lease)
        return false;
    // Kept positive for the databases' signed integers.
    return store->backend->take_replay(lease >> 1, job, found);
}

bool store_judge_replay(STORE *store, const STORE_JOB &job, STORE_VERDICT verdict)
{
    // Only a verified replay gets a hash. If hashing fails, the function returns before the
    // backend is told anything, so a verified verdict is never passed on without its hash.
    std::string sha256 = verdict == STORE_VERIFIED ? digest_sha256_hex(job.replay) : std::string();
    if (verdict == STORE_VERIFIED && sha256.empty())
        return false;
    return store->backend->judge_replay(job, verdict, sha256);
}

bool store_release_replay(STORE *store, const STORE_JOB &job)
{
    return store->backend->release_replay(job);
}

bool store_queue_stats(STORE *store, uint64_t *depth, double *oldest_seconds)
{
    *depth = 0;
    *oldest_seconds = 0;
    return store->backend->queue_stats(depth, oldest_seconds);
}

size_t store_pool_in_use(STORE *store)
{
    return store->backend->pool_in_use();
}

std::string store_query_plan(STORE *store, bool ascend)
{
    return store->backend->query_plan(ascend);
}

// The callbacks keep the plain store pointer, so the store must stay open for as long as the
// metrics can be read.
void store_publish_metrics(STORE *store)
{
    // Not a number when the store cannot say, which a scrape shows as such.
    metrics_gauge_function(
        "vexmoor_replay_queue_depth", "Replays waiting for their verdict, in the whole store.", [store] {
            // Needs no initial value, since store_queue_stats zeroes both results before it asks
            // the backend. The two queue gauges each make their own read, so their values can come
            // from slightly different moments.
            uint64_t depth;
            double oldest;
            return store_queue_stats(store, &depth, &oldest) ? static_cast<double>(depth) : NAN;
        });
    metrics_gauge_function("vexmoor_replay_queue_oldest_seconds",
                           "How long the longest-waiting replay has waited, 0 when none waits.", [store] {
                               uint64_t depth;
                               double oldest;
                               return store_queue_stats(store, &depth, &oldest) ? oldest : NAN;
                           });
    metrics_gauge_function("vexmoor_store_pool_in_use", "Database connections of the query pool lent now.",
                           [store] { return static_cast<double>(store_pool_in_use(store)); });
}
