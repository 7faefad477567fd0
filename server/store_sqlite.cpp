// SQLite storage of leaderboard entries: one writer connection used by the committer only, and a
// bounded pool of reader connections; WAL lets them read while it writes.
#include "server/store_backend.h"
#include "server/store_pool.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace
{

// id is the order of arrival, which breaks ties; insert_id is the client's id of the score, if any;
// verified is null until the replay check has judged the score, then 1 or 0.
const char SCHEMA[] = "CREATE TABLE entries("
                      " id INTEGER PRIMARY KEY,"
                      " game TEXT NOT NULL, version TEXT NOT NULL, mode TEXT NOT NULL, option TEXT NOT NULL,"
                      " name TEXT NOT NULL, score INTEGER NOT NULL, extra TEXT NOT NULL,"
                      " created INTEGER NOT NULL, insert_id TEXT, verified INTEGER);";
// The first release's table lacks the last two columns; everything else is the same.
const char UPGRADE_FROM_FIRST[] = "ALTER TABLE entries ADD COLUMN insert_id TEXT;"
                                  "ALTER TABLE entries ADD COLUMN verified INTEGER;";
// The first two indexes may already exist in a first-release table, hence IF NOT EXISTS. The
// player index covers name before score, so a player's best entry is the first one found. The last
// index is partial: entries without an insert_id are not in it.
const char INDEXES[] =
    "CREATE INDEX IF NOT EXISTS entries_best ON entries(game, version, mode, option,"
    " score DESC, id);"
    "CREATE INDEX IF NOT EXISTS entries_lowest ON entries(game, version, mode, option,"
    " score, id);"
    "CREATE INDEX entries_player ON entries(game, version, mode, option, name, score DESC, id);"
    "CREATE UNIQUE INDEX entries_insert_id ON entries(insert_id) WHERE insert_id IS NOT NULL;";
// A repeated id is a retry of a score already stored: nothing happens and the insert succeeds.
const char INSERT[] =
    "INSERT INTO entries(game, version, mode, option, name, score, extra, created, insert_id)"
    " VALUES(?, ?, ?, ?, ?, ?, ?, strftime('%s', 'now'), ?) ON CONFLICT DO NOTHING";
// INDEXED BY makes preparation fail if the index cannot be used, instead of silently scanning the
// table. The plain marks number themselves 1 to 4, and ?5 and ?6 are bound by number although ?6
// comes first. With ?6 set, a null verified fails the test like a 0 does.
const char TOP_BEST[] = "SELECT name, score, extra, verified FROM entries INDEXED BY entries_best"
                        " WHERE game = ? AND version = ? AND mode = ? AND option = ?"
                        " AND (?6 = 0 OR verified = 1) ORDER BY score DESC, id LIMIT ?5";
const char TOP_LOWEST[] = "SELECT name, score, extra, verified FROM entries INDEXED BY entries_lowest"
                          " WHERE game = ? AND version = ? AND mode = ? AND option = ?"
                          " AND (?6 = 0 OR verified = 1) ORDER BY score, id LIMIT ?5";
// The id is selected as well because PLAYER_AHEAD needs it to settle ties.
const char PLAYER_BEST[] = "SELECT name, score, extra, verified, id FROM entries INDEXED BY entries_player"
                           " WHERE game = ? AND version = ? AND mode = ? AND option = ? AND name = ?"
                           " ORDER BY score DESC, id LIMIT 1";
// Counts the entries that beat a given one, by higher score or by equal score and earlier id. With
// 900 (id 1), 700 (id 2) and 700 (id 5), the entry with id 5 has two ahead of it. The inner LIMIT
// bounds the work for a player far down.
const char PLAYER_AHEAD[] = "SELECT count(*) FROM (SELECT 1 FROM entries INDEXED BY entries_best"
                            " WHERE game = ? AND version = ? AND mode = ? AND option = ?"
                            " AND (score > ?5 OR (score = ?5 AND id < ?6)) LIMIT ?7)";
const char SET_VERDICT[] = "UPDATE entries SET verified = ? WHERE insert_id = ?";
// The explicit numbers let bind_board fill 1 to 4 although insert_id stands first in the text.
const char CONFIRM[] = "UPDATE entries SET verified = 1 WHERE insert_id = ?5"
                       " AND game = ?1 AND version = ?2 AND mode = ?3 AND option = ?4 AND score = ?6";
// Long enough to ride out another process's commit, short enough never to hang a request.
constexpr int BUSY_TIMEOUT_MS = 5000;

// A database handle with its prepared statements. It is opened without SQLite's own mutex, so one
// thread at a time may use it; the pool's leases, the single committer or memory_lock_ see to
// that.
struct Connection {
    sqlite3 *db = nullptr;
    sqlite3_stmt *insert = nullptr;
    // Indexed by the ascend flag: 0 for highest first, 1 for lowest first.
    sqlite3_stmt *top[2] = {nullptr, nullptr}; // best first, lowest first
    sqlite3_stmt *player_best = nullptr;
    sqlite3_stmt *player_ahead = nullptr;
    sqlite3_stmt *set_verdict = nullptr;
    sqlite3_stmt *confirm = nullptr;

    ~Connection()
    {
        // Statements go before the handle, since sqlite3_close refuses to close a database that
        // still has some. Finalizing null does nothing, so a connection whose opening failed
        // half-way can be destroyed too.
        for (sqlite3_stmt *stmt : {insert, top[0], top[1], player_best, player_ahead, set_verdict, confirm})
            sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
};

bool exec(sqlite3 *db, const char *sql, std::string *error)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    *error = sqlite3_errmsg(db);
    return false;
}

int single_int(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    // A failed query or an empty answer stays -1, which differs from the 0 of a new file, so an
    // unreadable version is not mistaken for a fresh database.
    int value = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        value = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return value;
}

// Creates the schema in a new database, brings the first release's up to date, and refuses others.
bool prepare_schema(sqlite3 *db, std::string *error)
{
    // IMMEDIATE takes the write lock before the version is read. A second process starting at the
    // same moment waits, then finds the finished schema instead of making it again.
    if (!exec(db, "BEGIN IMMEDIATE", error))
        return false;
    int version = single_int(db, "PRAGMA user_version");
    // SQLite reports user_version 0 for a file where it was not set. That covers both a new file
    // and a first-release one, and the presence of the table tells them apart.
    bool made = single_int(db, "SELECT count(*) FROM sqlite_master WHERE name = 'entries'") == 1;
    bool ok;
    if (version == STORE_SCHEMA_VERSION && made) {
        ok = true;
    } else if (version == 0) {
        // The version number is part of the database and commits or rolls back with the tables, so
        // a file cannot carry the new version with half of the changes.
        ok = exec(db, made ? UPGRADE_FROM_FIRST : SCHEMA, error) && exec(db, INDEXES, error) &&
             exec(db, ("PRAGMA user_version=" + std::to_string(STORE_SCHEMA_VERSION)).c_str(), error);
    } else {
        *error = "the database has schema version " + std::to_string(version) +
                 "; this service reads version " + std::to_string(STORE_SCHEMA_VERSION);
        ok = false;
    }
    if (!ok) {
        // Run directly and not through exec(), which could replace the reason already in *error.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    return exec(db, "COMMIT", error);
}

bool open_connection(const std::string &path, bool first, Connection *c, std::string *error)
{
    // Connections other than the first do not create the file, so a missing database is an error
    // and not a new empty one. Pooled connections need write access as well, because set_verdict
    // and confirm run on them.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (first ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &c->db, flags, nullptr) != SQLITE_OK) {
        *error = c->db ? sqlite3_errmsg(c->db) : "out of memory";
        return false;
    }
    // Set before the first statement, so that switching to WAL and taking the schema lock also
    // wait for another process.
    sqlite3_busy_timeout(c->db, BUSY_TIMEOUT_MS);
    // WAL is a property of the file; the schema is made once by the first connection.
    if (first && (!exec(c->db, "PRAGMA journal_mode=WAL", error) || !prepare_schema(c->db, error)))
        return false;
    const std::pair<const char *, sqlite3_stmt **> statements[] = {
        {INSERT, &c->insert},           {TOP_BEST, &c->top[0]},           {TOP_LOWEST, &c->top[1]},
        {PLAYER_BEST, &c->player_best}, {PLAYER_AHEAD, &c->player_ahead}, {SET_VERDICT, &c->set_verdict},
        {CONFIRM, &c->confirm},
    };
    // Unlike WAL mode this setting belongs to the connection, so each one sets it. FULL syncs the
    // log at each commit, so a commit reported as done survives a power cut.
    if (!exec(c->db, "PRAGMA synchronous=FULL", error))
        return false;
    // Preparation looks up the tables and indexes by name, so it has to follow prepare_schema.
    // Statements prepared before a failure are released by Connection's destructor.
    for (const auto &statement : statements) {
        if (sqlite3_prepare_v2(c->db, statement.first, -1, statement.second, nullptr) != SQLITE_OK) {
            *error = sqlite3_errmsg(c->db);
            return false;
        }
    }
    return true;
}

// The database, its log and its index of the log are the owner's alone, whatever the umask and
// whatever an earlier run left; SQLite gives the files it makes the database's own mode.
bool make_private(const std::string &path, std::string *error)
{
    // The mode given to open() applies to a newly created file only and is reduced by the umask,
    // hence the fchmod. An empty file is fine: SQLite treats it as a new database. This must run
    // before SQLite opens the file, because closing a descriptor drops the POSIX locks the process
    // holds on that file.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || fchmod(fd, 0600) != 0) {
        *error = std::string("cannot make it private: ") + strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    close(fd);
    // These files exist only if an earlier run left them or another process has the database open,
    // so their absence is not an error.
    for (const char *suffix : {"-wal", "-shm"}) {
        std::string side = path + suffix;
        if (chmod(side.c_str(), 0600) != 0 && errno != ENOENT) {
            *error = "cannot make " + side + " private: " + strerror(errno);
            return false;
        }
    }
    return true;
}

void bind_text(sqlite3_stmt *stmt, int index, const std::string &text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so text need not outlive the call. An empty
    // string is bound as empty text and not as NULL, which the NOT NULL columns would refuse.
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void bind_board(sqlite3_stmt *stmt, const BOARD_KEY &board)
{
    bind_text(stmt, 1, board.game);
    bind_text(stmt, 2, board.version);
    bind_text(stmt, 3, board.mode);
    bind_text(stmt, 4, board.option);
}

std::string column_text(sqlite3_stmt *stmt, int column)
{
    // The text is fetched before its length, as sqlite3_column_bytes then gives the size of that
    // very form. NULL reads as an empty string.
    const unsigned char *text = sqlite3_column_text(stmt, column);
    return text ? std::string(reinterpret_cast<const char *>(text), sqlite3_column_bytes(stmt, column))
                : std::string();
}

// The name, score, extra and verified columns, in that order.
STORED_ENTRY column_entry(sqlite3_stmt *stmt)
{
    STORED_ENTRY entry;
    entry.name = column_text(stmt, 0);
    // The exclusive-or that biased the score on the way in also restores it: the lowest stored
    // integer reads back as 0.
    entry.score = static_cast<uint64_t>(sqlite3_column_int64(stmt, 1)) ^ STORE_SCORE_BIAS;
    entry.extra = column_text(stmt, 2);
    if (sqlite3_column_type(stmt, 3) == SQLITE_NULL)
        entry.verdict = STORE_UNCHECKED;
    else
        entry.verdict = sqlite3_column_int(stmt, 3) ? STORE_VERIFIED : STORE_REFUTED;
    return entry;
}

void finish(sqlite3_stmt *stmt)
{
    // Reset ends the statement's hold on its read snapshot or lock. Clearing the bindings matters
    // to insert_one, which leaves parameter 8 unbound for a score without an id; an id left from
    // the previous request would make the new score look like a repeat.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
}

bool insert_one(Connection *c, const INSERT_REQUEST &request)
{
    sqlite3_stmt *stmt = c->insert;
    bind_board(stmt, request.board);
    bind_text(stmt, 5, request.name);
    sqlite3_bind_int64(stmt, 6, static_cast<sqlite3_int64>(request.score ^ STORE_SCORE_BIAS));
    bind_text(stmt, 7, request.extra);
    if (!request.id.empty())
        bind_text(stmt, 8, request.id);
    // A repeated id also ends in SQLITE_DONE, with no row added, so it counts as stored.
    bool done = sqlite3_step(stmt) == SQLITE_DONE;
    finish(stmt);
    return done;
}

// For a file, commit() has writer_ to itself and the other requests borrow from readers_. For an
// in-memory database they all share writer_ under memory_lock_, and the pool stays unused.
class SqliteStore : public StoreBackend
{
  public:
    SqliteStore(const std::string &path, int pool)
        : path_(path), memory_(path == ":memory:"),
          readers_(static_cast<size_t>(pool), [this](std::string *error) {
              auto c = std::make_unique<Connection>();
              return open_connection(path_, false, c.get(), error) ? std::move(c) : nullptr;
          })
    {
    }

    // The writer is opened here, ahead of pooled connections, which open on first use and expect
    // the file and its schema to exist.
    bool open(std::string *error)
    {
        if (!memory_ && !make_private(path_, error))
            return false;
        writer_ = std::make_unique<Connection>();
        return open_connection(path_, true, writer_.get(), error);
    }

    bool commit(const std::vector<const INSERT_REQUEST *> &batch) override
    {
        // Held for the whole transaction, so that a request on the shared in-memory connection
        // cannot run its statements in the middle of a batch. A file database leaves it unlocked.
        std::unique_lock<std::mutex> hold(memory_lock_, std::defer_lock);
        if (memory_)
            hold.lock();
        sqlite3 *db = writer_->db;
        // Taking the write lock at once puts any waiting for other writers, such as set_verdict on
        // a pooled connection, at the start, before work has been done.
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        for (const INSERT_REQUEST *request : batch) {
            // One failed insert undoes the whole batch, so the result holds for all of its
            // requests alike.
            if (!insert_one(writer_.get(), *request)) {
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                return false;
            }
        }
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
            return true;
        // A COMMIT that failed can leave the transaction open, and the next BEGIN would then be
        // refused.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }

    bool top(const BOARD_KEY &board, bool ascend, int limit, bool verified_only,
             std::vector<STORED_ENTRY> *out) override
    {
        return with_reader([&](Connection *c) {
            sqlite3_stmt *stmt = c->top[ascend ? 1 : 0];
            bind_board(stmt, board);
            sqlite3_bind_int(stmt, 5, limit);
            sqlite3_bind_int(stmt, 6, verified_only);
            int rc;
            // The loop also ends on an error, which is why rc is checked below. Rows read before
            // it remain in out, so the caller must go by the return value.
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
                out->push_back(column_entry(stmt));
            finish(stmt);
            return rc == SQLITE_DONE;
        });
    }

    bool player_best(const BOARD_KEY &board, const std::string &name, bool *found, STORED_ENTRY *best,
                     uint64_t *rank) override
    {
        return with_reader([&](Connection *c) {
            // One read transaction, so the rank is counted against the same rows the best came from.
            if (sqlite3_exec(c->db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
                return false;
            sqlite3_stmt *stmt = c->player_best;
            bind_board(stmt, board);
            bind_text(stmt, 5, name);
            int rc = sqlite3_step(stmt);
            // Both are kept because finish() discards the row. The score stays in its biased form,
            // which is what PLAYER_AHEAD compares with.
            sqlite3_int64 stored = 0, id = 0;
            if (rc == SQLITE_ROW) {
                *best = column_entry(stmt);
                stored = sqlite3_column_int64(stmt, 1);
                id = sqlite3_column_int64(stmt, 4);
            }
            finish(stmt);
            // No row means the player has no entry here: a success that leaves *found as the
            // caller set it. An error gives neither a row nor SQLITE_DONE and returns false.
            bool ok = rc == SQLITE_DONE;
            if (rc == SQLITE_ROW) {
                stmt = c->player_ahead;
                bind_board(stmt, board);
                sqlite3_bind_int64(stmt, 5, stored);
                sqlite3_bind_int64(stmt, 6, id);
                // The count stops at STORE_RANK_LIMIT, so the rank goes no higher than one more
                // than that; with nobody ahead it is 1.
                sqlite3_bind_int64(stmt, 7, static_cast<sqlite3_int64>(STORE_RANK_LIMIT));
                ok = sqlite3_step(stmt) == SQLITE_ROW;
                if (ok) {
                    *rank = static_cast<uint64_t>(sqlite3_column_int64(stmt, 0)) + 1;
                    *found = true;
                }
                finish(stmt);
            }
            // Reached on failure as well: a connection returned with its transaction open would
            // keep an old snapshot and refuse the next BEGIN.
            sqlite3_exec(c->db, "COMMIT", nullptr, nullptr, nullptr);
            return ok;
        });
    }

    STORE_MARK set_verdict(const std::string &id, STORE_VERDICT verdict) override
    {
        STORE_MARK mark = STORE_MARK_FAILED;
        with_reader([&](Connection *c) {
            sqlite3_stmt *stmt = c->set_verdict;
            if (verdict == STORE_UNCHECKED)
                sqlite3_bind_null(stmt, 1);
            else
                sqlite3_bind_int(stmt, 1, verdict == STORE_VERIFIED);
            bind_text(stmt, 2, id);
            // sqlite3_changes is read only after the update completed, since otherwise it would
            // still hold the count of an earlier one. It counts matched rows, so repeating a
            // verdict also reports STORE_MARKED.
            if (sqlite3_step(stmt) == SQLITE_DONE)
                mark = sqlite3_changes(c->db) > 0 ? STORE_MARKED : STORE_NO_SUCH_ID;
            finish(stmt);
            return true;
        });
        return mark;
    }

    STORE_MARK confirm(const std::string &id, const BOARD_KEY &board, uint64_t score) override
    {
        STORE_MARK mark = STORE_MARK_FAILED;
        // Board, id and score must all match, so a known id with a different score gives
        // STORE_NO_SUCH_ID and its verdict is not touched.
        with_reader([&](Connection *c) {
            sqlite3_stmt *stmt = c->confirm;
            bind_board(stmt, board);
            bind_text(stmt, 5, id);
            sqlite3_bind_int64(stmt, 6, static_cast<sqlite3_int64>(score ^ STORE_SCORE_BIAS));
            if (sqlite3_step(stmt) == SQLITE_DONE)
                mark = sqlite3_changes(c->db) > 0 ? STORE_MARKED : STORE_NO_SUCH_ID;
            finish(stmt);
            return true;
        });
        return mark;
    }

    std::string query_plan(bool ascend) override
    {
        std::string plan;
        with_reader([&](Connection *c) {
            std::string sql = std::string("EXPLAIN QUERY PLAN ") + (ascend ? TOP_LOWEST : TOP_BEST);
            // Prepared afresh for this call and finalized below. The parameters stay unbound,
            // because SQLite describes the plan without running the query. Column 3 holds the
            // readable text of a plan step.
            sqlite3_stmt *stmt = nullptr;
            if (sqlite3_prepare_v2(c->db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
                while (sqlite3_step(stmt) == SQLITE_ROW)
                    plan += column_text(stmt, 3) + "\n";
            }
            sqlite3_finalize(stmt);
            return true;
        });
        return plan;
    }

  private:
    // Runs work on a connection of the pool, or on the one connection of an in-memory database.
    template <typename Work> bool with_reader(Work work)
    {
        // The lock is not recursive, so work must not call commit() or with_reader() itself.
        if (memory_) {
            std::lock_guard<std::mutex> hold(memory_lock_);
            return work(writer_.get());
        }
        // Waits while the whole pool is lent out. The lease ends after work returns, so work has
        // to reset its statements before then.
        StoreLease<Connection> lease(readers_);
        return lease.get() && work(lease.get());
    }

    std::string path_;
    // An in-memory database exists only inside its one connection, which every request shares.
    bool memory_;
    std::mutex memory_lock_;
    std::unique_ptr<Connection> writer_;
    StorePool<Connection> readers_;
};

} // namespace

std::unique_ptr<StoreBackend> store_sqlite_open(const std::string &path, int pool, std::string *error)
{
    auto store = std::make_unique<SqliteStore>(path, pool);
    // On failure the store is destroyed here, which closes the writer; the reason stays in *error.
    if (!store->open(error))
        return nullptr;
    return store;
}
