// SQLite storage of leaderboard entries: one writer connection used by the committer only, and a
// bounded pool of reader connections; WAL lets them read while it writes.
#include "server/clock.h"
#include "server/store_backend.h"
#include "server/store_pool.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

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
// The first two indexes may already be in a first-release table, hence IF NOT EXISTS; the other
// two are new to it. The last one names insert_id, so for such a table this has to run after
// UPGRADE_FROM_FIRST has added that column. That index covers non-null ids alone, so rows without
// an id never conflict with each other, while a repeated id does.
const char INDEXES[] =
    "CREATE INDEX IF NOT EXISTS entries_best ON entries(game, version, mode, option,"
    " score DESC, id);"
    "CREATE INDEX IF NOT EXISTS entries_lowest ON entries(game, version, mode, option,"
    " score, id);"
    "CREATE INDEX entries_player ON entries(game, version, mode, option, name, score DESC, id);"
    "CREATE UNIQUE INDEX entries_insert_id ON entries(insert_id) WHERE insert_id IS NOT NULL;";
// The third layout adds the rank bands and the queue of replays waiting for their verdict.
const char BANDS_AND_QUEUE[] =
    "CREATE TABLE score_bands(game TEXT NOT NULL, version TEXT NOT NULL, mode TEXT NOT NULL,"
    " option TEXT NOT NULL, level INTEGER NOT NULL, band INTEGER NOT NULL, count INTEGER NOT NULL,"
    " PRIMARY KEY(game, version, mode, option, level, band)) WITHOUT ROWID;"
    "CREATE TABLE replays(entry INTEGER PRIMARY KEY REFERENCES entries(id), replay BLOB NOT NULL,"
    " lease_ms INTEGER NOT NULL, queued INTEGER NOT NULL, taken_until INTEGER, lease INTEGER,"
    " attempts INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX replays_queued ON replays(queued);";
// The fourth adds issued games, owned names, and each entry's token and arrival.
const char ISSUED_AND_NAMES[] =
    "ALTER TABLE entries ADD COLUMN token TEXT;"
    "ALTER TABLE entries ADD COLUMN arrived_ms INTEGER;"
    "CREATE TABLE issued(token TEXT PRIMARY KEY, game TEXT NOT NULL, version TEXT NOT NULL,"
    " mode TEXT NOT NULL, option TEXT NOT NULL, seed INTEGER NOT NULL, key_hash TEXT NOT NULL,"
    " issued_ms INTEGER NOT NULL, open INTEGER NOT NULL, used_id TEXT);"
    "CREATE INDEX issued_open ON issued(key_hash, game, version, mode, option) WHERE open = 1;"
    "CREATE TABLE names(name TEXT PRIMARY KEY, key_hash TEXT NOT NULL);";
// The fifth keeps the replays of players' best verified entries, and the store's secrets.
const char KEPT_AND_SECRETS[] =
    "CREATE TABLE kept_replays(entry INTEGER PRIMARY KEY REFERENCES entries(id), sha256 TEXT NOT NULL,"
    " replay BLOB NOT NULL);"
    "CREATE TABLE secrets(name TEXT PRIMARY KEY, value BLOB NOT NULL);";
// The sixth, the daily challenge's counted attempts: one insert a key a board.
const char DAILY_ATTEMPTS[] =
    "CREATE TABLE daily_attempts(game TEXT NOT NULL, version TEXT NOT NULL, mode TEXT NOT NULL,"
    " option TEXT NOT NULL, key_hash TEXT NOT NULL, insert_id TEXT NOT NULL,"
    " PRIMARY KEY(game, version, mode, option, key_hash)) WITHOUT ROWID;";

// These values index both SQL and Connection::stmt, so their order must match the order of the
// strings in SQL. A statement added in the middle of one list needs the same place in the other,
// and STATEMENTS stays last because it sizes both arrays.
enum {
    INSERT,
    TOP_BEST,
    TOP_LOWEST,
    PLAYER_BEST,
    BANDS_AHEAD,
    NEIGHBOURS_AHEAD,
    ADD_BAND,
    SET_VERDICT,
    FIND_ENTRY,
    QUEUE_REPLAY,
    TAKE_FIND,
    TAKE_MARK,
    JUDGE_DROP,
    JUDGE_SET,
    RELEASE,
    QUEUE_STATS,
    VERIFIED_AHEAD,
    ISSUE_CLOSE,
    ISSUE_ADD,
    NAME_ADD,
    NAME_OWNER,
    TOKEN_USE,
    TOKEN_EXPIRED,
    ISSUED_GAME,
    BEST_TWO,
    KEEP_DROP,
    KEEP_ADD,
    KEPT_OF_PLAYER,
    KEEP_DROP_UNVERIFIED,
    SECRET_ADD,
    SECRET_GET,
    DAILY_ADD,
    DAILY_GET,
    STATEMENTS
};
// Statements used with bind_board must keep game, version, mode and option as parameters 1 to 4. A
// bare ? takes the number after the highest one so far, which is why later parameters are often
// numbered outright. INDEXED BY makes preparation fail when the named index is gone or unusable,
// so renaming an index breaks opening a connection rather than quietly slowing a query. A null
// verified is treated like 4 where the two are coalesced, and FIND_ENTRY reports any other value
// as judged.
const char *const SQL[STATEMENTS] = {
    // A repeated id is a retry of a score already stored: nothing happens and the insert succeeds.
    "INSERT INTO entries(game, version, mode, option, name, score, extra, created, insert_id, verified, "
    "token,"
    " arrived_ms) VALUES(?, ?, ?, ?, ?, ?, ?, strftime('%s', 'now'), ?, ?9, ?10, ?11) ON CONFLICT DO NOTHING",
    "SELECT name, score, extra, verified, EXISTS(SELECT 1 FROM kept_replays k WHERE k.entry = entries.id)"
    " FROM entries INDEXED BY entries_best"
    " WHERE game = ? AND version = ? AND mode = ? AND option = ?"
    " AND (?6 = 0 OR verified = 1 OR (coalesce(verified, 4) = 4 AND ?7 <> ''"
    " AND EXISTS(SELECT 1 FROM names n WHERE n.name = entries.name AND n.key_hash = ?7)))"
    " ORDER BY score DESC, id LIMIT ?5",
    "SELECT name, score, extra, verified, EXISTS(SELECT 1 FROM kept_replays k WHERE k.entry = entries.id)"
    " FROM entries INDEXED BY entries_lowest"
    " WHERE game = ? AND version = ? AND mode = ? AND option = ?"
    " AND (?6 = 0 OR verified = 1 OR (coalesce(verified, 4) = 4 AND ?7 <> ''"
    " AND EXISTS(SELECT 1 FROM names n WHERE n.name = entries.name AND n.key_hash = ?7)))"
    " ORDER BY score, id LIMIT ?5",
    "SELECT name, score, extra, verified, EXISTS(SELECT 1 FROM kept_replays k WHERE k.entry = entries.id), id"
    " FROM entries INDEXED BY entries_player"
    " WHERE game = ? AND version = ? AND mode = ? AND option = ? AND name = ? AND (?6 = 0 OR verified = 1)"
    " ORDER BY score DESC, id LIMIT 1",
    "SELECT coalesce(sum(count), 0) FROM score_bands WHERE game = ? AND version = ? AND mode = ?"
    " AND option = ? AND level = ?5 AND band > ?6 AND band <= ?7",
    "SELECT count(*) FROM entries INDEXED BY entries_best WHERE game = ? AND version = ? AND mode = ?"
    " AND option = ? AND score BETWEEN ?5 AND ?6 AND (score > ?5 OR id < ?7)",
    "INSERT INTO score_bands VALUES(?, ?, ?, ?, ?, ?, ?) ON CONFLICT(game, version, mode, option, level, "
    "band)"
    " DO UPDATE SET count = count + excluded.count",
    "UPDATE entries SET verified = ? WHERE insert_id = ?",
    "SELECT id, coalesce(verified, 4) <> 4 FROM entries"
    " WHERE insert_id = ?5 AND game = ?1 AND version = ?2 AND mode = ?3 AND option = ?4",
    "INSERT INTO replays(entry, replay, lease_ms, queued) VALUES(?, ?, ?, ?) ON CONFLICT DO NOTHING",
    "SELECT r.entry, r.replay, r.attempts, e.insert_id, e.game, e.version, e.mode, e.option, e.score"
    " FROM replays r INDEXED BY replays_queued JOIN entries e ON e.id = r.entry"
    " WHERE r.taken_until IS NULL OR r.taken_until < ?1 ORDER BY r.queued LIMIT 1",
    "UPDATE replays SET taken_until = ?1 + lease_ms, lease = ?2, attempts = attempts + 1 WHERE entry = ?3",
    "DELETE FROM replays WHERE entry = ? AND lease = ?",
    "UPDATE entries SET verified = ? WHERE id = ?",
    "UPDATE replays SET taken_until = NULL WHERE entry = ? AND lease = ?",
    "SELECT count(*), min(queued) FROM replays",
    "SELECT count(*) FROM entries INDEXED BY entries_best WHERE game = ? AND version = ? AND mode = ?"
    " AND option = ? AND verified = 1 AND (score > ?5 OR (score = ?5 AND id < ?6))",
    "UPDATE issued SET open = 0 WHERE key_hash = ?5 AND game = ?1 AND version = ?2 AND mode = ?3"
    " AND option = ?4 AND open = 1",
    "INSERT INTO issued(token, game, version, mode, option, seed, key_hash, issued_ms, open)"
    " VALUES(?6, ?1, ?2, ?3, ?4, ?7, ?5, ?8, 1)",
    "INSERT INTO names(name, key_hash) VALUES(?, ?) ON CONFLICT DO NOTHING",
    "SELECT key_hash FROM names WHERE name = ?",
    "UPDATE issued SET used_id = ?7, open = 0 WHERE token = ?6 AND key_hash = ?5 AND game = ?1"
    " AND version = ?2 AND mode = ?3 AND option = ?4"
    " AND ((open = 1 AND used_id IS NULL AND issued_ms >= ?8) OR used_id = ?7)",
    // Asked when the token was not taken: it is open and unused, so only its age kept it from counting.
    "SELECT count(*) FROM issued WHERE token = ?6 AND key_hash = ?5 AND game = ?1 AND version = ?2"
    " AND mode = ?3 AND option = ?4 AND open = 1 AND used_id IS NULL",
    "SELECT i.seed, e.arrived_ms - i.issued_ms FROM entries e LEFT JOIN issued i ON i.token = e.token"
    " WHERE e.insert_id = ?5 AND e.game = ?1 AND e.version = ?2 AND e.mode = ?3 AND e.option = ?4",
    // The player's best two of its verified entries and the entry ?1 (about to be verified).
    "SELECT o.id FROM entries e JOIN entries o INDEXED BY entries_player ON o.game = e.game"
    " AND o.version = e.version AND o.mode = e.mode AND o.option = e.option AND o.name = e.name"
    " WHERE e.id = ?1 AND (o.verified = 1 OR o.id = ?1) ORDER BY o.score DESC, o.id LIMIT 2",
    "DELETE FROM kept_replays WHERE entry = ?",
    "INSERT INTO kept_replays(entry, sha256, replay) SELECT entry, ?3, replay FROM replays"
    " WHERE entry = ?1 AND lease = ?2",
    "SELECT k.replay, k.sha256 FROM kept_replays k WHERE k.entry = (SELECT id FROM entries"
    " INDEXED BY entries_player WHERE game = ? AND version = ? AND mode = ? AND option = ? AND name = ?5"
    " AND verified = 1 ORDER BY score DESC, id LIMIT 1)",
    "DELETE FROM kept_replays WHERE ?2 <> 1 AND entry IN (SELECT id FROM entries WHERE insert_id = ?1)",
    "INSERT INTO secrets(name, value) VALUES(?, ?) ON CONFLICT DO NOTHING",
    "SELECT value FROM secrets WHERE name = ?",
    "INSERT INTO daily_attempts VALUES(?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING",
    "SELECT insert_id FROM daily_attempts WHERE game = ? AND version = ? AND mode = ? AND option = ?"
    " AND key_hash = ?5",
};
// Long enough to ride out another process's commit, short enough never to hang a request.
constexpr int BUSY_TIMEOUT_MS = 5000;

// A handle together with its prepared statements, which belong to that handle and cannot be run on
// another. Both start out null, so a connection whose opening stopped halfway can still be
// destroyed: finalizing or closing null does nothing.
struct Connection {
    sqlite3 *db = nullptr;
    sqlite3_stmt *stmt[STATEMENTS] = {};

    // The statements go first because sqlite3_close refuses to close a handle that still has
    // unfinalized statements, which would leak the handle and its file locks.
    ~Connection()
    {
        for (sqlite3_stmt *s : stmt)
            sqlite3_finalize(s);
        sqlite3_close(db);
    }
};

// Counts of new entries by board, level and band, summed over a batch.
using BandKey = std::tuple<std::string, std::string, std::string, std::string, int, int64_t>;
using Bands = std::map<BandKey, int64_t>;

// Adds one to the entry's band at each level, from 1 to STORE_BAND_LEVELS. It takes the plain
// score, not the biased value of the score column; player_best removes the bias before calling
// store_band too, so both sides name the same bands.
void count_bands(const BOARD_KEY &board, uint64_t score, Bands *bands)
{
    for (int level = 1; level <= STORE_BAND_LEVELS; level++)
        (*bands)[BandKey(board.game, board.version, board.mode, board.option, level,
                         store_band(score, level))]++;
}

// Runs one or more statements separated by semicolons and stops at the first that fails. The
// message is copied at once, since the next call on the handle may replace it.
bool exec(sqlite3 *db, const char *sql, std::string *error)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    *error = sqlite3_errmsg(db);
    return false;
}

// Gives the first column of the first row, or -1 when the query fails or has no row.
// prepare_schema relies on this: a version of -1 matches none of the layouts it accepts, and a
// count of -1 does not pass for an existing table.
int single_int(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    int value = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        value = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return value;
}

// SQLITE_TRANSIENT makes SQLite take its own copy, so the string may change or go away before the
// statement runs. The length is passed explicitly, so the text does not end at an embedded zero
// byte.
void bind_text(sqlite3_stmt *stmt, int index, const std::string &text)
{
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Fills parameters 1 to 4, the place the board has in each statement this is called for; a
// statement's other values start at 5.
void bind_board(sqlite3_stmt *stmt, const BOARD_KEY &board)
{
    bind_text(stmt, 1, board.game);
    bind_text(stmt, 2, board.version);
    bind_text(stmt, 3, board.mode);
    bind_text(stmt, 4, board.option);
}

// A null column becomes an empty string. The text is fetched before its length, because
// sqlite3_column_bytes then reports the size of that same UTF-8 form.
std::string column_text(sqlite3_stmt *stmt, int column)
{
    const unsigned char *text = sqlite3_column_text(stmt, column);
    return text ? std::string(reinterpret_cast<const char *>(text), sqlite3_column_bytes(stmt, column))
                : std::string();
}

// Must follow each use of a cached statement. Without the reset a statement stopped at a row would
// keep its read open, and the old snapshot with it. Without the clearing, a parameter left unbound
// on purpose, such as the insert_id of a score without an id, would carry over the previous call's
// value instead of null.
void finish(sqlite3_stmt *stmt)
{
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
}

// Adds the counts to the bands with the statement ADD_BAND; inside the caller's transaction.
bool add_bands(sqlite3_stmt *add, const Bands &bands)
{
    // The map has already merged equal keys, so three new entries in the same band cost one upsert
    // that adds 3, not three upserts that add 1.
    for (const auto &band : bands) {
        const BandKey &key = band.first;
        bind_text(add, 1, std::get<0>(key));
        bind_text(add, 2, std::get<1>(key));
        bind_text(add, 3, std::get<2>(key));
        bind_text(add, 4, std::get<3>(key));
        sqlite3_bind_int(add, 5, std::get<4>(key));
        sqlite3_bind_int64(add, 6, std::get<5>(key));
        sqlite3_bind_int64(add, 7, band.second);
        // The result is kept before finish resets the statement, so the statement is ready for its
        // next use even when this step failed. The rows added before a failure go away with the
        // caller's rollback.
        bool done = sqlite3_step(add) == SQLITE_DONE;
        finish(add);
        if (!done)
            return false;
    }
    return true;
}

// Counts the entries of a database of the second layout into the new bands.
bool fill_bands(sqlite3 *db, std::string *error)
{
    // The sums are gathered in memory first and written after the scan. A database just created
    // has no entries, so this then adds nothing.
    Bands bands;
    sqlite3_stmt *read = nullptr, *add = nullptr;
    bool ok = sqlite3_prepare_v2(db, "SELECT game, version, mode, option, score FROM entries", -1, &read,
                                 nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, SQL[ADD_BAND], -1, &add, nullptr) == SQLITE_OK;
    // Starts as done so that the check after the loop has a defined value when a preparation
    // failed and the loop never ran.
    int rc = SQLITE_DONE;
    // The loop ends on the last row or on an error alike; only rc tells them apart, and a partial
    // count must not be stored as if it were complete.
    while (ok && (rc = sqlite3_step(read)) == SQLITE_ROW) {
        BOARD_KEY board{column_text(read, 0), column_text(read, 1), column_text(read, 2),
                        column_text(read, 3)};
        count_bands(board, static_cast<uint64_t>(sqlite3_column_int64(read, 4)) ^ STORE_SCORE_BIAS, &bands);
    }
    ok = ok && rc == SQLITE_DONE && add_bands(add, bands);
    // The message is read before the statements are finalized, as finalizing can change the
    // handle's current error.
    if (!ok)
        *error = sqlite3_errmsg(db);
    sqlite3_finalize(read);
    sqlite3_finalize(add);
    return ok;
}

// Creates the schema in a new database, brings an older layout up to date in place, and refuses a
// newer one.
bool prepare_schema(sqlite3 *db, std::string *error)
{
    // The write lock is taken before the version is read. Two processes starting on the same file
    // therefore go one after the other, and the second sees the finished schema instead of
    // creating it again.
    if (!exec(db, "BEGIN IMMEDIATE", error))
        return false;
    int version = single_int(db, "PRAGMA user_version");
    bool made = single_int(db, "SELECT count(*) FROM sqlite_master WHERE name = 'entries'") == 1;
    bool ok;
    // Version 0 means either a new file or the first release's table, and the presence of entries
    // tells which. A later version must have the table too: a file that claims version 3 without
    // it is refused, as are version 1, negative versions and versions above STORE_SCHEMA_VERSION.
    if (version == STORE_SCHEMA_VERSION && made) {
        ok = true;
    } else if (version == 0 || (version >= 2 && version < STORE_SCHEMA_VERSION && made)) {
        // Each step is skipped when the version already includes it. From version 3, say, the
        // first two groups are skipped, then ISSUED_AND_NAMES, KEPT_AND_SECRETS and DAILY_ATTEMPTS
        // run. DAILY_ATTEMPTS has no condition because this branch is entered only below the
        // current version; once a further layout is added it needs one as well. The version is
        // stamped last.
        ok = (version >= 2 ||
              (exec(db, made ? UPGRADE_FROM_FIRST : SCHEMA, error) && exec(db, INDEXES, error))) &&
             (version >= 3 || (exec(db, BANDS_AND_QUEUE, error) && fill_bands(db, error))) &&
             (version >= 4 || exec(db, ISSUED_AND_NAMES, error)) &&
             (version >= 5 || exec(db, KEPT_AND_SECRETS, error)) && exec(db, DAILY_ATTEMPTS, error) &&
             exec(db, ("PRAGMA user_version=" + std::to_string(STORE_SCHEMA_VERSION)).c_str(), error);
    } else {
        *error = "the database has schema version " + std::to_string(version) +
                 "; this service reads version " + std::to_string(STORE_SCHEMA_VERSION);
        ok = false;
    }
    if (!ok) {
        // Table changes and user_version are part of the transaction in SQLite, so a failed
        // upgrade leaves the old layout and the old version number in place.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    return exec(db, "COMMIT", error);
}

// Opens the file and prepares the whole set of statements. With first set it may also create the
// file and bring its schema up to date, so that call has to succeed before one without it can: the
// statements compile only against the current tables and indexes.
bool open_connection(const std::string &path, bool first, Connection *c, std::string *error)
{
    // NOMUTEX turns off SQLite's own locking of the handle, so two threads must never use one
    // connection at once; the pool's lease or memory_lock_ sees to that. Without CREATE a later
    // connection fails when the file is missing instead of making an empty database.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (first ? SQLITE_OPEN_CREATE : 0);
    // A failed open usually still returns a handle that carries the message, and the Connection's
    // destructor closes it. The handle is null only when SQLite could not allocate one.
    if (sqlite3_open_v2(path.c_str(), &c->db, flags, nullptr) != SQLITE_OK) {
        *error = c->db ? sqlite3_errmsg(c->db) : "out of memory";
        return false;
    }
    // Set before the first statement that may meet another connection's lock, so the switch to WAL
    // and the schema transaction wait for it rather than fail at once.
    sqlite3_busy_timeout(c->db, BUSY_TIMEOUT_MS);
    // WAL is a property of the file; the schema is made once by the first connection.
    if (first && (!exec(c->db, "PRAGMA journal_mode=WAL", error) || !prepare_schema(c->db, error)))
        return false;
    // This setting belongs to the connection, not the file, so it is repeated for each one. With
    // WAL it syncs the log at each commit, so a committed transaction survives a power loss. The
    // pooled connections need it as well, since in_write commits on them.
    if (!exec(c->db, "PRAGMA synchronous=FULL", error))
        return false;
    // Preparing here makes a mistake in a statement or a missing index show up when the connection
    // is opened, not in the middle of a request.
    for (int i = 0; i < STATEMENTS; i++) {
        if (sqlite3_prepare_v2(c->db, SQL[i], -1, &c->stmt[i], nullptr) != SQLITE_OK) {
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
    // Has to run before this process opens the database through SQLite: closing any descriptor of
    // a file drops the POSIX locks the process holds on that file, and the close below would take
    // SQLite's locks with it.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // The mode given to open counts only for a file it creates, so fchmod is what narrows a file
    // that already exists.
    if (fd < 0 || fchmod(fd, 0600) != 0) {
        *error = std::string("cannot make it private: ") + strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    close(fd);
    // The side files are missing for a new database or after a clean close, so ENOENT is no error
    // here. Those that an earlier run left behind may have a wider mode.
    for (const char *suffix : {"-wal", "-shm"}) {
        std::string side = path + suffix;
        if (chmod(side.c_str(), 0600) != 0 && errno != ENOENT) {
            *error = "cannot make " + side + " private: " + strerror(errno);
            return false;
        }
    }
    return true;
}

// The name, score, extra, verified and replay columns, in that order.
STORED_ENTRY column_entry(sqlite3_stmt *stmt)
{
    // Reads only columns 0 to 4, so a statement may append more, as PLAYER_BEST does with the id.
    // The xor with STORE_SCORE_BIAS undoes the one made in insert_one and gives back the unsigned
    // score. A null verdict means unchecked, the form in which insert_one leaves a score without a
    // token.
    STORED_ENTRY entry;
    entry.name = column_text(stmt, 0);
    entry.score = static_cast<uint64_t>(sqlite3_column_int64(stmt, 1)) ^ STORE_SCORE_BIAS;
    entry.extra = column_text(stmt, 2);
    entry.verdict = sqlite3_column_type(stmt, 3) == SQLITE_NULL
                        ? STORE_UNCHECKED
                        : store_verdict_of(sqlite3_column_int(stmt, 3));
    entry.replay = sqlite3_column_int(stmt, 4) != 0;
    return entry;
}

// True when the statement ran; *added true when it stored a new entry (not a retried id).
bool insert_one(Connection *c, const INSERT_REQUEST &request, bool *added)
{
    // Must run inside the caller's transaction, so that the entry and its band counts are stored
    // together or not at all. Parameters 8, 9 and 10 stay null unless bound below, which works
    // because finish cleared the last call's values.
    sqlite3_stmt *stmt = c->stmt[INSERT];
    bind_board(stmt, request.board);
    bind_text(stmt, 5, request.name);
    sqlite3_bind_int64(stmt, 6, static_cast<sqlite3_int64>(request.score ^ STORE_SCORE_BIAS));
    bind_text(stmt, 7, request.extra);
    if (!request.id.empty())
        bind_text(stmt, 8, request.id);
    // A game played on an issued seed waits for its replay; any other is unchecked from the start.
    if (!request.token.empty()) {
        sqlite3_bind_int(stmt, 9, STORE_PENDING_CODE);
        bind_text(stmt, 10, request.token);
    }
    sqlite3_bind_int64(stmt, 11, clock_now_ms());
    // The step ends in SQLITE_DONE for a new row and for a repeated id alike; the number of
    // changed rows, 1 or 0, tells them apart. It has to be read before another statement changes
    // it.
    bool done = sqlite3_step(stmt) == SQLITE_DONE;
    *added = done && sqlite3_changes(c->db) == 1;
    finish(stmt);
    return done;
}

// One single-row statement whose first column is a count.
int64_t count_of(sqlite3_stmt *stmt, bool *ok)
{
    // Clears *ok on failure and never sets it, so a caller can run several counts against one flag
    // and test it once at the end. A failed count adds 0.
    int64_t n = 0;
    if (sqlite3_step(stmt) == SQLITE_ROW)
        n = sqlite3_column_int64(stmt, 0);
    else
        *ok = false;
    finish(stmt);
    return n;
}

// Runs a statement that changes rows; the number changed, or -1 when it failed.
int changes_of(Connection *c, sqlite3_stmt *stmt)
{
    // For an update this counts the rows that matched, even when the new value equals the old one.
    // For an insert with ON CONFLICT DO NOTHING, 0 means the row was already there, which callers
    // tell apart from the -1 of an error.
    int n = sqlite3_step(stmt) == SQLITE_DONE ? sqlite3_changes(c->db) : -1;
    finish(stmt);
    return n;
}

// For a database file, commit alone uses writer_ and takes no lock, so it must be called from one
// thread at a time. The other operations, including those that write, run on pooled connections
// through with_reader or in_write and rely on SQLite's write lock against commit. For an in-memory
// database they all share writer_ under memory_lock_. open must have succeeded before anything
// else is called.
class SqliteStore : public StoreBackend
{
  public:
    // The factory uses path_, which is declared before readers_ and so is set by the time it could
    // run. It passes first as false: pooled connections neither create the file nor touch the
    // schema, but count on open having done so.
    SqliteStore(const std::string &path, int pool)
        : path_(path), memory_(path == ":memory:"),
          readers_(static_cast<size_t>(pool), [this](std::string *error) {
              // When opening fails, c goes out of scope here and its destructor closes whatever
              // part had been opened.
              auto c = std::make_unique<Connection>();
              return open_connection(path_, false, c.get(), error) ? std::move(c) : nullptr;
          })
    {
    }

    // The file's mode is settled before SQLite opens it, because the -wal and -shm files SQLite
    // makes take their mode from the database file. An in-memory database has no file to protect.
    bool open(std::string *error)
    {
        if (!memory_ && !make_private(path_, error))
            return false;
        writer_ = std::make_unique<Connection>();
        return open_connection(path_, true, writer_.get(), error);
    }

    // Stores the whole batch or none of it. After a false the same batch can be sent again:
    // entries that carry an id cannot be stored twice.
    bool commit(const std::vector<const INSERT_REQUEST *> &batch) override
    {
        // The lock is built unlocked and taken only for an in-memory database, where requests use
        // this same connection and would otherwise end up inside this transaction.
        std::unique_lock<std::mutex> hold(memory_lock_, std::defer_lock);
        if (memory_)
            hold.lock();
        sqlite3 *db = writer_->db;
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        // Only rows that were really added are counted, so a retried id does not raise its band a
        // second time. Writing the counts in the same transaction keeps the ranks in step with the
        // entries.
        Bands bands;
        bool ok = true;
        for (size_t i = 0; ok && i < batch.size(); i++) {
            bool added = false;
            ok = insert_one(writer_.get(), *batch[i], &added);
            if (added)
                count_bands(batch[i]->board, batch[i]->score, &bands);
        }
        if (ok && add_bands(writer_->stmt[ADD_BAND], bands) &&
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
            return true;
        // Reached after a failed insert, a failed band or a failed COMMIT. Its own result is
        // ignored, because after some errors SQLite has already rolled back by itself.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }

    // With verified_only the list holds the verified entries, plus those not yet judged whose name
    // is registered to owner_hash, so players can see their own waiting scores. Rows are appended
    // to out, and after a false some of them may already be there.
    bool top(const BOARD_KEY &board, bool ascend, int limit, bool verified_only,
             const std::string &owner_hash, std::vector<STORED_ENTRY> *out) override
    {
        return with_reader([&](Connection *c) {
            sqlite3_stmt *stmt = c->stmt[ascend ? TOP_LOWEST : TOP_BEST];
            bind_board(stmt, board);
            sqlite3_bind_int(stmt, 5, limit);
            sqlite3_bind_int(stmt, 6, verified_only);
            bind_text(stmt, 7, owner_hash);
            int rc;
            // Leaving the loop is no proof of success: the list is complete only when the last
            // step said SQLITE_DONE.
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
                out->push_back(column_entry(stmt));
            finish(stmt);
            return rc == SQLITE_DONE;
        });
    }

    // Finds the player's highest score, the earliest one among equals, and its rank: the number of
    // entries ahead plus one, so nobody ahead gives rank 1. When the player has no entry, *found,
    // *best and *rank are left as they were, so the caller sets *found to false first.
    bool player_best(const BOARD_KEY &board, const std::string &name, bool verified_only, bool *found,
                     STORED_ENTRY *best, uint64_t *rank) override
    {
        return with_reader([&](Connection *c) {
            // One read transaction, so the rank is counted against the same rows the best came from.
            if (sqlite3_exec(c->db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
                return false;
            sqlite3_stmt *stmt = c->stmt[PLAYER_BEST];
            bind_board(stmt, board);
            bind_text(stmt, 5, name);
            sqlite3_bind_int(stmt, 6, verified_only);
            int rc = sqlite3_step(stmt);
            sqlite3_int64 stored = 0, id = 0;
            if (rc == SQLITE_ROW) {
                *best = column_entry(stmt);
                // The raw column value and the id are kept as well, because the counting
                // statements compare against the stored, biased score and break ties by id.
                stored = sqlite3_column_int64(stmt, 1);
                id = sqlite3_column_int64(stmt, 5);
            }
            // Resetting this statement does not let the snapshot go; the open transaction holds it
            // until the COMMIT below.
            finish(stmt);
            bool ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
            // Among the verified alone the bands, which count every entry, do not apply.
            if (rc == SQLITE_ROW && verified_only) {
                // This reads the index entries ahead of the score one by one, so it costs more the
                // lower the player stands. The bands below avoid that for the unfiltered rank.
                stmt = c->stmt[VERIFIED_AHEAD];
                bind_board(stmt, board);
                sqlite3_bind_int64(stmt, 5, stored);
                sqlite3_bind_int64(stmt, 6, id);
                *rank = static_cast<uint64_t>(count_of(stmt, &ok)) + 1;
                *found = ok;
            } else if (rc == SQLITE_ROW) {
                // The bands were counted from plain scores, so the bias comes off before
                // store_band is called, while NEIGHBOURS_AHEAD below still gets the stored form.
                uint64_t score = static_cast<uint64_t>(stored) ^ STORE_SCORE_BIAS;
                int64_t ahead = 0;
                // Each level counts the higher bands that differ from the player's in the last
                // eight bits only. For band 0x1234 these are 0x1235 to 0x12ff, at most 255 rows of
                // score_bands. Bands above 0x12ff are left to the next level, so the ranges must
                // neither overlap nor leave a gap: one band of a level has to span 256 of the
                // level below.
                for (int level = 1; ok && level <= STORE_BAND_LEVELS; level++) {
                    int64_t band = store_band(score, level);
                    stmt = c->stmt[BANDS_AHEAD];
                    bind_board(stmt, board);
                    sqlite3_bind_int(stmt, 5, level);
                    sqlite3_bind_int64(stmt, 6, band);
                    sqlite3_bind_int64(stmt, 7, band | 0xff);
                    ahead += count_of(stmt, &ok);
                }
                // The entries too close for the first level: those from the stored score up to the
                // same value with its last eight bits set. A stored score ending in 0x10 is
                // compared with endings 0x10 to 0xff. On an equal score the lower id is ahead, so
                // the entry does not count itself.
                stmt = c->stmt[NEIGHBOURS_AHEAD];
                bind_board(stmt, board);
                sqlite3_bind_int64(stmt, 5, stored);
                sqlite3_bind_int64(stmt, 6, stored | 0xff);
                sqlite3_bind_int64(stmt, 7, id);
                ahead += count_of(stmt, &ok);
                *rank = static_cast<uint64_t>(ahead) + 1;
                *found = ok;
            }
            // Also runs after a failed count, so the connection does not go on to its next user
            // inside an open transaction.
            sqlite3_exec(c->db, "COMMIT", nullptr, nullptr, nullptr);
            return ok;
        });
    }

    // Sets the verdict of the entry with this client id. An update that matches no row is not an
    // error: it gives STORE_NO_SUCH_ID.
    STORE_MARK set_verdict(const std::string &id, STORE_VERDICT verdict) override
    {
        STORE_MARK mark = STORE_MARK_FAILED;
        in_write([&](Connection *c) {
            // An entry no longer verified keeps no replay.
            sqlite3_stmt *stmt = c->stmt[KEEP_DROP_UNVERIFIED];
            bind_text(stmt, 1, id);
            // The statement deletes only when this code is not 1, the code of a verified entry, so
            // confirming an entry keeps its replay.
            sqlite3_bind_int(stmt, 2, store_verdict_code(verdict));
            if (changes_of(c, stmt) < 0)
                return false;
            // Unchecked is stored as null, not as a code, because null is what column_entry reads
            // back as STORE_UNCHECKED.
            stmt = c->stmt[SET_VERDICT];
            if (verdict == STORE_UNCHECKED)
                sqlite3_bind_null(stmt, 1);
            else
                sqlite3_bind_int(stmt, 1, store_verdict_code(verdict));
            bind_text(stmt, 2, id);
            int changed = changes_of(c, stmt);
            if (changed >= 0)
                mark = changed > 0 ? STORE_MARKED : STORE_NO_SUCH_ID;
            return changed >= 0;
        });
        return mark;
    }

    // Queues a replay for an entry that has no verdict yet. The id has to belong to an entry of
    // the same board; an id known on another board counts as unknown. The reason is noted in
    // queued as the work goes on, and it is replaced by STORE_QUEUE_FAILED when the transaction
    // does not commit.
    STORE_QUEUED queue_replay(const std::string &id, const BOARD_KEY &board, std::string_view replay,
                              int64_t lease_ms) override
    {
        STORE_QUEUED queued = STORE_QUEUE_FAILED;
        bool committed = in_write([&](Connection *c) {
            sqlite3_stmt *stmt = c->stmt[FIND_ENTRY];
            bind_board(stmt, board);
            bind_text(stmt, 5, id);
            int rc = sqlite3_step(stmt);
            int64_t entry = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
            bool judged = rc == SQLITE_ROW && sqlite3_column_int(stmt, 1);
            finish(stmt);
            if (rc == SQLITE_DONE)
                queued = STORE_QUEUE_NO_SUCH_ID;
            // No such entry is an answer, not an error, so this returns true and commits an empty
            // transaction; otherwise the answer would be turned into a failure below.
            if (rc != SQLITE_ROW)
                return rc == SQLITE_DONE;
            if (judged) {
                queued = STORE_QUEUE_JUDGED;
                return true;
            }
            stmt = c->stmt[QUEUE_REPLAY];
            sqlite3_bind_int64(stmt, 1, entry);
            // SQLITE_STATIC avoids copying the replay. It is allowed because the bytes outlive the
            // step, and changes_of clears the binding before this returns.
            sqlite3_bind_blob64(stmt, 2, replay.data(), replay.size(), SQLITE_STATIC);
            sqlite3_bind_int64(stmt, 3, lease_ms);
            sqlite3_bind_int64(stmt, 4, clock_now_ms());
            int changed = changes_of(c, stmt);
            // An entry has one place in the queue. A second replay for it changes nothing, the
            // first one's bytes stay, and the caller gets STORE_QUEUE_ALREADY. A change count of
            // -1 also lands here, but the false returned next makes it a failure.
            queued = changed == 1 ? STORE_QUEUE_ADDED : STORE_QUEUE_ALREADY;
            return changed >= 0;
        });
        return committed ? queued : STORE_QUEUE_FAILED;
    }

    // Hands out the replay that was queued first among those that are free or whose lease has run
    // out. An empty queue gives true with *found false, and job is meaningful only when *found is
    // true. The lease number should differ from take to take, since judge_replay and
    // release_replay know the holder by it alone.
    bool take_replay(uint64_t lease, STORE_JOB *job, bool *found) override
    {
        bool taken = false;
        bool committed = in_write([&](Connection *c) {
            // One reading of the clock serves both the search and the new lease. Taken at 1000
            // with lease_ms 500, a job is held until 1500 inclusive and can be taken again from
            // 1501.
            int64_t now = clock_now_ms();
            sqlite3_stmt *stmt = c->stmt[TAKE_FIND];
            sqlite3_bind_int64(stmt, 1, now);
            int rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW) {
                job->entry = sqlite3_column_int64(stmt, 0);
                // The blob pointer is valid only until the statement is reset, so the bytes are
                // copied into the job before finish.
                const void *bytes = sqlite3_column_blob(stmt, 1);
                job->replay.assign(static_cast<const char *>(bytes),
                                   bytes ? static_cast<size_t>(sqlite3_column_bytes(stmt, 1)) : 0);
                // The row still holds the count before this take and TAKE_MARK raises it next, so
                // the job is given the raised number: 1 on the first take.
                job->attempts = sqlite3_column_int(stmt, 2) + 1;
                job->id = column_text(stmt, 3);
                job->board = {column_text(stmt, 4), column_text(stmt, 5), column_text(stmt, 6),
                              column_text(stmt, 7)};
                job->score = static_cast<uint64_t>(sqlite3_column_int64(stmt, 8)) ^ STORE_SCORE_BIAS;
                job->lease = lease;
            }
            finish(stmt);
            if (rc != SQLITE_ROW)
                return rc == SQLITE_DONE;
            stmt = c->stmt[TAKE_MARK];
            sqlite3_bind_int64(stmt, 1, now);
            sqlite3_bind_int64(stmt, 2, static_cast<int64_t>(lease));
            sqlite3_bind_int64(stmt, 3, job->entry);
            taken = changes_of(c, stmt) == 1;
            return taken;
        });
        *found = committed && taken;
        return committed;
    }

    // Stores the verdict and removes the replay from the queue in one transaction, so a crash
    // cannot leave one without the other. It fails when another take has replaced the lease. A
    // lease that merely ran out still counts until then.
    bool judge_replay(const STORE_JOB &job, STORE_VERDICT verdict, const std::string &sha256) override
    {
        return in_write([&](Connection *c) {
            // Comes before JUDGE_DROP because KEEP_ADD copies the replay out of the queue row that
            // JUDGE_DROP deletes.
            if (verdict == STORE_VERIFIED && !keep_if_best(c, job, sha256))
                return false;
            sqlite3_stmt *stmt = c->stmt[JUDGE_DROP];
            sqlite3_bind_int64(stmt, 1, job.entry);
            sqlite3_bind_int64(stmt, 2, static_cast<int64_t>(job.lease));
            // No row deleted means the lease is no longer this job's, and returning false also
            // undoes what keep_if_best did.
            if (changes_of(c, stmt) != 1)
                return false;
            stmt = c->stmt[JUDGE_SET];
            sqlite3_bind_int(stmt, 1, store_verdict_code(verdict));
            sqlite3_bind_int64(stmt, 2, job.entry);
            return changes_of(c, stmt) == 1;
        });
    }

    // Gives the kept replay of the player's best verified entry. No row comes back both when the
    // player has no verified entry and when that entry has no kept replay; either way the result
    // is true and *found is not touched.
    bool player_replay(const BOARD_KEY &board, const std::string &name, bool *found,
                       STORE_REPLAY *replay) override
    {
        return with_reader([&](Connection *c) {
            sqlite3_stmt *stmt = c->stmt[KEPT_OF_PLAYER];
            bind_board(stmt, board);
            bind_text(stmt, 5, name);
            int rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW) {
                const void *bytes = sqlite3_column_blob(stmt, 0);
                replay->bytes.assign(static_cast<const char *>(bytes),
                                     bytes ? static_cast<size_t>(sqlite3_column_bytes(stmt, 0)) : 0);
                replay->sha256 = column_text(stmt, 1);
                *found = true;
            }
            finish(stmt);
            return rc == SQLITE_ROW || rc == SQLITE_DONE;
        });
    }

    // Frees the job for the next take before its lease runs out. The queued time and the attempts
    // stay, so it returns to its old place in the order. A lease that has been replaced matches no
    // row, which still counts as success. One update commits by itself, so no in_write is needed.
    bool release_replay(const STORE_JOB &job) override
    {
        return with_reader([&](Connection *c) {
            sqlite3_stmt *stmt = c->stmt[RELEASE];
            sqlite3_bind_int64(stmt, 1, job.entry);
            sqlite3_bind_int64(stmt, 2, static_cast<int64_t>(job.lease));
            return changes_of(c, stmt) >= 0;
        });
    }

    // Closes the key's open games on this board before adding the new one, so a key has at most
    // one open game a board. A token that already exists makes the insert fail, and the rollback
    // then opens the earlier game again.
    bool issue_game(const BOARD_KEY &board, const std::string &key_hash, uint64_t seed,
                    const std::string &token) override
    {
        return in_write([&](Connection *c) {
            sqlite3_stmt *stmt = c->stmt[ISSUE_CLOSE];
            bind_board(stmt, board);
            bind_text(stmt, 5, key_hash);
            if (changes_of(c, stmt) < 0)
                return false;
            stmt = c->stmt[ISSUE_ADD];
            bind_board(stmt, board);
            bind_text(stmt, 5, key_hash);
            bind_text(stmt, 6, token);
            sqlite3_bind_int64(stmt, 7, static_cast<sqlite3_int64>(seed ^ STORE_SCORE_BIAS));
            sqlite3_bind_int64(stmt, 8, clock_now_ms());
            return changes_of(c, stmt) == 1;
        });
    }

    // Checks that the score may use its name and, if it has one, its token. Returning false from
    // the work rolls back a name registered a moment earlier, so a score refused for its token
    // does not take the name, while claimed still carries the reason out.
    STORE_CLAIM claim(const INSERT_REQUEST &request, const std::string &key_hash,
                      int64_t lifetime_ms) override
    {
        STORE_CLAIM claimed = STORE_CLAIM_FAILED;
        in_write([&](Connection *c) {
            sqlite3_stmt *stmt;
            // The insert leaves an existing owner alone, and reading the owner back afterwards
            // covers both cases: a name just registered and one registered before. Without a key
            // nothing is registered, but a name that someone owns is still refused.
            if (!key_hash.empty()) {
                stmt = c->stmt[NAME_ADD];
                bind_text(stmt, 1, request.name);
                bind_text(stmt, 2, key_hash);
                if (changes_of(c, stmt) < 0)
                    return false;
            }
            stmt = c->stmt[NAME_OWNER];
            bind_text(stmt, 1, request.name);
            int rc = sqlite3_step(stmt);
            std::string owner = rc == SQLITE_ROW ? column_text(stmt, 0) : "";
            finish(stmt);
            if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                return false;
            if (rc == SQLITE_ROW && owner != key_hash) {
                claimed = STORE_NAME_TAKEN;
                return false;
            }
            // The first use needs an open, unused game that is young enough: with a lifetime of
            // 60000 ms at time 100000, one issued at 40000 or later. A token already used by this
            // same id matches again whatever its age, so a retried score is not turned away.
            if (!request.token.empty()) {
                stmt = c->stmt[TOKEN_USE];
                bind_board(stmt, request.board);
                bind_text(stmt, 5, key_hash);
                bind_text(stmt, 6, request.token);
                bind_text(stmt, 7, request.id);
                sqlite3_bind_int64(stmt, 8, clock_now_ms() - lifetime_ms);
                int changed = changes_of(c, stmt);
                // The same zero covers several causes. A token that is this key's, on this board,
                // open and unused can only have failed on its age; anything else is reported as
                // refused.
                if (changed == 0) {
                    stmt = c->stmt[TOKEN_EXPIRED];
                    bind_board(stmt, request.board);
                    bind_text(stmt, 5, key_hash);
                    bind_text(stmt, 6, request.token);
                    bool ok = true;
                    int64_t expired = count_of(stmt, &ok);
                    claimed = !ok ? STORE_CLAIM_FAILED : expired ? STORE_TOKEN_EXPIRED : STORE_TOKEN_REFUSED;
                    return false;
                }
                if (changed != 1)
                    return false;
            }
            claimed = STORE_CLAIMED;
            return true;
        });
        return claimed;
    }

    // *owner is written only when the name has an owner. *owned is also false after an error, so
    // the return value has to be checked first.
    bool name_owner(const std::string &name, bool *owned, std::string *owner) override
    {
        return with_reader([&](Connection *c) {
            sqlite3_stmt *stmt = c->stmt[NAME_OWNER];
            bind_text(stmt, 1, name);
            int rc = sqlite3_step(stmt);
            *owned = rc == SQLITE_ROW;
            if (*owned)
                *owner = column_text(stmt, 0);
            finish(stmt);
            return rc == SQLITE_ROW || rc == SQLITE_DONE;
        });
    }

    // Looks up the entry and, through its token, the issued game. The left join still returns a
    // row for an entry without one, so found can be true while issued is not set.
    bool issued_game(const std::string &id, const BOARD_KEY &board, STORE_GAME *game) override
    {
        return with_reader([&](Connection *c) {
            sqlite3_stmt *stmt = c->stmt[ISSUED_GAME];
            bind_board(stmt, board);
            bind_text(stmt, 5, id);
            int rc = sqlite3_step(stmt);
            game->found = rc == SQLITE_ROW;
            // The seed column of issued cannot be null, so a null here means that no issued game
            // was joined.
            if (rc == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
                game->issued = true;
                game->seed = static_cast<uint64_t>(sqlite3_column_int64(stmt, 0)) ^ STORE_SCORE_BIAS;
                // The time between issue and arrival, from milliseconds to seconds: 65500 becomes
                // 65.5. It includes any delay in sending the score, as arrived_ms is set when the
                // score is stored.
                game->play_seconds = static_cast<double>(sqlite3_column_int64(stmt, 1)) / 1000.0;
            }
            finish(stmt);
            return rc == SQLITE_ROW || rc == SQLITE_DONE;
        });
    }

    // The depth includes replays that are currently taken, since a row leaves the queue only when
    // it is judged. For an empty queue the oldest time is null and *oldest_seconds is left as the
    // caller set it.
    bool queue_stats(uint64_t *depth, double *oldest_seconds) override
    {
        return with_reader([&](Connection *c) {
            sqlite3_stmt *stmt = c->stmt[QUEUE_STATS];
            bool ok = sqlite3_step(stmt) == SQLITE_ROW;
            if (ok) {
                *depth = static_cast<uint64_t>(sqlite3_column_int64(stmt, 0));
                if (sqlite3_column_type(stmt, 1) != SQLITE_NULL)
                    *oldest_seconds =
                        static_cast<double>(clock_now_ms() - sqlite3_column_int64(stmt, 1)) / 1000.0;
            }
            finish(stmt);
            return ok;
        });
    }

    // The first value stored under a name stays. fresh is only a candidate, and the stored value
    // is read back in the same transaction, so callers racing to create a secret, even from
    // different processes, end up with the same one.
    bool secret(const std::string &name, const std::string &fresh, std::string *value) override
    {
        return in_write([&](Connection *c) {
            sqlite3_stmt *stmt = c->stmt[SECRET_ADD];
            bind_text(stmt, 1, name);
            sqlite3_bind_blob64(stmt, 2, fresh.data(), fresh.size(), SQLITE_STATIC);
            if (changes_of(c, stmt) < 0)
                return false;
            stmt = c->stmt[SECRET_GET];
            bind_text(stmt, 1, name);
            bool found = sqlite3_step(stmt) == SQLITE_ROW;
            if (found) {
                const void *bytes = sqlite3_column_blob(stmt, 0);
                value->assign(static_cast<const char *>(bytes),
                              bytes ? static_cast<size_t>(sqlite3_column_bytes(stmt, 0)) : 0);
            }
            finish(stmt);
            return found;
        });
    }

    // Each key has one counted attempt a board, held by the id that came first. If id a comes
    // first and then b, a is counted and b gets STORE_DAILY_SPENT; a sent again is counted once
    // more, so a retry does not lose its attempt.
    STORE_DAILY count_daily(const BOARD_KEY &board, const std::string &key_hash,
                            const std::string &id) override
    {
        STORE_DAILY counted = STORE_DAILY_FAILED;
        in_write([&](Connection *c) {
            sqlite3_stmt *stmt = c->stmt[DAILY_ADD];
            bind_board(stmt, board);
            bind_text(stmt, 5, key_hash);
            bind_text(stmt, 6, id);
            if (changes_of(c, stmt) < 0)
                return false;
            stmt = c->stmt[DAILY_GET];
            bind_board(stmt, board);
            bind_text(stmt, 5, key_hash);
            bool found = sqlite3_step(stmt) == SQLITE_ROW;
            if (found)
                counted = column_text(stmt, 0) == id ? STORE_DAILY_COUNTED : STORE_DAILY_SPENT;
            finish(stmt);
            return found;
        });
        return counted;
    }

    bool daily_spent(const BOARD_KEY &board, const std::string &key_hash, bool *spent) override
    {
        return with_reader([&](Connection *c) {
            sqlite3_stmt *stmt = c->stmt[DAILY_GET];
            bind_board(stmt, board);
            bind_text(stmt, 5, key_hash);
            int rc = sqlite3_step(stmt);
            *spent = rc == SQLITE_ROW;
            finish(stmt);
            return rc == SQLITE_ROW || rc == SQLITE_DONE;
        });
    }

    size_t pool_in_use() override { return readers_.in_use(); }

    // Describes how SQLite would run the statement that top uses, one line a step; column 3 of the
    // result is the readable text. Parameters may stay unbound, as the statement is only
    // explained. A failure leaves the plan empty.
    std::string query_plan(bool ascend) override
    {
        std::string plan;
        with_reader([&](Connection *c) {
            std::string sql = std::string("EXPLAIN QUERY PLAN ") + SQL[ascend ? TOP_LOWEST : TOP_BEST];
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
    // Inside the judging transaction, before the replay leaves the queue: when the entry is to be
    // its player's best verified entry, its replay is kept and the previous best's dropped.
    bool keep_if_best(Connection *c, const STORE_JOB &job, const std::string &sha256)
    {
        // BEST_TWO ranks the entry as if it were verified already, because JUDGE_SET runs later.
        // If entry 7 is verified with 900 and entry 12 scores 950, the result is 12, 7: the replay
        // of 7 is dropped and that of 12 kept. With 900 the earlier entry wins the tie, the result
        // is 7, 12, and nothing changes.
        sqlite3_stmt *stmt = c->stmt[BEST_TWO];
        sqlite3_bind_int64(stmt, 1, job.entry);
        int64_t best[2] = {0, 0};
        int rows = 0, rc = SQLITE_DONE;
        while (rows < 2 && (rc = sqlite3_step(stmt)) == SQLITE_ROW)
            best[rows++] = sqlite3_column_int64(stmt, 0);
        finish(stmt);
        // With two rows the loop stops before SQLite reports the end, so rc is checked only when
        // fewer came back.
        if (rows < 2 && rc != SQLITE_DONE)
            return false;
        if (rows == 0 || best[0] != job.entry)
            return true;
        if (rows == 2) {
            stmt = c->stmt[KEEP_DROP];
            sqlite3_bind_int64(stmt, 1, best[1]);
            if (changes_of(c, stmt) < 0)
                return false;
        }
        stmt = c->stmt[KEEP_ADD];
        sqlite3_bind_int64(stmt, 1, job.entry);
        sqlite3_bind_int64(stmt, 2, static_cast<int64_t>(job.lease));
        bind_text(stmt, 3, sha256);
        // The replay is copied only while the lease still matches. Zero rows means that the job
        // was taken over, and the false makes judge_replay roll back.
        return changes_of(c, stmt) == 1;
    }

    // Runs work on a connection of the pool, or on the one connection of an in-memory database.
    template <typename Work> bool with_reader(Work work)
    {
        // The mutex is not recursive, so work must not call another method of the store: with an
        // in-memory database that would deadlock.
        if (memory_) {
            std::lock_guard<std::mutex> hold(memory_lock_);
            return work(writer_.get());
        }
        // A pool that cannot supply a connection gives null, which is reported as a failure
        // without running work.
        StoreLease<Connection> lease(readers_);
        return lease.get() && work(lease.get());
    }

    // Runs work in a write transaction of its own, committed only when work returns true. SQLite
    // has one writer at a time, which makes the queue's take as exclusive as a row lock would.
    template <typename Work> bool in_write(Work work)
    {
        // BEGIN IMMEDIATE waits for the write lock up front, within the busy timeout. A plain
        // BEGIN that reads and then writes can fail at once when another connection has committed
        // in between. Work may run and still be rolled back, so what it stores through captured
        // references is not undone with the rows.
        return with_reader([&](Connection *c) {
            if (sqlite3_exec(c->db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
                return false;
            if (work(c) && sqlite3_exec(c->db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
                return true;
            sqlite3_exec(c->db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        });
    }

    std::string path_;
    // An in-memory database exists only inside its one connection, which every request shares.
    bool memory_;
    // Guards writer_ for an in-memory database only; with a file it is never locked.
    std::mutex memory_lock_;
    // Null until open runs.
    std::unique_ptr<Connection> writer_;
    // Its factory holds a pointer to this store, so the store must stay at one address, which the
    // mutex member ensures by making the class neither copyable nor movable.
    StorePool<Connection> readers_;
};

} // namespace

// Returns null with *error set when the file cannot be made private or opened, or when its schema
// is not accepted. The store is then destroyed here, which closes a half-opened writer.
std::unique_ptr<StoreBackend> store_sqlite_open(const std::string &path, int pool, std::string *error)
{
    auto store = std::make_unique<SqliteStore>(path, pool);
    if (!store->open(error))
        return nullptr;
    return store;
}
