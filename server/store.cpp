// SQLite storage of leaderboard entries: one writer connection fed by the group committer, and a
// small pool of reader connections, one per busy thread.
#include "server/store.h"

#include "server/group_commit.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace
{

// SQLite integers are signed: flipping the top bit keeps unsigned order in the stored value.
constexpr uint64_t SCORE_BIAS = 0x8000000000000000ull;

// id is the order of arrival, which breaks ties; insert_id is the client's id of the score, if any.
const char SCHEMA[] = "CREATE TABLE entries("
                      " id INTEGER PRIMARY KEY,"
                      " game TEXT NOT NULL, version TEXT NOT NULL, mode TEXT NOT NULL, option TEXT NOT NULL,"
                      " name TEXT NOT NULL, score INTEGER NOT NULL, extra TEXT NOT NULL,"
                      " created INTEGER NOT NULL, insert_id TEXT, verified INTEGER);";
// The first release's table lacks the last two columns; everything else is the same.
const char UPGRADE_FROM_FIRST[] = "ALTER TABLE entries ADD COLUMN insert_id TEXT;"
                                  "ALTER TABLE entries ADD COLUMN verified INTEGER;";
const char INDEXES[] =
    "CREATE INDEX IF NOT EXISTS entries_best ON entries(game, version, mode, option,"
    " score DESC, id);"
    "CREATE INDEX IF NOT EXISTS entries_lowest ON entries(game, version, mode, option,"
    " score, id);"
    "CREATE UNIQUE INDEX entries_insert_id ON entries(insert_id) WHERE insert_id IS NOT NULL;";
// A repeated id is a retry of a score already stored: nothing happens and the insert succeeds.
const char INSERT[] =
    "INSERT INTO entries(game, version, mode, option, name, score, extra, created, insert_id)"
    " VALUES(?, ?, ?, ?, ?, ?, ?, strftime('%s', 'now'), ?) ON CONFLICT DO NOTHING";
const char TOP_BEST[] = "SELECT name, score, extra, verified FROM entries INDEXED BY entries_best"
                        " WHERE game = ? AND version = ? AND mode = ? AND option = ?"
                        " ORDER BY score DESC, id LIMIT ?";
const char TOP_LOWEST[] = "SELECT name, score, extra, verified FROM entries INDEXED BY entries_lowest"
                          " WHERE game = ? AND version = ? AND mode = ? AND option = ?"
                          " ORDER BY score, id LIMIT ?";
// Long enough to ride out another process's commit, short enough never to hang a request.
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
    int value = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        value = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return value;
}

// Creates the schema in a new database, brings the first release's up to date, and refuses others.
bool prepare_schema(sqlite3 *db, std::string *error)
{
    if (!exec(db, "BEGIN IMMEDIATE", error))
        return false;
    int version = single_int(db, "PRAGMA user_version");
    bool made = single_int(db, "SELECT count(*) FROM sqlite_master WHERE name = 'entries'") == 1;
    bool ok;
    if (version == STORE_SCHEMA_VERSION && made) {
        ok = true;
    } else if (version == 0) {
        ok = exec(db, made ? UPGRADE_FROM_FIRST : SCHEMA, error) && exec(db, INDEXES, error) &&
             exec(db, ("PRAGMA user_version=" + std::to_string(STORE_SCHEMA_VERSION)).c_str(), error);
    } else {
        *error = "the database has schema version " + std::to_string(version) +
                 "; this service reads version " + std::to_string(STORE_SCHEMA_VERSION);
        ok = false;
    }
    if (!ok) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    return exec(db, "COMMIT", error);
}

bool open_connection(const std::string &path, bool first, Connection *c, std::string *error)
{
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (first ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &c->db, flags, nullptr) != SQLITE_OK) {
        *error = c->db ? sqlite3_errmsg(c->db) : "out of memory";
        return false;
    }
    sqlite3_busy_timeout(c->db, BUSY_TIMEOUT_MS);
    // WAL is a property of the file; the schema is made once by the first connection.
    if (first && (!exec(c->db, "PRAGMA journal_mode=WAL", error) || !prepare_schema(c->db, error)))
        return false;
    if (!exec(c->db, "PRAGMA synchronous=FULL", error) ||
        sqlite3_prepare_v2(c->db, INSERT, -1, &c->insert, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(c->db, TOP_BEST, -1, &c->top[0], nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(c->db, TOP_LOWEST, -1, &c->top[1], nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(c->db);
        return false;
    }
    return true;
}

// The database, its log and its index of the log are the owner's alone, whatever the umask and
// whatever an earlier run left; SQLite gives the files it makes the database's own mode.
bool make_private(const std::string &path, std::string *error)
{
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || fchmod(fd, 0600) != 0) {
        *error = std::string("cannot make it private: ") + strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    close(fd);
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
    const unsigned char *text = sqlite3_column_text(stmt, column);
    return text ? std::string(reinterpret_cast<const char *>(text), sqlite3_column_bytes(stmt, column))
                : std::string();
}

STORE_VERDICT column_verdict(sqlite3_stmt *stmt, int column)
{
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL)
        return STORE_UNCHECKED;
    return sqlite3_column_int(stmt, column) ? STORE_VERIFIED : STORE_REFUTED;
}

bool insert_one(Connection *c, const INSERT_REQUEST &request)
{
    sqlite3_stmt *stmt = c->insert;
    bind_board(stmt, request.board);
    bind_text(stmt, 5, request.name);
    sqlite3_bind_int64(stmt, 6, static_cast<sqlite3_int64>(request.score ^ SCORE_BIAS));
    bind_text(stmt, 7, request.extra);
    if (!request.id.empty())
        bind_text(stmt, 8, request.id);
    bool done = sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return done;
}

} // namespace

struct STORE {
    std::string path;
    std::mutex lock;
    std::vector<std::unique_ptr<Connection>> idle;
    // An in-memory database exists only inside its one connection, which every request shares.
    bool memory = false;
    std::mutex memory_lock;
    // Only the committer writes, so no transaction ever waits on another of this process.
    std::unique_ptr<Connection> writer;
    std::unique_ptr<GroupCommit> commits;

    bool commit(const std::vector<const INSERT_REQUEST *> &batch);
};

bool STORE::commit(const std::vector<const INSERT_REQUEST *> &batch)
{
    std::unique_lock<std::mutex> hold(memory_lock, std::defer_lock);
    if (memory)
        hold.lock();
    sqlite3 *db = writer->db;
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    for (const INSERT_REQUEST *request : batch) {
        if (!insert_one(writer.get(), *request)) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

namespace
{

// A reader connection for one request, back to the pool when done.
class Lease
{
  public:
    explicit Lease(STORE *store) : store_(store)
    {
        if (store->memory) {
            memory_hold_ = std::unique_lock<std::mutex>(store->memory_lock);
            connection_ = store->writer.get();
            return;
        }
        {
            std::lock_guard<std::mutex> hold(store->lock);
            if (!store->idle.empty()) {
                owned_ = std::move(store->idle.back());
                store->idle.pop_back();
            }
        }
        if (!owned_) {
            auto fresh = std::make_unique<Connection>();
            std::string error;
            if (open_connection(store->path, false, fresh.get(), &error))
                owned_ = std::move(fresh);
        }
        connection_ = owned_.get();
    }
    ~Lease()
    {
        if (owned_) {
            std::lock_guard<std::mutex> hold(store_->lock);
            store_->idle.push_back(std::move(owned_));
        }
    }
    Lease(const Lease &) = delete;
    Lease &operator=(const Lease &) = delete;

    Connection *get() const { return connection_; }

  private:
    STORE *store_;
    std::unique_lock<std::mutex> memory_hold_;
    std::unique_ptr<Connection> owned_;
    Connection *connection_ = nullptr;
};

} // namespace

STORE *store_open(const char *path, std::string *error)
{
    auto store = std::make_unique<STORE>();
    store->path = path;
    store->memory = store->path == ":memory:";
    if (!store->memory && !make_private(store->path, error))
        return nullptr;
    store->writer = std::make_unique<Connection>();
    if (!open_connection(store->path, true, store->writer.get(), error))
        return nullptr;
    STORE *raw = store.get();
    store->commits = std::make_unique<GroupCommit>(
        [raw](const std::vector<const INSERT_REQUEST *> &batch) { return raw->commit(batch); });
    return store.release();
}

void store_close(STORE *store)
{
    if (store)
        store->commits.reset();
    delete store;
}

bool store_insert(STORE *store, const INSERT_REQUEST &request)
{
    return store->commits->insert(request);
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
        entry.verdict = column_verdict(stmt, 3);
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
