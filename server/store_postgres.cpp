// PostgreSQL storage of leaderboard entries over libpq, for several service processes sharing one
// database: a committer connection sends each batch as one pipelined transaction, a bounded pool
// serves queries, and a lost connection is opened again for the next request.
#include "server/store_backend.h"
#include "server/store_pool.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{

// Taken while the schema is checked or made, so that processes starting together make it once.
constexpr long SCHEMA_LOCK = 0x5665786d6f6f72; // "Vexmoor"
// Every statement of a request is bounded: a stuck database answers "Error: ..." rather than
// holding a request open.
const char SESSION[] = "SET synchronous_commit = on; SET statement_timeout = '10s';"
                       " SET client_encoding = 'UTF8'";
// Kept as text because libpq takes connection keywords and their values as strings. libpq applies
// the limit to each host or address it tries, so a URI that lists several can take longer in
// total.
const char CONNECT_TIMEOUT_SECONDS[] = "5";

// Scores are stored in biased signed form, so plain bigint order is the unsigned order of the
// scores. The lowest-first board needs an index of its own: reading entries_best backwards would
// give ascending scores but descending ids, and ties must go to the lower id in both directions.
// UNIQUE on insert_id still admits many nulls, so scores sent without an id do not collide.
const char SCHEMA[] =
    "CREATE TABLE leaderboard_schema(version integer NOT NULL);"
    "CREATE TABLE entries("
    " id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    " game text NOT NULL, version text NOT NULL, mode text NOT NULL, option text NOT NULL,"
    " name text NOT NULL, score bigint NOT NULL, extra text NOT NULL,"
    " created bigint NOT NULL DEFAULT extract(epoch FROM now())::bigint,"
    " insert_id text UNIQUE, verified boolean);"
    "CREATE INDEX entries_best ON entries(game, version, mode, option, score DESC, id);"
    "CREATE INDEX entries_lowest ON entries(game, version, mode, option, score, id);"
    "CREATE INDEX entries_player ON entries(game, version, mode, option, name, score DESC, id);";

// The parameter count goes to PQprepare without types, so the server infers each type from where
// the parameter stands in the SQL.
struct Statement {
    const char *name;
    const char *sql;
    int parameters;
};
// These values index STATEMENTS, so both lists must keep the same order; a new statement goes at
// the same place in each.
enum { INSERT, TOP_BEST, TOP_LOWEST, PLAYER_BEST, SET_VERDICT, CONFIRM };
// Where a statement names a board, it takes $1 to $4, matching Parameters::add_board, and the
// caller adds the rest in number order. In the top queries a false $6 lets all rows of the board
// through; with true, a null verified makes the condition null, so unchecked entries are left out
// along with refuted ones.
const Statement STATEMENTS[] = {
    // A repeated id is a retry of a score already stored: nothing happens and the insert succeeds.
    {"insert",
     "INSERT INTO entries(game, version, mode, option, name, score, extra, insert_id)"
     " VALUES($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT DO NOTHING",
     8},
    {"top_best",
     "SELECT name, score, extra, verified FROM entries WHERE game = $1 AND version = $2 AND mode = $3"
     " AND option = $4 AND (NOT $6::boolean OR verified) ORDER BY score DESC, id LIMIT $5",
     6},
    {"top_lowest",
     "SELECT name, score, extra, verified FROM entries WHERE game = $1 AND version = $2 AND mode = $3"
     " AND option = $4 AND (NOT $6::boolean OR verified) ORDER BY score, id LIMIT $5",
     6},
    // One statement, so the rank is counted in the snapshot the best came from.
    {"player_best",
     "WITH best AS (SELECT name, score, extra, verified, id FROM entries WHERE game = $1 AND version = $2"
     " AND mode = $3 AND option = $4 AND name = $5 ORDER BY score DESC, id LIMIT 1)"
     " SELECT name, score, extra, verified, (SELECT count(*) FROM (SELECT 1 FROM entries e WHERE e.game = $1"
     " AND e.version = $2 AND e.mode = $3 AND e.option = $4"
     " AND (e.score > best.score OR (e.score = best.score AND e.id < best.id)) LIMIT $6) ahead) FROM best",
     6},
    {"set_verdict", "UPDATE entries SET verified = $1 WHERE insert_id = $2", 2},
    {"confirm",
     "UPDATE entries SET verified = true WHERE insert_id = $5 AND game = $1 AND version = $2 AND mode = $3"
     " AND option = $4 AND score = $6",
     6},
};

// libpq's messages run over several lines; the service reports each failure in one.
std::string one_line(const char *message)
{
    std::string line;
    for (const char *p = message ? message : ""; *p; p++) {
        char c = *p == '\n' || *p == '\t' ? ' ' : *p;
        if (c == ' ' && (line.empty() || line.back() == ' '))
            continue;
        line += c;
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    // Callers show this text as the reason for a failure, so it must not be blank even when libpq
    // has nothing to say.
    return line.empty() ? "unknown PostgreSQL error" : line;
}

// Sole owner of a PGresult, so that early returns release it. Holding null is fine: PQclear
// ignores it and PQresultStatus reports it as PGRES_FATAL_ERROR, so a call that returned no result
// reads as a failure.
class Result
{
  public:
    explicit Result(PGresult *result = nullptr) : result_(result) {}
    ~Result() { PQclear(result_); }
    Result(const Result &) = delete;
    Result &operator=(const Result &) = delete;

    PGresult *get() const { return result_; }
    ExecStatusType status() const { return PQresultStatus(result_); }
    void reset(PGresult *result)
    {
        PQclear(result_);
        result_ = result;
    }

  private:
    PGresult *result_;
};

// Owns the libpq handle. PQfinish is also due after a failed connection attempt, which is why
// connect() puts the handle in here before looking at its status.
struct Connection {
    PGconn *conn = nullptr;
    ~Connection() { PQfinish(conn); }
    // Reports what libpq learned from earlier calls and sends nothing, so a server that has gone
    // away shows up here only after an operation on the connection has failed.
    bool lost() const { return PQstatus(conn) != CONNECTION_OK; }
};

bool command(PGconn *conn, const char *sql, std::string *error)
{
    Result r(PQexec(conn, sql));
    // PGRES_TUPLES_OK counts as success too, because the advisory lock is taken with a SELECT.
    // When sql holds several statements, PQexec stops at the first error and returns that result.
    if (r.status() == PGRES_COMMAND_OK || r.status() == PGRES_TUPLES_OK)
        return true;
    *error = one_line(PQerrorMessage(conn));
    return false;
}

// Makes the schema in an empty database and refuses a database of another layout or version.
bool prepare_schema(PGconn *conn, std::string *error)
{
    // Check and creation share one transaction: the advisory lock lasts until it ends, and
    // PostgreSQL rolls back CREATE TABLE as well, so a failure half-way leaves no partial schema
    // behind.
    if (!command(conn, "BEGIN", error))
        return false;
    std::string lock = "SELECT pg_advisory_xact_lock(" + std::to_string(SCHEMA_LOCK) + ")";
    Result found;
    bool ok = command(conn, lock.c_str(), error);
    if (ok) {
        // to_regclass gives null for a missing table instead of an error, which would have aborted
        // the transaction. This runs after the lock is granted, so it sees the tables of a process
        // that got there first.
        found.reset(PQexec(conn, "SELECT to_regclass('leaderboard_schema') IS NOT NULL,"
                                 " to_regclass('entries') IS NOT NULL"));
        ok = found.status() == PGRES_TUPLES_OK && PQntuples(found.get()) == 1;
        if (!ok)
            *error = one_line(PQerrorMessage(conn));
    }
    if (ok) {
        bool versioned = PQgetvalue(found.get(), 0, 0)[0] == 't';
        bool entries = PQgetvalue(found.get(), 0, 1)[0] == 't';
        // Neither table means an empty database, and the schema is made. An entries table without
        // leaderboard_schema belongs to something else and is left alone. Otherwise the stored
        // version decides.
        if (!versioned && !entries) {
            std::string made = std::string(SCHEMA) + "INSERT INTO leaderboard_schema VALUES(" +
                               std::to_string(STORE_SCHEMA_VERSION) + ")";
            ok = command(conn, made.c_str(), error);
        } else if (!versioned) {
            *error = "the database holds an entries table that this service did not make";
            ok = false;
        } else {
            Result version(PQexec(conn, "SELECT version FROM leaderboard_schema"));
            // A failed query or a row count other than one gives -1, which is then reported as the
            // version found.
            int have = version.status() == PGRES_TUPLES_OK && PQntuples(version.get()) == 1
                           ? atoi(PQgetvalue(version.get(), 0, 0))
                           : -1;
            if (have != STORE_SCHEMA_VERSION) {
                *error = "the database has schema version " + std::to_string(have) +
                         "; this service reads version " + std::to_string(STORE_SCHEMA_VERSION);
                ok = false;
            }
        }
    }
    if (!ok) {
        // The rollback writes its own error elsewhere so that the reason already in *error reaches
        // the caller.
        std::string ignored;
        command(conn, "ROLLBACK", &ignored);
        return false;
    }
    return command(conn, "COMMIT", error);
}

std::unique_ptr<Connection> connect(const std::string &uri, std::string *error)
{
    // Keywords after the URI would override it; the time-out comes first so the URI may set its own.
    const char *keys[] = {"connect_timeout", "dbname", nullptr};
    const char *values[] = {CONNECT_TIMEOUT_SECONDS, uri.c_str(), nullptr};
    auto c = std::make_unique<Connection>();
    // The last argument makes libpq expand dbname, which lets a whole URI be passed there. Its
    // settings replace those of keywords listed earlier.
    c->conn = PQconnectdbParams(keys, values, 1);
    if (!c->conn) {
        *error = "out of memory";
        return nullptr;
    }
    // SESSION is run on each new connection because its settings belong to the session, not to the
    // database. On failure the returned null also closes the handle through Connection's
    // destructor.
    if (PQstatus(c->conn) != CONNECTION_OK || !command(c->conn, SESSION, error)) {
        *error = one_line(PQerrorMessage(c->conn));
        return nullptr;
    }
    return c;
}

bool prepare_statements(PGconn *conn, std::string *error)
{
    // Prepared statements live in one server session, so each new connection prepares them again.
    // The tables must exist by then, hence open() calls prepare_schema first.
    for (const Statement &s : STATEMENTS) {
        Result r(PQprepare(conn, s.name, s.sql, s.parameters, nullptr));
        if (r.status() != PGRES_COMMAND_OK) {
            *error = one_line(PQerrorMessage(conn));
            return false;
        }
    }
    return true;
}

// The text parameters of a statement: values given as strings, null where absent.
class Parameters
{
  public:
    void add(const std::string &text) { texts_.push_back(text), absent_.push_back(false); }
    // The empty text keeps texts_ and absent_ the same length; values() looks at absent_ and
    // passes a null pointer, which libpq sends as SQL NULL.
    void add_null() { texts_.emplace_back(), absent_.push_back(true); }
    void add_board(const BOARD_KEY &board)
    {
        add(board.game);
        add(board.version);
        add(board.mode);
        add(board.option);
    }
    // The pointers are collected here and not in add(), since growing texts_ may move the strings.
    // The array stays valid until the next add or values call, or until the object goes.
    const char *const *values()
    {
        pointers_.clear();
        for (size_t i = 0; i < texts_.size(); i++)
            pointers_.push_back(absent_[i] ? nullptr : texts_[i].c_str());
        return pointers_.data();
    }
    int count() const { return static_cast<int>(texts_.size()); }

  private:
    std::vector<std::string> texts_;
    std::vector<bool> absent_;
    std::vector<const char *> pointers_;
};

PGresult *run(PGconn *conn, int statement, Parameters &params)
{
    return PQexecPrepared(conn, STATEMENTS[statement].name, params.count(), params.values(), nullptr, nullptr,
                          0);
}

std::string biased(uint64_t score)
{
    // Score 0 becomes -9223372036854775808, 2^63 becomes 0 and the largest uint64_t becomes
    // 9223372036854775807, so larger scores stay larger as bigint.
    return std::to_string(static_cast<int64_t>(score ^ STORE_SCORE_BIAS));
}

// The name, score, extra and verified columns of a row, in that order.
STORED_ENTRY row_entry(PGresult *r, int row)
{
    STORED_ENTRY entry;
    entry.name.assign(PQgetvalue(r, row, 0), static_cast<size_t>(PQgetlength(r, row, 0)));
    // Undoes biased(): the same exclusive-or restores the top bit, so a stored 0 reads back as
    // 2^63.
    entry.score = static_cast<uint64_t>(strtoll(PQgetvalue(r, row, 1), nullptr, 10)) ^ STORE_SCORE_BIAS;
    entry.extra.assign(PQgetvalue(r, row, 2), static_cast<size_t>(PQgetlength(r, row, 2)));
    if (PQgetisnull(r, row, 3))
        entry.verdict = STORE_UNCHECKED;
    else
        entry.verdict = PQgetvalue(r, row, 3)[0] == 't' ? STORE_VERIFIED : STORE_REFUTED;
    return entry;
}

bool retryable(PGresult *r)
{
    // The field is null for results without a server error code, such as statements skipped after
    // an earlier failure in the pipeline; those do not ask for a retry.
    const char *state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    // Two processes inserting the same ids in different orders can deadlock; the loser may retry.
    return state && (strcmp(state, "40P01") == 0 || strcmp(state, "40001") == 0);
}

// Two paths to the database: commit() uses writer_ without a lock, which relies on one committer
// thread, while the other requests borrow from readers_. Both get new connections from
// open_connection(), but the schema is checked once, in open().
class PostgresStore : public StoreBackend
{
  public:
    PostgresStore(const std::string &uri, int pool)
        : uri_(uri),
          readers_(static_cast<size_t>(pool), [this](std::string *error) { return open_connection(error); })
    {
    }

    bool open(std::string *error)
    {
        writer_ = connect(uri_, error);
        return writer_ && prepare_schema(writer_->conn, error) && prepare_statements(writer_->conn, error);
    }

    bool commit(const std::vector<const INSERT_REQUEST *> &batch) override
    {
        std::string error;
        // If reopening fails, writer_ is left null and the next batch tries again. The batch at
        // hand is reported as failed, and the error text goes no further because the interface
        // returns a bool.
        if ((!writer_ || writer_->lost()) && !(writer_ = open_connection(&error)))
            return false;
        bool retry = false;
        if (send_batch(batch, &retry))
            return true;
        // One more attempt at most, and only when send_batch saw a deadlock or serialization
        // failure. That attempt was not committed, so sending the whole batch again stores nothing
        // twice.
        return retry && send_batch(batch, &retry);
    }

    bool top(const BOARD_KEY &board, bool ascend, int limit, bool verified_only,
             std::vector<STORED_ENTRY> *out) override
    {
        // Parameters are added in the order of the placeholders: board $1 to $4, limit $5,
        // verified flag $6. Rows are appended to out, which is not cleared first.
        Parameters params;
        params.add_board(board);
        params.add(std::to_string(limit));
        params.add(verified_only ? "true" : "false");
        return query(ascend ? TOP_LOWEST : TOP_BEST, params, [&](PGresult *r) {
            for (int row = 0; row < PQntuples(r); row++)
                out->push_back(row_entry(r, row));
        });
    }

    bool player_best(const BOARD_KEY &board, const std::string &name, bool *found, STORED_ENTRY *best,
                     uint64_t *rank) override
    {
        Parameters params;
        params.add_board(board);
        params.add(name);
        params.add(std::to_string(STORE_RANK_LIMIT));
        // No row means the player has no entry: the call still returns true and *found is left as
        // the caller set it. Column 4 counts the entries ahead, so 0 ahead is rank 1. The count
        // stops at STORE_RANK_LIMIT, so the highest rank given is one more than that.
        return query(PLAYER_BEST, params, [&](PGresult *r) {
            if (PQntuples(r) != 1)
                return;
            *best = row_entry(r, 0);
            *rank = strtoull(PQgetvalue(r, 0, 4), nullptr, 10) + 1;
            *found = true;
        });
    }

    STORE_MARK set_verdict(const std::string &id, STORE_VERDICT verdict) override
    {
        Parameters params;
        if (verdict == STORE_UNCHECKED)
            params.add_null();
        else
            params.add(verdict == STORE_VERIFIED ? "true" : "false");
        params.add(id);
        // Stays as the answer when query() fails, since the callback then does not run.
        STORE_MARK mark = STORE_MARK_FAILED;
        query(SET_VERDICT, params, [&](PGresult *r) {
            // PQcmdTuples gives the number of rows matched as text. Setting a verdict the entry
            // already has still matches the row and counts as marked.
            mark = strcmp(PQcmdTuples(r), "0") == 0 ? STORE_NO_SUCH_ID : STORE_MARKED;
        });
        return mark;
    }

    STORE_MARK confirm(const std::string &id, const BOARD_KEY &board, uint64_t score) override
    {
        Parameters params;
        params.add_board(board);
        params.add(id);
        params.add(biased(score));
        STORE_MARK mark = STORE_MARK_FAILED;
        // The statement matches id, board and score together, so a known id with another score or
        // board also answers STORE_NO_SUCH_ID and leaves the entry unchanged.
        query(CONFIRM, params, [&](PGresult *r) {
            mark = strcmp(PQcmdTuples(r), "0") == 0 ? STORE_NO_SUCH_ID : STORE_MARKED;
        });
        return mark;
    }

    std::string query_plan(bool ascend) override
    {
        StoreLease<Connection> lease(readers_);
        if (!lease.get())
            return std::string();
        // EXPLAIN plans the statement without running it. The parameters only have to be present
        // and of fitting form; a failure gives an empty plan.
        std::string sql = std::string("EXPLAIN ") + STATEMENTS[ascend ? TOP_LOWEST : TOP_BEST].sql;
        Parameters params;
        params.add_board({"vexmoor", "1.1", "Story", "0"});
        params.add("10");
        params.add("false");
        Result r(PQexecParams(lease.get()->conn, sql.c_str(), params.count(), nullptr, params.values(),
                              nullptr, nullptr, 0));
        std::string plan;
        for (int row = 0; r.status() == PGRES_TUPLES_OK && row < PQntuples(r.get()); row++)
            plan += std::string(PQgetvalue(r.get(), row, 0)) + "\n";
        return plan;
    }

  private:
    std::unique_ptr<Connection> open_connection(std::string *error)
    {
        // Used by the pool and by commit() after a loss. It skips prepare_schema, which open() has
        // already passed.
        std::unique_ptr<Connection> c = connect(uri_, error);
        if (c && !prepare_statements(c->conn, error))
            c.reset();
        return c;
    }

    // One statement on a pooled connection; read sees its result when it succeeded.
    template <typename Read> bool query(int statement, Parameters &params, Read read)
    {
        StoreLease<Connection> lease(readers_);
        if (!lease.get())
            return false;
        Result r(run(lease.get()->conn, statement, params));
        if (r.status() == PGRES_TUPLES_OK || r.status() == PGRES_COMMAND_OK) {
            read(r.get());
            return true;
        }
        // A statement that merely failed leaves the connection in the pool. A lost one is dropped,
        // so the lease gives back null and the pool can open another in its place.
        if (lease.get()->lost())
            lease.drop();
        return false;
    }

    // BEGIN, every insert and COMMIT in one pipeline: one round trip for the whole batch.
    bool send_batch(const std::vector<const INSERT_REQUEST *> &batch, bool *retry)
    {
        PGconn *conn = writer_->conn;
        *retry = false;
        if (!PQenterPipelineMode(conn))
            return false;
        // BEGIN and COMMIT go through PQsendQueryParams because the simple protocol behind PQexec
        // is not allowed in pipeline mode.
        bool sent = PQsendQueryParams(conn, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0);
        for (size_t i = 0; sent && i < batch.size(); i++) {
            const INSERT_REQUEST &request = *batch[i];
            Parameters params;
            params.add_board(request.board);
            params.add(request.name);
            params.add(biased(request.score));
            params.add(request.extra);
            if (request.id.empty())
                params.add_null();
            else
                params.add(request.id);
            sent = PQsendQueryPrepared(conn, STATEMENTS[INSERT].name, params.count(), params.values(),
                                       nullptr, nullptr, 0);
        }
        // PQpipelineSync marks the end of the pipeline and flushes it. After an error the server
        // skips everything up to this mark, COMMIT included.
        sent = sent && PQsendQueryParams(conn, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) &&
               PQpipelineSync(conn);
        // A batch of 3 has 5 statement results: BEGIN, three inserts and COMMIT. If the second
        // insert deadlocks they read OK, OK, error, skipped, skipped: committed turns false and
        // retry true, yet reading goes on so that the connection ends up in step.
        bool committed = sent;
        // Every statement's results end with a null; the sync point's result ends the pipeline.
        for (size_t i = 0; sent && i < batch.size() + 2; i++) {
            Result r(PQgetResult(conn));
            if (!r.get()) {
                committed = sent = false;
                break;
            }
            if (r.status() != PGRES_COMMAND_OK) {
                committed = false;
                *retry = *retry || retryable(r.get());
            }
            while (PGresult *more = PQgetResult(conn))
                PQclear(more);
        }
        if (sent) {
            Result sync(PQgetResult(conn));
            sent = sync.status() == PGRES_PIPELINE_SYNC;
        }
        // Leaving pipeline mode needs all results read. When they were not, sent is false and the
        // connection is discarded just below.
        PQexitPipelineMode(conn);
        if (!sent || writer_->lost()) {
            // Whether the last COMMIT reached the database is unknown; the client's retry (with its
            // id) settles it. The next batch opens a new connection.
            writer_.reset();
            *retry = false;
            return false;
        }
        // A failed insert leaves the transaction open in its error state, because the COMMIT was
        // skipped. Without this rollback the retry or the next batch would start inside it and
        // fail.
        if (PQtransactionStatus(conn) != PQTRANS_IDLE) {
            std::string ignored;
            command(conn, "ROLLBACK", &ignored);
        }
        return committed;
    }

    std::string uri_;
    std::unique_ptr<Connection> writer_; // the committer's
    StorePool<Connection> readers_;
};

} // namespace

std::unique_ptr<StoreBackend> store_postgres_open(const std::string &uri, int pool, std::string *error)
{
    // The store is built in place and stays at one address, as the pool's opener holds its this
    // pointer.
    auto store = std::make_unique<PostgresStore>(uri, pool);
    if (!store->open(error))
        return nullptr;
    return store;
}
