// SQLite storage of leaderboard entries with a small pool of connections, one per busy thread.
#include "server/store.h"

#include <sqlite3.h>

#include <memory>
#include <mutex>

namespace
{

// SQLite integers are signed: flipping the top bit keeps unsigned order in the stored value.
constexpr uint64_t SCORE_BIAS = 0x8000000000000000ull;

const char SCHEMA[] = "CREATE TABLE IF NOT EXISTS entries("
                      " id INTEGER PRIMARY KEY,"
                      " game TEXT NOT NULL, version TEXT NOT NULL, mode TEXT NOT NULL, option TEXT NOT NULL,"
                      " name TEXT NOT NULL, score INTEGER NOT NULL, extra TEXT NOT NULL,"
                      " created INTEGER NOT NULL);"
                      "CREATE INDEX IF NOT EXISTS entries_best ON entries(game, version, mode, option,"
                      " score DESC, id);"
                      "CREATE INDEX IF NOT EXISTS entries_lowest ON entries(game, version, mode, option,"
                      " score, id);";
const char INSERT[] = "INSERT INTO entries(game, version, mode, option, name, score, extra, created)"
                      " VALUES(?, ?, ?, ?, ?, ?, ?, strftime('%s', 'now'))";
const char TOP_BEST[] = "SELECT name, score, extra FROM entries INDEXED BY entries_best"
                        " WHERE game = ? AND version = ? AND mode = ? AND option = ?"
                        " ORDER BY score DESC, id LIMIT ?";
const char TOP_LOWEST[] = "SELECT name, score, extra FROM entries INDEXED BY entries_lowest"
                          " WHERE game = ? AND version = ? AND mode = ? AND option = ?"
                          " ORDER BY score, id LIMIT ?";
// Long enough to ride out another connection's commit, short enough never to hang a request.
constexpr int BUSY_TIMEOUT_MS = 5000;

struct Connection {
    sqlite3 *db = nullptr;
    sqlite3_stmt *insert = nullptr;
    sqlite3_stmt *top[2] = {nullptr, nullptr}; // best first, lowest first

    ~Connection()
    {
        sqlite3_finalize(insert);
        sqlite3_finalize(top[0]);
        sqlite3_finalize(top[1]);
        sqlite3_close(db);
    }
};

bool open_connection(const std::string &path, bool create, Connection *c, std::string *error)
{
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &c->db, flags, nullptr) != SQLITE_OK) {
        *error = c->db ? sqlite3_errmsg(c->db) : "out of memory";
        return false;
    }
    sqlite3_busy_timeout(c->db, BUSY_TIMEOUT_MS);
    if (create) {
        // WAL is a property of the file; the schema is made once by the first connection.
        if (sqlite3_exec(c->db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
            sqlite3_exec(c->db, SCHEMA, nullptr, nullptr, nullptr) != SQLITE_OK) {
            *error = sqlite3_errmsg(c->db);
            return false;
        }
    }
    if (sqlite3_exec(c->db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(c->db, INSERT, -1, &c->insert, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(c->db, TOP_BEST, -1, &c->top[0], nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(c->db, TOP_LOWEST, -1, &c->top[1], nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(c->db);
        return false;
    }
    return true;
}

void bind_board(sqlite3_stmt *stmt, const BOARD_KEY &board)
{
    sqlite3_bind_text(stmt, 1, board.game.data(), static_cast<int>(board.game.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, board.version.data(), static_cast<int>(board.version.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 3, board.mode.data(), static_cast<int>(board.mode.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 4, board.option.data(), static_cast<int>(board.option.size()), SQLITE_TRANSIENT);
}

std::string column_text(sqlite3_stmt *stmt, int column)
{
    const unsigned char *text = sqlite3_column_text(stmt, column);
    return text ? std::string(reinterpret_cast<const char *>(text), sqlite3_column_bytes(stmt, column))
                : std::string();
}

} // namespace

struct STORE {
    std::string path;
    std::mutex lock;
    std::vector<std::unique_ptr<Connection>> idle;
    // An in-memory database exists only inside its one connection, which every request shares.
    bool memory = false;
    std::mutex memory_lock;
    // Writers queue here rather than in SQLite's busy handler, whose sleeps make waits long and unfair.
    std::mutex write_lock;
};

namespace
{

// A connection for one request, back to the pool when done.
class Lease
{
  public:
    explicit Lease(STORE *store) : store_(store)
    {
        if (store->memory)
            memory_hold_ = std::unique_lock<std::mutex>(store->memory_lock);
        {
            std::lock_guard<std::mutex> hold(store->lock);
            if (!store->idle.empty()) {
                connection_ = std::move(store->idle.back());
                store->idle.pop_back();
                return;
            }
        }
        auto fresh = std::make_unique<Connection>();
        std::string error;
        if (open_connection(store->path, false, fresh.get(), &error))
            connection_ = std::move(fresh);
    }
    ~Lease()
    {
        if (connection_) {
            std::lock_guard<std::mutex> hold(store_->lock);
            store_->idle.push_back(std::move(connection_));
        }
    }
    Lease(const Lease &) = delete;
    Lease &operator=(const Lease &) = delete;

    Connection *get() const { return connection_.get(); }

  private:
    STORE *store_;
    std::unique_lock<std::mutex> memory_hold_;
    std::unique_ptr<Connection> connection_;
};

} // namespace

STORE *store_open(const char *path, std::string *error)
{
    auto store = std::make_unique<STORE>();
    store->path = path;
    store->memory = store->path == ":memory:";
    auto first = std::make_unique<Connection>();
    if (!open_connection(store->path, true, first.get(), error))
        return nullptr;
    store->idle.push_back(std::move(first));
    return store.release();
}

void store_close(STORE *store)
{
    delete store;
}

bool store_insert(STORE *store, const INSERT_REQUEST &request)
{
    Lease lease(store);
    Connection *c = lease.get();
    if (!c)
        return false;
    sqlite3_stmt *stmt = c->insert;
    bind_board(stmt, request.board);
    sqlite3_bind_text(stmt, 5, request.name.data(), static_cast<int>(request.name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(stmt, 6, static_cast<sqlite3_int64>(request.score ^ SCORE_BIAS));
    sqlite3_bind_text(stmt, 7, request.extra.data(), static_cast<int>(request.extra.size()),
                      SQLITE_TRANSIENT);
    bool done;
    {
        std::lock_guard<std::mutex> hold(store->write_lock);
        done = sqlite3_step(stmt) == SQLITE_DONE;
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return done;
}

bool store_top(STORE *store, const BOARD_KEY &board, bool ascend, int limit, std::vector<STORED_ENTRY> *out)
{
    out->clear();
    Lease lease(store);
    Connection *c = lease.get();
    if (!c)
        return false;
    sqlite3_stmt *stmt = c->top[ascend ? 1 : 0];
    bind_board(stmt, board);
    sqlite3_bind_int(stmt, 5, limit);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        STORED_ENTRY entry;
        entry.name = column_text(stmt, 0);
        entry.score = static_cast<uint64_t>(sqlite3_column_int64(stmt, 1)) ^ SCORE_BIAS;
        entry.extra = column_text(stmt, 2);
        out->push_back(std::move(entry));
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc == SQLITE_DONE;
}

std::string store_query_plan(STORE *store, bool ascend)
{
    Lease lease(store);
    Connection *c = lease.get();
    if (!c)
        return std::string();
    std::string sql = std::string("EXPLAIN QUERY PLAN ") + (ascend ? TOP_LOWEST : TOP_BEST);
    sqlite3_stmt *stmt = nullptr;
    std::string plan;
    if (sqlite3_prepare_v2(c->db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW)
            plan += column_text(stmt, 3) + "\n";
    }
    sqlite3_finalize(stmt);
    return plan;
}
