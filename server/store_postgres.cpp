// PostgreSQL storage of leaderboard entries over libpq, for several service processes sharing one
// database: a committer connection sends each batch as one pipelined transaction, a bounded pool
// serves queries, and a lost connection is opened again for the next request.
#include "server/clock.h"
#include "server/store_backend.h"
#include "server/store_pool.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>

namespace
{

// Taken while the schema is checked or made, so that processes starting together make it once.
constexpr long SCHEMA_LOCK = 0x5665786d6f6f72; // "Vexmoor"
// Every statement of a request is bounded: a stuck database answers "Error: ..." rather than
// holding a request open.
const char SESSION[] = "SET synchronous_commit = on; SET statement_timeout = '10s';"
                       " SET client_encoding = 'UTF8'";
// libpq takes option values as text, hence a string. It bounds only the wait for a connection,
// because SESSION's statement time-out starts to apply once the session is set up.
const char CONNECT_TIMEOUT_SECONDS[] = "5";

// This is layout 2, and the strings below are the steps from it to the current one. A new database
// runs them all in turn, so a change to the layout belongs in a further step: editing an earlier
// string would make new databases differ from upgraded ones. Scores are stored biased into the
// signed bigint range, and id rises with each insert, which is how the indexes break ties by
// arrival.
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
// The third layout adds the rank bands (filled from the entries already stored) and the queue of
// replays waiting for their verdict.
const char BANDS_AND_QUEUE[] =
    "CREATE TABLE score_bands(game text NOT NULL, version text NOT NULL, mode text NOT NULL,"
    " option text NOT NULL, level smallint NOT NULL, band bigint NOT NULL, count bigint NOT NULL,"
    " PRIMARY KEY(game, version, mode, option, level, band));"
    "CREATE TABLE replays(entry bigint PRIMARY KEY REFERENCES entries(id), replay bytea NOT NULL,"
    " lease_ms bigint NOT NULL, queued bigint NOT NULL, taken_until bigint, lease bigint,"
    " attempts integer NOT NULL DEFAULT 0);"
    "CREATE INDEX replays_queued ON replays(queued);";
// The fourth keeps every verdict in "verified" (null unchecked, 1 verified, 0 refuted, 2 bot,
// 3 another version, 4 pending) and adds issued games, owned names, and each entry's token and
// arrival.
const char ISSUED_AND_NAMES[] =
    "ALTER TABLE entries ALTER COLUMN verified TYPE smallint"
    " USING CASE WHEN verified THEN 1 WHEN NOT verified THEN 0 END;"
    "ALTER TABLE entries ADD COLUMN token text, ADD COLUMN arrived_ms bigint;"
    "CREATE TABLE issued(token text PRIMARY KEY, game text NOT NULL, version text NOT NULL,"
    " mode text NOT NULL, option text NOT NULL, seed bigint NOT NULL, key_hash text NOT NULL,"
    " issued_ms bigint NOT NULL, open boolean NOT NULL, used_id text);"
    "CREATE INDEX issued_open ON issued(key_hash, game, version, mode, option) WHERE open;"
    "CREATE TABLE names(name text PRIMARY KEY, key_hash text NOT NULL);";
// The fifth keeps the replays of players' best verified entries, and the store's secrets.
const char KEPT_AND_SECRETS[] =
    "CREATE TABLE kept_replays(entry bigint PRIMARY KEY REFERENCES entries(id), sha256 text NOT NULL,"
    " replay bytea NOT NULL);"
    "CREATE TABLE secrets(name text PRIMARY KEY, value bytea NOT NULL);";
// The sixth, the daily challenge's counted attempts: one insert a key a board.
const char DAILY_ATTEMPTS[] =
    "CREATE TABLE daily_attempts(game text NOT NULL, version text NOT NULL, mode text NOT NULL,"
    " option text NOT NULL, key_hash text NOT NULL, insert_id text NOT NULL,"
    " PRIMARY KEY(game, version, mode, option, key_hash));";
// The entries' unsigned scores counted by their top 8 * level bits, from a table of (board, score)
// rows; in the order of the bands' key, so that concurrent commits lock the bands in one order and
// never deadlock.
#define COUNT_BANDS(table)                                                                                   \
    "INSERT INTO score_bands(game, version, mode, option, level, band, count)"                               \
    " SELECT game, version, mode, option, l, ((score # (-9223372036854775807 - 1)) >> (64 - 8 * l))"         \
    " & ((1::bigint << (8 * l)) - 1), count(*) FROM " table ", generate_series(1, 7) AS l"                   \
    " GROUP BY 1, 2, 3, 4, 5, 6 ORDER BY 1, 2, 3, 4, 5, 6"                                                   \
    " ON CONFLICT (game, version, mode, option, level, band) DO UPDATE SET count = score_bands.count"        \
    " + excluded.count"
// Counts every entry already stored, so it may run only once, on empty bands: a second run would
// add the same entries again through the ON CONFLICT branch. It has no closing semicolon, and
// prepare_schema adds one.
const char UPGRADE_TO_BANDS[] = COUNT_BANDS("entries");
// The committer's own: the scores its transaction adds, which COUNT_BANDS then counts once.
const char BATCH_TABLE[] = "CREATE TEMP TABLE batch_scores(game text, version text, mode text, option text,"
                           " score bigint) ON COMMIT DELETE ROWS";
// The service's clock, moved by its offset as every connection's session holds it.
#define NOW_MS                                                                                               \
    "((extract(epoch FROM clock_timestamp()) * 1000)::bigint + "                                             \
    "current_setting('vexmoor.clock_offset_ms')::bigint)"

// A statement prepared under its name on each connection and later run by that name. The number of
// parameters is its highest $n, and the Parameters given at each run must hold that many values in
// the same order.
struct Statement {
    const char *name;
    const char *sql;
    int parameters;
};
// Each value is the index of its statement in STATEMENTS, so both lists must keep the same order.
// INSERT also marks the border of READER_STATEMENTS: a statement for pooled connections goes
// before it, and one that needs batch_scores goes after it.
enum {
    TOP_BEST,
    TOP_LOWEST,
    PLAYER_BEST,
    SET_VERDICT,
    QUEUE,
    TAKE,
    JUDGE,
    RELEASE,
    STATS,
    PLAYER_BEST_VERIFIED,
    ISSUE_CLOSE,
    ISSUE_ADD,
    NAME_ADD,
    NAME_OWNER,
    TOKEN_USE,
    TOKEN_EXPIRED,
    ISSUED_GAME,
    PLAYER_LOCK,
    BEST_TWO,
    KEEP_DROP,
    KEEP_ADD,
    KEPT_OF_PLAYER,
    KEEP_DROP_UNVERIFIED,
    SECRET,
    DAILY_ADD,
    DAILY_GET,
    INSERT,
    ADD_BANDS
};
// The first are every connection's; the last two the committer's, which has the batch table.
constexpr int READER_STATEMENTS = INSERT;
// Boards fill $1 to $4 wherever a statement names one, matching Parameters::add_board. The
// expression "score # (-9223372036854775807 - 1)" undoes the bias, and the mask after a shift
// clears the copies of the sign bit that >> brings in for scores of 2^63 and above.
// "coalesce(verified, 4) = 4" holds for entries either unchecked or pending, as null counts as 4.
const Statement STATEMENTS[] = {
    {"top_best",
     "SELECT name, score, extra, verified, EXISTS(SELECT 1 FROM kept_replays k WHERE k.entry = entries.id)"
     " FROM entries WHERE game = $1 AND version = $2 AND mode = $3"
     " AND option = $4 AND (NOT $6::boolean OR verified = 1 OR (coalesce(verified, 4) = 4 AND $7 <> ''"
     " AND EXISTS(SELECT 1 FROM names n WHERE n.name = entries.name AND n.key_hash = $7)))"
     " ORDER BY score DESC, id LIMIT $5",
     7},
    {"top_lowest",
     "SELECT name, score, extra, verified, EXISTS(SELECT 1 FROM kept_replays k WHERE k.entry = entries.id)"
     " FROM entries WHERE game = $1 AND version = $2 AND mode = $3"
     " AND option = $4 AND (NOT $6::boolean OR verified = 1 OR (coalesce(verified, 4) = 4 AND $7 <> ''"
     " AND EXISTS(SELECT 1 FROM names n WHERE n.name = entries.name AND n.key_hash = $7)))"
     " ORDER BY score, id LIMIT $5",
     7},
    // One statement, so the rank is counted in the snapshot the best came from: the greater siblings
    // of the best's band at each level, then the entries sharing its top 56 bits that are ahead.
    {"player_best",
     "WITH best AS (SELECT name, score, extra, verified, id, score # (-9223372036854775807 - 1) AS u"
     " FROM entries WHERE game = $1 AND version = $2 AND mode = $3 AND option = $4 AND name = $5"
     " ORDER BY score DESC, id LIMIT 1)"
     // Lateral, so that each level reads its own range of the bands' index: joined as a whole, the
     // planner read every band of the board (120 ms at 2 million rows).
     " SELECT name, score, extra, verified, EXISTS(SELECT 1 FROM kept_replays k WHERE k.entry = best.id),"
     " (SELECT coalesce(sum(t.ahead), 0) FROM generate_series(1, 7) AS l"
     " CROSS JOIN LATERAL (SELECT sum(b.count) AS ahead FROM score_bands b WHERE b.game = $1 AND b.version = "
     "$2"
     " AND b.mode = $3 AND b.option = $4 AND b.level = l AND b.band > ((u >> (64 - 8 * l)) & ((1::bigint << "
     "(8 * l)) - 1))"
     " AND b.band <= (((u >> (64 - 8 * l)) & ((1::bigint << (8 * l)) - 1)) | 255)) AS t)"
     " + (SELECT count(*) FROM entries e WHERE e.game = $1 AND e.version = $2 AND e.mode = $3"
     " AND e.option = $4 AND e.score BETWEEN best.score AND (best.score | 255)"
     " AND (e.score > best.score OR e.id < best.id)) FROM best",
     5},
    {"set_verdict", "UPDATE entries SET verified = $1 WHERE insert_id = $2", 2},
    // How many entries have the id, how many replays this added, and whether the entry is judged.
    {"queue",
     "WITH e AS (SELECT id, verified FROM entries WHERE insert_id = $5 AND game = $1 AND version = $2"
     " AND mode = $3 AND option = $4), added AS (INSERT INTO replays(entry, replay, lease_ms, queued)"
     " SELECT id, $6::bytea, $7::bigint, " NOW_MS
     " FROM e WHERE coalesce(verified, 4) = 4 ON CONFLICT DO NOTHING RETURNING 1)"
     " SELECT (SELECT count(*) FROM e), (SELECT count(*) FROM added),"
     " (SELECT count(*) FROM e WHERE coalesce(verified, 4) <> 4)",
     7},
    {"take",
     "UPDATE replays r SET taken_until = " NOW_MS " + r.lease_ms, lease = $1, attempts = r.attempts + 1"
     " FROM entries e WHERE e.id = r.entry AND r.entry = (SELECT entry FROM replays"
     " WHERE taken_until IS NULL OR taken_until < " NOW_MS " ORDER BY queued LIMIT 1 FOR UPDATE SKIP LOCKED)"
     " RETURNING r.entry, r.replay, r.attempts, e.insert_id, e.game, e.version, e.mode, e.option, e.score",
     1},
    {"judge",
     "WITH gone AS (DELETE FROM replays WHERE entry = $1 AND lease = $2 RETURNING entry)"
     " UPDATE entries SET verified = $3 FROM gone WHERE entries.id = gone.entry",
     3},
    {"release", "UPDATE replays SET taken_until = NULL WHERE entry = $1 AND lease = $2", 2},
    {"stats", "SELECT count(*), coalesce(" NOW_MS " - min(queued), 0) FROM replays", 0},
    {"player_best_verified",
     "WITH best AS (SELECT name, score, extra, verified, id FROM entries WHERE game = $1 AND version = $2"
     " AND mode = $3 AND option = $4 AND name = $5 AND verified = 1 ORDER BY score DESC, id LIMIT 1)"
     " SELECT name, score, extra, verified, EXISTS(SELECT 1 FROM kept_replays k WHERE k.entry = best.id),"
     " (SELECT count(*) FROM entries e WHERE e.game = $1"
     " AND e.version = $2 AND e.mode = $3 AND e.option = $4 AND e.verified = 1"
     " AND (e.score > best.score OR (e.score = best.score AND e.id < best.id))) FROM best",
     5},
    {"issue_close",
     "UPDATE issued SET open = false WHERE key_hash = $5 AND game = $1 AND version = $2 AND mode = $3"
     " AND option = $4 AND open",
     5},
    {"issue_add",
     "INSERT INTO issued(token, game, version, mode, option, seed, key_hash, issued_ms, open)"
     " VALUES($6, $1, $2, $3, $4, $7, $5, " NOW_MS ", true)",
     7},
    {"name_add", "INSERT INTO names(name, key_hash) VALUES($1, $2) ON CONFLICT DO NOTHING", 2},
    {"name_owner", "SELECT key_hash FROM names WHERE name = $1", 1},
    {"token_use",
     "UPDATE issued SET used_id = $7, open = false WHERE token = $6 AND key_hash = $5 AND game = $1"
     " AND version = $2 AND mode = $3 AND option = $4"
     " AND ((open AND used_id IS NULL AND issued_ms >= " NOW_MS " - $8::bigint) OR used_id = $7)",
     8},
    // Asked when the token was not taken: it is open and unused, so only its age kept it from counting.
    {"token_expired",
     "SELECT count(*) FROM issued WHERE token = $6 AND key_hash = $5 AND game = $1 AND version = $2"
     " AND mode = $3 AND option = $4 AND open AND used_id IS NULL",
     6},
    {"issued_game",
     "SELECT i.seed, e.arrived_ms - i.issued_ms FROM entries e LEFT JOIN issued i ON i.token = e.token"
     " WHERE e.insert_id = $5 AND e.game = $1 AND e.version = $2 AND e.mode = $3 AND e.option = $4",
     5},
    // Judging a player's entries one at a time keeps at most one replay of theirs a board.
    {"player_lock",
     "SELECT pg_advisory_xact_lock(1, hashtext(concat_ws(chr(31), game, version, mode, option, name)))"
     " FROM entries WHERE id = $1",
     1},
    // The player's best two of its verified entries and the entry $1 (about to be verified).
    {"best_two",
     "SELECT o.id FROM entries e JOIN entries o ON o.game = e.game AND o.version = e.version"
     " AND o.mode = e.mode AND o.option = e.option AND o.name = e.name"
     " WHERE e.id = $1 AND (o.verified = 1 OR o.id = $1) ORDER BY o.score DESC, o.id LIMIT 2",
     1},
    {"keep_drop", "DELETE FROM kept_replays WHERE entry = $1", 1},
    {"keep_add",
     "INSERT INTO kept_replays(entry, sha256, replay) SELECT entry, $3, replay FROM replays"
     " WHERE entry = $1 AND lease = $2",
     3},
    {"kept_of_player",
     "SELECT k.replay, k.sha256 FROM kept_replays k WHERE k.entry = (SELECT id FROM entries"
     " WHERE game = $1 AND version = $2 AND mode = $3 AND option = $4 AND name = $5 AND verified = 1"
     " ORDER BY score DESC, id LIMIT 1)",
     5},
    {"keep_drop_unverified",
     "DELETE FROM kept_replays WHERE $2::smallint <> 1 AND entry IN (SELECT id FROM entries WHERE insert_id "
     "= $1)",
     2},
    {"secret",
     "WITH added AS (INSERT INTO secrets(name, value) VALUES($1, $2::bytea) ON CONFLICT DO NOTHING"
     " RETURNING value) SELECT value FROM added UNION ALL SELECT value FROM secrets WHERE name = $1",
     2},
    {"daily_add", "INSERT INTO daily_attempts VALUES($1, $2, $3, $4, $5, $6) ON CONFLICT DO NOTHING", 6},
    {"daily_get",
     "SELECT insert_id FROM daily_attempts WHERE game = $1 AND version = $2 AND mode = $3 AND option = $4"
     " AND key_hash = $5",
     5},
    // A repeated id is a retry of a score already stored: nothing happens and the insert succeeds.
    {"insert",
     "WITH added AS (INSERT INTO entries(game, version, mode, option, name, score, extra, insert_id, token,"
     " verified, arrived_ms) VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, " NOW_MS
     ") ON CONFLICT DO NOTHING"
     " RETURNING game, version, mode, option, score) INSERT INTO batch_scores SELECT * FROM added",
     10},
    {"add_bands", COUNT_BANDS("batch_scores"), 0},
};

// libpq's messages run over several lines; the service reports each failure in one.
std::string one_line(const char *message)
{
    // Newlines and tabs become spaces, runs of spaces shrink to one, and spaces at either end go:
    // "FATAL:  no\n\tentry\n" comes out as "FATAL: no entry".
    std::string line;
    for (const char *p = message ? message : ""; *p; p++) {
        char c = *p == '\n' || *p == '\t' ? ' ' : *p;
        // An empty line counts as if it ended in a space, which is what drops leading blanks.
        if (c == ' ' && (line.empty() || line.back() == ' '))
            continue;
        line += c;
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    // Callers show this text as the reason for a failure, so a null or blank message is replaced
    // rather than passed on empty.
    return line.empty() ? "unknown PostgreSQL error" : line;
}

// Owns one libpq result and clears it at the end of its scope; copying is forbidden because two
// owners would clear it twice. Pointers from PQgetvalue and PQcmdTuples point into the result and
// die with it, so values are copied out while it lives.
class Result
{
  public:
    explicit Result(PGresult *result = nullptr) : result_(result) {}
    ~Result() { PQclear(result_); }
    Result(const Result &) = delete;
    Result &operator=(const Result &) = delete;

    PGresult *get() const { return result_; }
    // libpq reports a null result as PGRES_FATAL_ERROR, so a statement that gave no result at all
    // fails the callers' status checks without a test of its own.
    ExecStatusType status() const { return PQresultStatus(result_); }
    void reset(PGresult *result)
    {
        // PQclear accepts null, so this also works on a Result that holds nothing yet, as
        // prepare_schema uses it.
        PQclear(result_);
        result_ = result;
    }

  private:
    PGresult *result_;
};

// Owns one session with the database. The session settings, the prepared statements and the
// committer's temporary table live in it, so all of them must be made again on every new
// connection.
struct Connection {
    PGconn *conn = nullptr;
    ~Connection() { PQfinish(conn); }
    // Reads the state libpq last noted and sends nothing. A connection cut while idle still looks
    // good here until a statement on it fails, so the callers test it after a failure.
    bool lost() const { return PQstatus(conn) != CONNECTION_OK; }
};

// Runs SQL whose rows don't matter. The text may hold several statements: PQexec stops at the
// first that fails and returns the last result, so success means that all of them ran.
bool command(PGconn *conn, const char *sql, std::string *error)
{
    Result r(PQexec(conn, sql));
    // A text ending in a SELECT, such as the one that takes the schema lock, answers with rows;
    // that is success too.
    if (r.status() == PGRES_COMMAND_OK || r.status() == PGRES_TUPLES_OK)
        return true;
    *error = one_line(PQerrorMessage(conn));
    return false;
}

// Makes the schema in an empty database, brings the second layout up to date in place, and refuses
// a database of another layout or version.
bool prepare_schema(PGconn *conn, std::string *error)
{
    // The check, the making and the upgrade share one transaction, so a failure or a crash half
    // way leaves the database as it was, with its old version number.
    if (!command(conn, "BEGIN", error))
        return false;
    // Counting a large board into the rank bands takes minutes, longer than any request may.
    std::string lock =
        "SET LOCAL statement_timeout = 0; SELECT pg_advisory_xact_lock(" + std::to_string(SCHEMA_LOCK) + ")";
    Result found;
    // The lock lasts until COMMIT or ROLLBACK. A process that waited here looks for the tables
    // only afterwards, so it finds those the first process made and makes nothing.
    bool ok = command(conn, lock.c_str(), error);
    if (ok) {
        // to_regclass gives null for a missing table, where naming the table in a query would
        // raise an error and abort the transaction.
        found.reset(PQexec(conn, "SELECT to_regclass('leaderboard_schema') IS NOT NULL,"
                                 " to_regclass('entries') IS NOT NULL"));
        ok = found.status() == PGRES_TUPLES_OK && PQntuples(found.get()) == 1;
        if (!ok)
            *error = one_line(PQerrorMessage(conn));
    }
    if (ok) {
        // Two flags decide: neither table means a database to fill, entries without
        // leaderboard_schema means someone else's table, and leaderboard_schema present means the
        // version number settles it.
        bool versioned = PQgetvalue(found.get(), 0, 0)[0] == 't';
        bool entries = PQgetvalue(found.get(), 0, 1)[0] == 't';
        if (!versioned && !entries) {
            // The base layout, every later step and the version row go as one text. The version is
            // written last, but inside the same transaction, so no process sees tables without
            // their version.
            std::string made = std::string(SCHEMA) + BANDS_AND_QUEUE + ISSUED_AND_NAMES + KEPT_AND_SECRETS +
                               DAILY_ATTEMPTS + "INSERT INTO leaderboard_schema VALUES(" +
                               std::to_string(STORE_SCHEMA_VERSION) + ")";
            ok = command(conn, made.c_str(), error);
        } else if (!versioned) {
            *error = "the database holds an entries table that this service did not make";
            ok = false;
        } else {
            Result version(PQexec(conn, "SELECT version FROM leaderboard_schema"));
            // A version that can't be read, or a table without exactly one row, becomes -1, which
            // fails both tests below and is refused like any unknown layout.
            int have = version.status() == PGRES_TUPLES_OK && PQntuples(version.get()) == 1
                           ? atoi(PQgetvalue(version.get(), 0, 0))
                           : -1;
            // Layout 2 is the oldest with a path upwards. A higher number than this service's is
            // refused too, so an older service leaves a newer database alone.
            if (have >= 2 && have < STORE_SCHEMA_VERSION) {
                // Adds just the steps the database lacks. From 2 it runs all of them, counting the
                // stored entries into the bands; from 4 it makes kept_replays, secrets and
                // daily_attempts; from 5 only daily_attempts. DAILY_ATTEMPTS needs no condition
                // because every version that gets here is below 6. A seventh layout would have to
                // give it one.
                std::string upgrade =
                    std::string(have == 2 ? BANDS_AND_QUEUE : "") + (have == 2 ? UPGRADE_TO_BANDS : "") +
                    (have == 2 ? ";" : "") + (have <= 3 ? ISSUED_AND_NAMES : "") +
                    (have <= 4 ? KEPT_AND_SECRETS : "") + DAILY_ATTEMPTS +
                    "UPDATE leaderboard_schema SET version = " + std::to_string(STORE_SCHEMA_VERSION);
                ok = command(conn, upgrade.c_str(), error);
            } else if (have != STORE_SCHEMA_VERSION) {
                *error = "the database has schema version " + std::to_string(have) +
                         "; this service reads version " + std::to_string(STORE_SCHEMA_VERSION);
                ok = false;
            }
        }
    }
    if (!ok) {
        // The rollback gets a string of its own so that it can't overwrite the reason already in
        // *error. It also releases the schema lock for the next process.
        std::string ignored;
        command(conn, "ROLLBACK", &ignored);
        return false;
    }
    return command(conn, "COMMIT", error);
}

// Gives a connection with its session settings made but no statements prepared yet. On failure it
// returns null with *error set, and the Connection's destructor closes whatever was opened.
std::unique_ptr<Connection> connect(const std::string &uri, std::string *error)
{
    // Keywords after the URI would override it; the time-out comes first so the URI may set its own.
    const char *keys[] = {"connect_timeout", "dbname", nullptr};
    const char *values[] = {CONNECT_TIMEOUT_SECONDS, uri.c_str(), nullptr};
    auto c = std::make_unique<Connection>();
    // The final 1 tells libpq to expand dbname as a connection URI; with 0 the whole URI would be
    // taken for a database's name.
    c->conn = PQconnectdbParams(keys, values, 1);
    // libpq returns null only when it can't allocate the object. Any other failure returns an
    // object with a bad status, which the next check catches and which must still be finished.
    if (!c->conn) {
        *error = "out of memory";
        return nullptr;
    }
    // NOW_MS reads this setting in every statement that needs the time, and current_setting raises
    // an error when it is missing, so it must be set before any of them runs. The offset is the
    // one in force when the connection is opened.
    const std::string session =
        std::string(SESSION) + "; SET vexmoor.clock_offset_ms = '" + std::to_string(clock_offset_ms()) + "'";
    if (PQstatus(c->conn) != CONNECTION_OK || !command(c->conn, session.c_str(), error)) {
        *error = one_line(PQerrorMessage(c->conn));
        return nullptr;
    }
    return c;
}

// Every connection's statements, and the committer's too when writer.
bool prepare_statements(PGconn *conn, bool writer, std::string *error)
{
    // The temporary table exists only in this session and must come first, since the database
    // resolves table names when it prepares "insert" and "add_bands".
    if (writer && !command(conn, BATCH_TABLE, error))
        return false;
    // A pooled connection stops before INSERT: preparing the last two would fail there for want of
    // batch_scores.
    for (int i = 0; i < (writer ? static_cast<int>(std::size(STATEMENTS)) : READER_STATEMENTS); i++) {
        const Statement &s = STATEMENTS[i];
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
    // texts_ and absent_ grow together, one element per parameter, so that an index means the same
    // parameter in both. An empty string stays an empty string; only add_null makes a NULL.
    void add(const std::string &text) { texts_.push_back(text), absent_.push_back(false); }
    void add_null() { texts_.emplace_back(), absent_.push_back(true); }
    // Gives the next four parameters in the order game, version, mode, option. The statements
    // expect them as $1 to $4, so this goes first wherever a board is needed.
    void add_board(const BOARD_KEY &board)
    {
        add(board.game);
        add(board.version);
        add(board.mode);
        add(board.option);
    }
    const char *const *values()
    {
        // The pointers are gathered only now because adding a text may move the earlier ones. The
        // array is good until the next add or the next call of values.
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

// Sends every value as text and asks for text back: the null lengths and formats and the final 0
// mean that. Statements with raw bytes among their parameters call PQexecPrepared themselves.
PGresult *run(PGconn *conn, int statement, Parameters &params)
{
    return PQexecPrepared(conn, STATEMENTS[statement].name, params.count(), params.values(), nullptr, nullptr,
                          0);
}

std::string biased(uint64_t score)
{
    // Flipping the top bit maps 0 to the smallest bigint and keeps order: score 1000 is stored as
    // -9223372036854774808, 2^63 as 0, and the largest score as 9223372036854775807. Seeds go
    // through here too, merely to fit any 64-bit value in the column.
    return std::to_string(static_cast<int64_t>(score ^ STORE_SCORE_BIAS));
}

// The name, score, extra, verified and replay columns of a row, in that order.
STORED_ENTRY row_entry(PGresult *r, int row)
{
    STORED_ENTRY entry;
    entry.name.assign(PQgetvalue(r, row, 0), static_cast<size_t>(PQgetlength(r, row, 0)));
    // The reverse of biased: parsed as a signed number, then the top bit flipped back, so
    // -9223372036854774808 reads as 1000.
    entry.score = static_cast<uint64_t>(strtoll(PQgetvalue(r, row, 1), nullptr, 10)) ^ STORE_SCORE_BIAS;
    entry.extra.assign(PQgetvalue(r, row, 2), static_cast<size_t>(PQgetlength(r, row, 2)));
    // Null has to be tested first, since PQgetvalue returns an empty string for it, which atoi
    // would turn into 0, the code for refuted.
    entry.verdict = PQgetisnull(r, row, 3) ? STORE_UNCHECKED : store_verdict_of(atoi(PQgetvalue(r, row, 3)));
    // In text format a boolean comes as "t" or "f".
    entry.replay = PQgetvalue(r, row, 4)[0] == 't';
    return entry;
}

bool retryable(PGresult *r)
{
    // Null when the failure has no code from the server, for instance when the connection broke or
    // the statement was skipped after an earlier one in the pipeline failed. Such a failure is not
    // retried.
    const char *state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    // Two processes inserting the same ids in different orders can deadlock; the loser may retry.
    return state && (strcmp(state, "40P01") == 0 || strcmp(state, "40001") == 0);
}

// Writes of new entries go through writer_, which the committer thread alone uses and which
// therefore needs no lock; every other request borrows a connection from readers_ for as long as
// it runs. Connections in the pool are opened on demand. The pool's opener holds a pointer to this
// object, so the store must stay where it was built.
class PostgresStore : public StoreBackend
{
  public:
    PostgresStore(const std::string &uri, int pool)
        : uri_(uri), readers_(static_cast<size_t>(pool),
                              [this](std::string *error) { return open_connection(false, error); })
    {
    }

    bool open(std::string *error)
    {
        // The order matters: the statements can be prepared only once the schema holds the tables
        // they name. Connections opened later skip the schema check, as it has passed by then.
        writer_ = connect(uri_, error);
        return writer_ && prepare_schema(writer_->conn, error) &&
               prepare_statements(writer_->conn, true, error);
    }

    bool commit(const std::vector<const INSERT_REQUEST *> &batch) override
    {
        std::string error;
        // A writer lost earlier is replaced before the batch is sent. If that fails the batch is
        // reported as not committed, and the next batch tries to connect again.
        if ((!writer_ || writer_->lost()) && !(writer_ = open_connection(true, &error)))
            return false;
        bool retry = false;
        if (send_batch(batch, &retry))
            return true;
        // Tried again once, and only when the database undid the whole transaction for a deadlock
        // or a serialization failure, so nothing is stored twice. send_batch clears retry whenever
        // it gives up the writer, so the second call has a connection to use.
        return retry && send_batch(batch, &retry);
    }

    bool top(const BOARD_KEY &board, bool ascend, int limit, bool verified_only,
             const std::string &owner_hash, std::vector<STORED_ENTRY> *out) override
    {
        // Fills $1 to $7: the board, the limit, the flag and the owner's hash. With the flag
        // "false" the database lists every entry and the hash plays no part; with "true" and an
        // empty hash it lists the verified alone.
        Parameters params;
        params.add_board(board);
        params.add(std::to_string(limit));
        params.add(verified_only ? "true" : "false");
        params.add(owner_hash);
        return query(ascend ? TOP_LOWEST : TOP_BEST, params, [&](PGresult *r) {
            // Rows are appended in the order the database gives them; whatever *out held before
            // stays in front.
            for (int row = 0; row < PQntuples(r); row++)
                out->push_back(row_entry(r, row));
        });
    }

    bool player_best(const BOARD_KEY &board, const std::string &name, bool verified_only, bool *found,
                     STORED_ENTRY *best, uint64_t *rank) override
    {
        Parameters params;
        params.add_board(board);
        params.add(name);
        // Ranking over all entries uses the bands. For score 1000 level 7 has band 3 (1000 >> 8),
        // so bands 4 to 255 count scores 1024 to 65535; level 6 has band 0, so bands 1 to 255
        // count 65536 to 16777215, and so on up. The index adds 1001 to 1023 and earlier entries
        // of exactly 1000. The bands don't tell verdicts apart, so the verified ranking counts
        // rows instead.
        return query(verified_only ? PLAYER_BEST_VERIFIED : PLAYER_BEST, params, [&](PGresult *r) {
            // No row means the player has no entry, and the outputs stay as the caller set them,
            // *found included. Otherwise the statement's last column is the number of entries
            // ahead, so 0 ahead gives rank 1.
            if (PQntuples(r) != 1)
                return;
            *best = row_entry(r, 0);
            *rank = strtoull(PQgetvalue(r, 0, 5), nullptr, 10) + 1;
            *found = true;
        });
    }

    STORE_MARK set_verdict(const std::string &id, STORE_VERDICT verdict) override
    {
        STORE_MARK mark = STORE_MARK_FAILED;
        // Both statements share a transaction, so readers don't see an entry that lost its
        // verified verdict while its replay is still kept.
        in_transaction([&](PGconn *conn) {
            // An entry no longer verified keeps no replay.
            Parameters drop;
            drop.add(id);
            drop.add(std::to_string(store_verdict_code(verdict)));
            // The statement deletes only when the code given isn't 1. An unchecked verdict passes
            // -1 here and so drops the replay too, though the column itself gets NULL below.
            if (Result(run(conn, KEEP_DROP_UNVERIFIED, drop)).status() != PGRES_COMMAND_OK)
                return false;
            Parameters params;
            if (verdict == STORE_UNCHECKED)
                params.add_null();
            else
                params.add(std::to_string(store_verdict_code(verdict)));
            params.add(id);
            Result set(run(conn, SET_VERDICT, params));
            if (set.status() != PGRES_COMMAND_OK)
                return false;
            // insert_id is unique, so the update touches one row or none. None is an answer and
            // not a failure, which is why the work still returns true.
            mark = strcmp(PQcmdTuples(set.get()), "0") == 0 ? STORE_NO_SUCH_ID : STORE_MARKED;
            return true;
        });
        return mark;
    }

    STORE_QUEUED queue_replay(const std::string &id, const BOARD_KEY &board, std::string_view replay,
                              int64_t lease_ms) override
    {
        Parameters params;
        params.add_board(board);
        params.add(id);
        // This is $6. values() hands over a pointer to the whole string, and the length given
        // below keeps bytes after a zero byte from being cut off.
        params.add(std::string(replay));
        params.add(std::to_string(lease_ms));
        // The replay's bytes go as they are; every other value as text.
        std::vector<int> lengths(7, 0), formats(7, 0);
        // Index 5 is $6, the replay. libpq ignores the length of a text parameter, so the other
        // zeros don't matter; both arrays need one element for each of the seven parameters.
        lengths[5] = static_cast<int>(replay.size());
        formats[5] = 1;
        STORE_QUEUED queued = STORE_QUEUE_FAILED;
        with_connection(
            [&](PGconn *conn) {
                return PQexecPrepared(conn, STATEMENTS[QUEUE].name, params.count(), params.values(),
                                      lengths.data(), formats.data(), 0);
            },
            [&](PGresult *r) {
                if (PQntuples(r) != 1)
                    return;
                // The three counts are each 0 or 1, because the insert id is unique and replays
                // has one row per entry.
                bool entry = strcmp(PQgetvalue(r, 0, 0), "0") != 0,
                     added = strcmp(PQgetvalue(r, 0, 1), "0") != 0,
                     judged = strcmp(PQgetvalue(r, 0, 2), "0") != 0;
                // The order of the tests settles the case. Counts 0,0,0 mean no such entry on the
                // board; 1,1,0 that the replay went in; 1,0,1 that the entry has a final verdict
                // and was left out; and 1,0,0 that the entry still waits but a replay of it was
                // there already.
                queued = !entry   ? STORE_QUEUE_NO_SUCH_ID
                         : added  ? STORE_QUEUE_ADDED
                         : judged ? STORE_QUEUE_JUDGED
                                  : STORE_QUEUE_ALREADY;
            });
        return queued;
    }

    bool take_replay(uint64_t lease, STORE_JOB *job, bool *found) override
    {
        Parameters params;
        // The lease goes into a signed bigint column, so it must not exceed 9223372036854775807;
        // the database refuses a larger number.
        params.add(std::to_string(lease));
        // Choosing and marking are one statement, and rows locked by another worker's are skipped,
        // so two workers asking together get different replays instead of waiting for each other.
        // A replay whose taken_until has passed counts as waiting again, and each taking adds one
        // to attempts.
        return query(TAKE, params, [&](PGresult *r) {
            if (PQntuples(r) != 1)
                return;
            job->entry = strtoll(PQgetvalue(r, 0, 0), nullptr, 10);
            size_t size = 0;
            // Results come as text, in which bytea is escaped. libpq decodes it into memory of its
            // own, which must go back through PQfreemem.
            unsigned char *bytes =
                PQunescapeBytea(reinterpret_cast<const unsigned char *>(PQgetvalue(r, 0, 1)), &size);
            if (!bytes)
                return;
            job->replay.assign(reinterpret_cast<const char *>(bytes), size);
            PQfreemem(bytes);
            job->attempts = atoi(PQgetvalue(r, 0, 2));
            job->id = PQgetvalue(r, 0, 3);
            job->board = {PQgetvalue(r, 0, 4), PQgetvalue(r, 0, 5), PQgetvalue(r, 0, 6), PQgetvalue(r, 0, 7)};
            job->score = static_cast<uint64_t>(strtoll(PQgetvalue(r, 0, 8), nullptr, 10)) ^ STORE_SCORE_BIAS;
            // judge_replay and release_replay compare this with the row's lease, which is how they
            // recognise a worker whose replay has since been taken by another.
            job->lease = lease;
            *found = true;
        });
    }

    bool judge_replay(const STORE_JOB &job, STORE_VERDICT verdict, const std::string &sha256) override
    {
        return in_transaction([&](PGconn *conn) {
            // Keeping comes before judging because JUDGE deletes the queue's row, from which
            // KEEP_ADD copies the bytes. Other verdicts have nothing to keep.
            if (verdict == STORE_VERIFIED && !keep_if_best(conn, job, sha256))
                return false;
            Parameters params;
            params.add(std::to_string(job.entry));
            params.add(std::to_string(job.lease));
            params.add(std::to_string(store_verdict_code(verdict)));
            Result judged(run(conn, JUDGE, params));
            // One row updated means the replay was still queued under this lease. With none,
            // another worker has taken it or it is gone; returning false then rolls back whatever
            // keep_if_best changed.
            return judged.status() == PGRES_COMMAND_OK && strcmp(PQcmdTuples(judged.get()), "1") == 0;
        });
    }

    bool player_replay(const BOARD_KEY &board, const std::string &name, bool *found,
                       STORE_REPLAY *replay) override
    {
        Parameters params;
        params.add_board(board);
        params.add(name);
        // Cleared when the bytes can't be decoded for lack of memory, so that this is reported as
        // a failure and not as a player without a kept replay.
        bool read = true;
        bool answered = query(KEPT_OF_PLAYER, params, [&](PGresult *r) {
            if (PQntuples(r) != 1)
                return;
            size_t size = 0;
            unsigned char *bytes =
                PQunescapeBytea(reinterpret_cast<const unsigned char *>(PQgetvalue(r, 0, 0)), &size);
            if (!bytes) {
                read = false;
                return;
            }
            replay->bytes.assign(reinterpret_cast<const char *>(bytes), size);
            PQfreemem(bytes);
            replay->sha256 = PQgetvalue(r, 0, 1);
            *found = true;
        });
        return answered && read;
    }

    bool release_replay(const STORE_JOB &job) override
    {
        Parameters params;
        params.add(std::to_string(job.entry));
        params.add(std::to_string(job.lease));
        // Succeeds even if no row matches, as when another worker holds the replay by now, whose
        // lease then stays untouched. The attempts already counted remain.
        return query(RELEASE, params, [](PGresult *) {});
    }

    bool queue_stats(uint64_t *depth, double *oldest_seconds) override
    {
        Parameters params;
        // The statement always gives one row. On an empty queue min(queued) is null and coalesce
        // makes the age 0. Ages come in milliseconds, so 1500 is reported as 1.5 seconds.
        return query(STATS, params, [&](PGresult *r) {
            if (PQntuples(r) != 1)
                return;
            *depth = strtoull(PQgetvalue(r, 0, 0), nullptr, 10);
            *oldest_seconds = static_cast<double>(strtoll(PQgetvalue(r, 0, 1), nullptr, 10)) / 1000.0;
        });
    }

    bool issue_game(const BOARD_KEY &board, const std::string &key_hash, uint64_t seed,
                    const std::string &token) override
    {
        return in_transaction([&](PGconn *conn) {
            Parameters params;
            params.add_board(board);
            params.add(key_hash);
            // The old game must be closed before the new one is added: the statement closes every
            // open game of the key on the board and would close the new one as well.
            Result closed(run(conn, ISSUE_CLOSE, params));
            // ISSUE_ADD shares the first five parameters with ISSUE_CLOSE, so the token and the
            // seed simply follow as $6 and $7.
            params.add(token);
            params.add(biased(seed));
            Result added(run(conn, ISSUE_ADD, params));
            // The results can be checked together at the end, since a failure of the first aborts
            // the transaction and makes the second fail too.
            return closed.status() == PGRES_COMMAND_OK && added.status() == PGRES_COMMAND_OK;
        });
    }

    STORE_CLAIM claim(const INSERT_REQUEST &request, const std::string &key_hash,
                      int64_t lifetime_ms) override
    {
        // Set by the work at the point where it decides. The cases that return false roll the
        // transaction back but keep their reason here; a database failure leaves the initial
        // value.
        STORE_CLAIM claimed = STORE_CLAIM_FAILED;
        in_transaction([&](PGconn *conn) {
            Parameters name;
            name.add(request.name);
            // A request without a key can't take ownership of a name, but the owner is still
            // looked up below: a name nobody owns stays free to it, and an owned one is refused
            // since no stored hash equals the empty one.
            if (!key_hash.empty()) {
                Parameters owned;
                owned.add(request.name);
                owned.add(key_hash);
                if (Result(run(conn, NAME_ADD, owned)).status() != PGRES_COMMAND_OK)
                    return false;
            }
            // Read after the attempt to add, so it gives the owner whether this key just took the
            // name, had it before, or lost it to another key.
            Result owner(run(conn, NAME_OWNER, name));
            if (owner.status() != PGRES_TUPLES_OK)
                return false;
            if (PQntuples(owner.get()) == 1 && key_hash != PQgetvalue(owner.get(), 0, 0)) {
                claimed = STORE_NAME_TAKEN;
                return false;
            }
            // Without a token the claim is about the name alone.
            if (!request.token.empty()) {
                Parameters use;
                use.add_board(request.board);
                use.add(key_hash);
                use.add(request.token);
                use.add(request.id);
                // The greatest age in milliseconds: with 3600000 a token issued exactly an hour
                // ago still counts, and one a millisecond older doesn't.
                use.add(std::to_string(lifetime_ms));
                // Matches a token that is open, unused and young enough, or one already used by
                // this very insert id. The second case skips the age and open tests, which is what
                // lets a late retry through.
                Result used(run(conn, TOKEN_USE, use));
                if (used.status() != PGRES_COMMAND_OK)
                    return false;
                // No row fits, so a second query finds out whether only the age stood in the way:
                // the same token, key and board, still open and unused, means expired. A wrong key
                // or board, a closed game or another insert's use means refused.
                if (strcmp(PQcmdTuples(used.get()), "1") != 0) {
                    Parameters open;
                    open.add_board(request.board);
                    open.add(key_hash);
                    open.add(request.token);
                    Result expired(run(conn, TOKEN_EXPIRED, open));
                    if (expired.status() != PGRES_TUPLES_OK || PQntuples(expired.get()) != 1)
                        return false;
                    claimed = strcmp(PQgetvalue(expired.get(), 0, 0), "0") != 0 ? STORE_TOKEN_EXPIRED
                                                                                : STORE_TOKEN_REFUSED;
                    // Rolling back also undoes the NAME_ADD above, so a refused or expired token
                    // doesn't leave the name owned.
                    return false;
                }
            }
            claimed = STORE_CLAIMED;
            return true;
        });
        return claimed;
    }

    bool name_owner(const std::string &name, bool *owned, std::string *owner) override
    {
        Parameters params;
        params.add(name);
        *owned = false;
        // A single SELECT outside any transaction block, so it doesn't wait for a claim in
        // progress and sees only names already committed.
        return query(NAME_OWNER, params, [&](PGresult *r) {
            *owned = PQntuples(r) == 1;
            if (*owned)
                *owner = PQgetvalue(r, 0, 0);
        });
    }

    bool issued_game(const std::string &id, const BOARD_KEY &board, STORE_GAME *game) override
    {
        Parameters params;
        params.add_board(board);
        params.add(id);
        return query(ISSUED_GAME, params, [&](PGresult *r) {
            game->found = PQntuples(r) == 1;
            // The left join gives a row with a null seed when the score came without a token. The
            // other fields are then left as the caller set them, so they must be initialised
            // before the call.
            if (!game->found || PQgetisnull(r, 0, 0))
                return;
            game->issued = true;
            game->seed = static_cast<uint64_t>(strtoll(PQgetvalue(r, 0, 0), nullptr, 10)) ^ STORE_SCORE_BIAS;
            // The difference of two times from the database's clock, arrival minus issue, in
            // milliseconds: 90500 becomes 90.5 seconds.
            game->play_seconds = static_cast<double>(strtoll(PQgetvalue(r, 0, 1), nullptr, 10)) / 1000.0;
        });
    }

    bool secret(const std::string &name, const std::string &fresh, std::string *value) override
    {
        Parameters params;
        params.add(name);
        params.add(fresh);
        // The secret's bytes go as they are, and come back so.
        const int lengths[] = {0, static_cast<int>(fresh.size())}, formats[] = {0, 1};
        bool found = false;
        // A process storing its own at the same moment is seen only by the next statement.
        for (int attempt = 0; attempt < 2 && !found; attempt++)
            with_connection(
                [&](PGconn *conn) {
                    // The final 1 asks for a binary result, so the bytes need no unescaping,
                    // unlike the replays read elsewhere.
                    return PQexecPrepared(conn, STATEMENTS[SECRET].name, params.count(), params.values(),
                                          lengths, formats, 1);
                },
                [&](PGresult *r) {
                    // Happens when another process's row blocks the insert but was committed after
                    // this statement's snapshot, so neither half of the union shows it. found
                    // stays false and the second attempt reads that row.
                    if (PQntuples(r) < 1)
                        return;
                    value->assign(PQgetvalue(r, 0, 0), static_cast<size_t>(PQgetlength(r, 0, 0)));
                    found = true;
                });
        return found;
    }

    STORE_DAILY count_daily(const BOARD_KEY &board, const std::string &key_hash,
                            const std::string &id) override
    {
        STORE_DAILY counted = STORE_DAILY_FAILED;
        in_transaction([&](PGconn *conn) {
            Parameters params;
            params.add_board(board);
            params.add(key_hash);
            // A copy, because DAILY_GET takes the board and key alone; only DAILY_ADD takes the
            // insert id as $6.
            Parameters add = params;
            add.add(id);
            // A concurrent insert of the same key waits here for the other's row, then sees it.
            if (Result(run(conn, DAILY_ADD, add)).status() != PGRES_COMMAND_OK)
                return false;
            Result got(run(conn, DAILY_GET, params));
            if (got.status() != PGRES_TUPLES_OK || PQntuples(got.get()) != 1)
                return false;
            // The row read back names the insert that holds the attempt. If "a1" holds it, a retry
            // of "a1" counts, while "b2" finds it spent and has changed nothing, as its add met a
            // conflict.
            counted = id == PQgetvalue(got.get(), 0, 0) ? STORE_DAILY_COUNTED : STORE_DAILY_SPENT;
            return true;
        });
        return counted;
    }

    bool daily_spent(const BOARD_KEY &board, const std::string &key_hash, bool *spent) override
    {
        Parameters params;
        params.add_board(board);
        params.add(key_hash);
        // Any row means spent, whichever insert made it; unlike count_daily this writes nothing.
        return query(DAILY_GET, params, [&](PGresult *r) { *spent = PQntuples(r) > 0; });
    }

    // A place is counted from the moment it is claimed, so a connection still being opened is
    // included.
    size_t pool_in_use() override { return readers_.in_use(); }

    std::string query_plan(bool ascend) override
    {
        StoreLease<Connection> lease(readers_);
        if (!lease.get())
            return std::string();
        // EXPLAIN plans the statement without running it. It uses the same text as the prepared
        // statement, so the plan follows any change made there.
        std::string sql = std::string("EXPLAIN ") + STATEMENTS[ascend ? TOP_LOWEST : TOP_BEST].sql;
        Parameters params;
        params.add_board({"vexmoor", "1.1", "Story", "0"});
        params.add("10");
        params.add("false");
        params.add("");
        // Sent with its values instead of by name, since no EXPLAIN is prepared. Null types leave
        // the database to infer them, as it does for the prepared statements.
        Result r(PQexecParams(lease.get()->conn, sql.c_str(), params.count(), nullptr, params.values(),
                              nullptr, nullptr, 0));
        std::string plan;
        // If the query fails the loop doesn't start and the plan is an empty string, the same
        // answer as when no connection is to be had.
        for (int row = 0; r.status() == PGRES_TUPLES_OK && row < PQntuples(r.get()); row++)
            plan += std::string(PQgetvalue(r.get(), row, 0)) + "\n";
        return plan;
    }

  private:
    // Inside the judging transaction, before the replay leaves the queue: when the entry is to be
    // its player's best verified entry, its replay is kept and the previous best's dropped.
    bool keep_if_best(PGconn *conn, const STORE_JOB &job, const std::string &sha256)
    {
        Parameters entry;
        entry.add(std::to_string(job.entry));
        // Held until the transaction ends. Without it two workers judging two entries of one
        // player could each miss the other's new verdict and both keep a replay. The query for the
        // best two runs after the lock, so it sees what the previous holder committed.
        if (Result(run(conn, PLAYER_LOCK, entry)).status() != PGRES_TUPLES_OK)
            return false;
        Result best(run(conn, BEST_TWO, entry));
        if (best.status() != PGRES_TUPLES_OK)
            return false;
        int rows = PQntuples(best.get());
        // Something better is verified already, so this replay isn't kept. That is no failure:
        // true lets the judging go on, and JUDGE drops the replay from the queue.
        if (rows == 0 || strtoll(PQgetvalue(best.get(), 0, 0), nullptr, 10) != job.entry)
            return true;
        // The second row is the best until now. Suppose entry 12 is verified with 900. If entry 30
        // has 950, the rows are 30, 12: 12's replay goes and 30's is kept. With 850 they are 12,
        // 30, and the test above has already returned.
        if (rows == 2) {
            Parameters previous;
            previous.add(PQgetvalue(best.get(), 1, 0));
            // Only the status counts, not the number of rows, since the previous best may have no
            // kept replay.
            if (Result(run(conn, KEEP_DROP, previous)).status() != PGRES_COMMAND_OK)
                return false;
        }
        Parameters keep;
        keep.add(std::to_string(job.entry));
        keep.add(std::to_string(job.lease));
        keep.add(sha256);
        Result kept(run(conn, KEEP_ADD, keep));
        // No row copied means the lease no longer matches the queue, so the whole transaction is
        // to be undone, including the drop just made.
        return kept.status() == PGRES_COMMAND_OK && strcmp(PQcmdTuples(kept.get()), "1") == 0;
    }

    // Gives a connection ready for use, for the pool or to replace a lost writer. One whose
    // statements could not all be prepared is closed, since later requests run them by name.
    std::unique_ptr<Connection> open_connection(bool writer, std::string *error)
    {
        std::unique_ptr<Connection> c = connect(uri_, error);
        if (c && !prepare_statements(c->conn, writer, error))
            c.reset();
        return c;
    }

    // One statement on a pooled connection; read sees its result when it succeeded.
    template <typename Read> bool query(int statement, Parameters &params, Read read)
    {
        return with_connection([&](PGconn *conn) { return run(conn, statement, params); }, read);
    }

    // Work's statements in one transaction on a pooled connection, committed only when work returns true.
    // A connection the database dropped (a restart, a fail-over) is replaced and the work run on
    // the next, so that one cut costs a request at most, however many idle connections it killed.
    template <typename Work> bool in_transaction(Work work)
    {
        // Each turn either returns or destroys one broken connection, and a pool can hold at most
        // STORE_MAX_POOL of them. Work may therefore run more than once, and must start afresh
        // each time instead of adding to what an earlier run left.
        for (int attempt = 0; attempt < STORE_MAX_POOL; attempt++) {
            StoreLease<Connection> lease(readers_);
            if (!lease.get())
                return false;
            PGconn *conn = lease.get()->conn;
            std::string error;
            // Work must return false when a statement of its own fails: PostgreSQL answers COMMIT
            // in an aborted transaction with a rollback that libpq still reports as a successful
            // command.
            if (command(conn, "BEGIN", &error) && work(conn) && command(conn, "COMMIT", &error))
                return true;
            command(conn, "ROLLBACK", &error);
            // The connection is well, so work refused or a statement failed; running it again
            // would most likely end the same way. The connection, rolled back, returns to the
            // pool.
            if (!lease.get()->lost())
                return false;
            // The lease then hands back null, which frees the place so that a later take can open
            // a new connection.
            lease.drop();
        }
        return false;
    }

    // Sends one statement once, in a transaction of its own, and doesn't repeat it if the
    // connection is lost. Read runs while the connection is still lent and the result alive, so it
    // must copy what it needs.
    template <typename Send, typename Read> bool with_connection(Send send, Read read)
    {
        StoreLease<Connection> lease(readers_);
        if (!lease.get())
            return false;
        Result r(send(lease.get()->conn));
        if (r.status() == PGRES_TUPLES_OK || r.status() == PGRES_COMMAND_OK) {
            read(r.get());
            return true;
        }
        // Only a broken connection is dropped. After an ordinary error, such as a statement
        // time-out, it remains usable and goes back to the pool.
        if (lease.get()->lost())
            lease.drop();
        return false;
    }

    // BEGIN, every insert, the bands and COMMIT in one pipeline: one round trip for the whole batch.
    bool send_batch(const std::vector<const INSERT_REQUEST *> &batch, bool *retry)
    {
        PGconn *conn = writer_->conn;
        *retry = false;
        if (!PQenterPipelineMode(conn))
            return false;
        // Inside a pipeline libpq refuses PQexec, so BEGIN and COMMIT go through the asynchronous
        // calls as well. Results are read only after everything is queued; sent turns false at the
        // first call that fails and stops the rest.
        bool sent = PQsendQueryParams(conn, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0);
        for (size_t i = 0; sent && i < batch.size(); i++) {
            const INSERT_REQUEST &request = *batch[i];
            Parameters params;
            params.add_board(request.board);
            params.add(request.name);
            // Parameters here follow the VALUES list of "insert": board, name, score, extra, id,
            // token, verdict. A missing id goes as NULL, and a unique column accepts many of
            // those, so entries without an id are not recognised as repeats.
            params.add(biased(request.score));
            params.add(request.extra);
            if (request.id.empty())
                params.add_null();
            else
                params.add(request.id);
            // A game played on an issued seed waits for its replay; any other is unchecked from the start.
            if (request.token.empty()) {
                params.add_null();
                params.add_null();
            } else {
                params.add(request.token);
                params.add(std::to_string(STORE_PENDING_CODE));
            }
            sent = PQsendQueryPrepared(conn, STATEMENTS[INSERT].name, params.count(), params.values(),
                                       nullptr, nullptr, 0);
        }
        // The batch's new entries counted into the rank bands, in the same transaction.
        sent = sent &&
               PQsendQueryPrepared(conn, STATEMENTS[ADD_BANDS].name, 0, nullptr, nullptr, nullptr, 0) &&
               PQsendQueryParams(conn, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) &&
               PQpipelineSync(conn);
        bool committed = sent;
        // Every statement's results end with a null; the sync point's result ends the pipeline.
        for (size_t i = 0; sent && i < batch.size() + 3; i++) {
            Result r(PQgetResult(conn));
            // A null where a result is due means the connection no longer delivers the pipeline,
            // so sent is cleared and the writer given up below.
            if (!r.get()) {
                committed = sent = false;
                break;
            }
            // After one statement fails, the server skips the rest, COMMIT included, and reports
            // each as aborted without an error code. The "or" below keeps the answer found at the
            // statement that really failed. Reading goes on regardless, to empty the pipeline.
            if (r.status() != PGRES_COMMAND_OK) {
                committed = false;
                *retry = *retry || retryable(r.get());
            }
            while (PGresult *more = PQgetResult(conn))
                PQclear(more);
        }
        if (sent) {
            Result sync(PQgetResult(conn));
            // Anything other than the sync result here means the results no longer line up with
            // the statements, so the connection can't be used again.
            sent = sync.status() == PGRES_PIPELINE_SYNC;
        }
        // Must come before the ROLLBACK below, which uses PQexec.
        PQexitPipelineMode(conn);
        if (!sent || writer_->lost()) {
            // Whether the last COMMIT reached the database is unknown; the client's retry (with its
            // id) settles it. The next batch opens a new connection.
            writer_.reset();
            *retry = false;
            return false;
        }
        // A failed statement made the server skip COMMIT too, so the transaction is still open in
        // its failed state. Without this the next batch, or the retry of this one, would run
        // inside it and fail.
        if (PQtransactionStatus(conn) != PQTRANS_IDLE) {
            std::string ignored;
            command(conn, "ROLLBACK", &ignored);
        }
        return committed;
    }

    // Kept for as long as the store lives, because lost connections are opened again from it.
    std::string uri_;
    std::unique_ptr<Connection> writer_; // the committer's
    StorePool<Connection> readers_;
};

} // namespace

// Connects at once, so an unreachable database or a foreign schema shows up at start. On failure
// the store is destroyed together with any connection it had opened.
std::unique_ptr<StoreBackend> store_postgres_open(const std::string &uri, int pool, std::string *error)
{
    auto store = std::make_unique<PostgresStore>(uri, pool);
    if (!store->open(error))
        return nullptr;
    return store;
}
