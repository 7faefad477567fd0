// Scratch PostgreSQL servers for tests, and reading back what the service stored.
#include "support/net_db.h"

#include "support/test_env.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{

// Stored scores carry their top bit flipped, in both databases.
constexpr uint64_t SCORE_BIAS = 0x8000000000000000ull;

// Runs the command through the shell and collects its standard output alone; a caller that wants
// the error text redirects it in the command. *status is the exit code, or -1 when the command
// could not be started or did not exit normally.
std::string run_command(const std::string &command, int *status)
{
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) {
        *status = -1;
        return out;
    }
    char chunk[512];
    size_t n;
    // Reads to the end before pclose(), so a command with much output cannot block on a full pipe
    // while it is being waited for.
    while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        out.append(chunk, n);
    int raw = pclose(pipe);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

std::string scratch_script()
{
    return test_source_dir() + "/tests/support/postgres-scratch.sh";
}

std::unique_ptr<NetPostgres> &shared()
{
    // Destroyed at exit, which stops the server and removes its folder.
    static std::unique_ptr<NetPostgres> server;
    return server;
}

bool postgres_scores(const std::string &uri, std::vector<uint64_t> *scores, std::string *error)
{
    PGconn *conn = PQconnectdb(uri.c_str());
    // A failed connection leaves r null, which libpq reads as a fatal error and PQclear() accepts,
    // so both kinds of failure take the same path below.
    PGresult *r = PQstatus(conn) == CONNECTION_OK ? PQexec(conn, "SELECT score FROM entries") : nullptr;
    bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok)
        *error = PQerrorMessage(conn);
    // The column is signed, so the text is parsed as signed and the top bit is flipped back. A
    // score of 5 is stored as -9223372036854775803, whose bits are 0x8000000000000005, and the XOR
    // gives 5 again.
    for (int row = 0; ok && row < PQntuples(r); row++)
        scores->push_back(static_cast<uint64_t>(strtoll(PQgetvalue(r, row, 0), nullptr, 10)) ^ SCORE_BIAS);
    PQclear(r);
    PQfinish(conn);
    return ok;
}

bool sqlite_scores(const std::string &path, std::vector<uint64_t> *scores, std::string *error)
{
    sqlite3 *db = nullptr;
    // Read-only, so looking at a database neither creates a missing file nor changes one. SQLite
    // can hand back a handle even when opening fails; it carries the message and still has to be
    // closed.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        *error = db ? sqlite3_errmsg(db) : "cannot open";
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt *stmt = nullptr;
    // The check answers with one row, "ok", for a sound file and with descriptions of the damage
    // otherwise. It runs before the scores are read, so a damaged database is reported and not
    // half believed.
    bool ok = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
              sqlite3_step(stmt) == SQLITE_ROW &&
              std::string(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))) == "ok";
    sqlite3_finalize(stmt);
    // Should the next prepare not be reached, the last finalize gets null, which it ignores, and
    // not the statement already released.
    stmt = nullptr;
    if (!ok) {
        *error = "integrity check failed";
    } else if (sqlite3_prepare_v2(db, "SELECT score FROM entries", -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW)
            scores->push_back(static_cast<uint64_t>(sqlite3_column_int64(stmt, 0)) ^ SCORE_BIAS);
    } else {
        *error = sqlite3_errmsg(db);
        ok = false;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return ok;
}

} // namespace

// A server that started is kept for the rest of the process and later calls return it with *why
// untouched. A failed start is not remembered, so the next call tries again.
NetPostgres *NetPostgres::get(bool *installed, std::string *why)
{
    *installed = true;
    if (shared())
        return shared().get();
    int status;
    // Only the two lines of a successful start go to standard output; the reasons of a failure
    // are read from the script's standard error.
    std::string errors = test_env_make_dir("postgres") + "/errors";
    std::string out =
        run_command(scratch_script() + " start " + std::to_string(getpid()) + " 2>'" + errors + "'", &status);
    // Exit code 77 is the script's word for PostgreSQL not being installed; other failures leave
    // *installed true, so the caller can tell a skip from an error. The second command reuses
    // status, which is why it is tested first.
    if (status != 0) {
        *installed = status != 77;
        *why = run_command("cat '" + errors + "'", &status);
        return nullptr;
    }
    size_t newline = out.find('\n');
    // The constructor is private, which std::make_unique cannot reach.
    std::unique_ptr<NetPostgres> server(new NetPostgres());
    // The output is the folder on the first line and the URI on the second. The length is the
    // distance between the two line ends less one, which drops both of them.
    server->dir_ = out.substr(0, newline);
    server->uri_ = out.substr(newline + 1, out.find('\n', newline + 1) - newline - 1);
    shared() = std::move(server);
    return shared().get();
}

// The result is ignored, since nobody is left to report to at exit; status is there because
// run_command() needs somewhere to put it.
NetPostgres::~NetPostgres()
{
    int status;
    run_command(scratch_script() + " stop '" + dir_ + "' 2>&1", &status);
}

bool NetPostgres::pause(std::string *error)
{
    int status;
    *error = run_command(scratch_script() + " pause '" + dir_ + "' 2>&1", &status);
    return status == 0;
}

bool NetPostgres::resume(std::string *error)
{
    int status;
    *error = run_command(scratch_script() + " resume '" + dir_ + "' 2>&1", &status);
    return status == 0;
}

// Opens a connection for this one call and closes it again, so none is left that could get in the
// way of a later pause or a change to the database. A statement with rows and one without both
// count as success.
bool NetPostgres::run(const std::string &uri, const std::string &sql, std::string *error)
{
    PGconn *conn = PQconnectdb(uri.c_str());
    PGresult *r = PQstatus(conn) == CONNECTION_OK ? PQexec(conn, sql.c_str()) : nullptr;
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    // The message belongs to the connection and must be copied before PQfinish().
    if (!ok)
        *error = PQerrorMessage(conn);
    PQclear(r);
    PQfinish(conn);
    return ok;
}

std::string NetPostgres::make_database(std::string *error)
{
    // The counter moves on even when creation fails, so a name is not tried twice: test1, test2
    // and so on.
    std::string name = "test" + std::to_string(++made_);
    if (!run(uri_, "CREATE DATABASE " + name, error))
        return std::string();
    // uri_ ends in the name of the database it opens; what stands up to the last slash is kept and
    // the new name put in its place.
    return uri_.substr(0, uri_.rfind('/') + 1) + name;
}

std::string NetPostgres::with_password(const std::string &uri, const std::string &password) const
{
    // The search starts behind the "//", so the colon of the scheme is passed over and the one
    // between user and password is found. uri must have the form user:password@host; the part from
    // the @ on is kept.
    size_t colon = uri.find(':', uri.find("//") + 2);
    return uri.substr(0, colon + 1) + password + uri.substr(uri.find('@'));
}

bool net_db_scores(const std::string &db, std::vector<uint64_t> *scores, std::string *error)
{
    // The readers append, so old contents are dropped first. On failure the list may be empty or
    // partly filled.
    scores->clear();
    if (db.rfind("postgresql://", 0) == 0)
        return postgres_scores(db, scores, error);
    return sqlite_scores(db, scores, error);
}

bool net_db_number(const std::string &db, const std::string &sql, int64_t *value, std::string *error)
{
    if (db.rfind("postgresql://", 0) == 0) {
        PGconn *conn = PQconnectdb(db.c_str());
        PGresult *r = PQstatus(conn) == CONNECTION_OK ? PQexec(conn, sql.c_str()) : nullptr;
        bool ok = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) >= 1;
        if (ok)
            *value = strtoll(PQgetvalue(r, 0, 0), nullptr, 10);
        else
            *error = PQerrorMessage(conn);
        PQclear(r);
        PQfinish(conn);
        return ok;
    }
    sqlite3 *handle = nullptr;
    sqlite3_stmt *stmt = nullptr;
    // The chain stops at the first step that fails, and the clean-up below copes with that, as
    // SQLite accepts null for both the statement and the handle.
    bool ok = sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(handle, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
              sqlite3_step(stmt) == SQLITE_ROW;
    if (ok)
        *value = sqlite3_column_int64(stmt, 0);
    else
        *error = handle ? sqlite3_errmsg(handle) : "cannot open";
    sqlite3_finalize(stmt);
    sqlite3_close(handle);
    return ok;
}

bool net_db_run(const std::string &db, const std::string &sql, std::string *error)
{
    if (db.rfind("postgresql://", 0) == 0)
        return NetPostgres::run(db, sql, error);
    sqlite3 *conn = nullptr;
    // Without the create flag a wrong path is an error and not a new empty database. The timeout
    // lets the statement wait up to five seconds for a lock held by the service.
    bool ok = sqlite3_open_v2(db.c_str(), &conn, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
              sqlite3_busy_timeout(conn, 5000) == SQLITE_OK &&
              sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok)
        *error = conn ? sqlite3_errmsg(conn) : "cannot open";
    sqlite3_close(conn);
    return ok;
}

void NetStoreTest::SetUp()
{
    // In the SQLite run db stays empty and postgres null.
    if (!GetParam())
        return;
    bool installed;
    std::string why;
    postgres = NetPostgres::get(&installed, &why);
    // A missing installation skips the test, but a server that is installed and does not start
    // fails it, so a broken set-up is not passed over.
    if (!installed)
        GTEST_SKIP() << "PostgreSQL is not installed: " << why;
    ASSERT_NE(postgres, nullptr) << "the scratch PostgreSQL server did not start: " << why;
    // Each test gets a database of its own on the shared server, so what one test stores is not
    // seen by the next.
    db = postgres->make_database(&why);
    ASSERT_FALSE(db.empty()) << why;
}

// googletest puts this in the test's name, so it has to be letters and digits and differ between
// the two runs.
std::string net_store_name(const testing::TestParamInfo<bool> &info)
{
    return info.param ? "PostgreSQL" : "SQLite";
}
