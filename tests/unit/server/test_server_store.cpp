// The service's storage: group commit, idempotent insert ids, private files, schema versions, and
// the real service over a database file.
#include "server/group_commit.h"
#include "server/paths.h"
#include "server/service.h"
#include "server/store.h"

#include "support/net_server.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

// These tests store unchecked scores and read them back, so every score is listed.
const bool listing_everything = [] {
    // Runs during static initialisation, before main, so the setting already holds when the first
    // test calls service_handle in this process.
    service_require_verified = false;
    return true;
}();

// Has no leading or trailing separator: callers append arguments that begin with "&", and the HTTP
// test puts "?" in front.
const std::string BOARD = "game=vexmoor&version=1.1&mode=Story&option=0";

// A file that can't be read by stat gives 0, which no test expects, so a missing file fails the
// comparison. The mask keeps the setuid, setgid and sticky bits, so a stray one of those fails it
// too.
unsigned mode_of(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Counts the rows of all boards together, which a query for one board can't show. A failure at any
// step leaves -1, so it is never taken for an empty table. Read-only mode also keeps a wrong path
// from creating a new database.
int count_rows(const std::string &db)
{
    sqlite3 *handle = nullptr;
    int rows = -1;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(handle, "SELECT count(*) FROM entries", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            rows = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
    }
    // SQLite can hand back a handle even when opening fails, so the close stands outside the
    // branch. Closing a null handle does nothing.
    sqlite3_close(handle);
    return rows;
}

// Creates the database if it is missing, which the upgrade test relies on. A failed ASSERT here
// returns from this helper only, and the calling test goes on.
void run_sql(const std::string &db, const char *sql)
{
    sqlite3 *handle = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
    char *message = nullptr;
    EXPECT_EQ(sqlite3_exec(handle, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(handle);
}

// Sets the umask for one scope.
class Umask
{
  public:
    // umask() returns the mask it replaces, which is what the destructor puts back. The mask
    // belongs to the whole process, so it applies to every thread while this object lives.
    explicit Umask(mode_t mask) : saved_(umask(mask)) {}
    ~Umask() { umask(saved_); }

  private:
    mode_t saved_;
};

TEST(GroupCommit, ConcurrentInsertsShareTransactionsAndEachGetsItsOutcome)
{
    std::mutex lock;
    std::vector<size_t> batches;
    std::atomic<bool> fail{false};
    std::atomic<int> committing{0};
    // The callback stands in for the database transaction: its one result becomes the outcome of
    // every insert in the batch.
    GroupCommit commits([&](const std::vector<const INSERT_REQUEST *> &batch) {
        // Never two transactions at once, and slow enough that others queue meanwhile.
        EXPECT_EQ(++committing, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        {
            std::lock_guard<std::mutex> hold(lock);
            batches.push_back(batch.size());
        }
        --committing;
        return !fail;
    });
    constexpr int THREADS = 32, EACH = 20;
    std::atomic<int> stored{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++) {
        // insert returns the outcome, so a thread has at most one request waiting and a batch can
        // hold no more than 32. Capturing by reference works because the threads are joined before
        // these locals go away.
        threads.emplace_back([&] {
            INSERT_REQUEST request;
            for (int i = 0; i < EACH; i++)
                stored += commits.insert(request);
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(stored, THREADS * EACH);
    size_t total = 0, largest = 0;
    for (size_t size : batches) {
        total += size;
        largest = std::max(largest, size);
    }
    // The batch sizes must add up to 640, so no insert was dropped or carried twice. Fewer than
    // 160 batches then means more than four inserts in each on average.
    EXPECT_EQ(total, static_cast<size_t>(THREADS * EACH));
    // 640 inserts at 5 ms a transaction one by one would take over 3 s.
    EXPECT_LT(batches.size(), static_cast<size_t>(THREADS * EACH / 4));
    EXPECT_GT(largest, 8u);

    // A failed transaction fails every insert it carried, and nothing else.
    fail = true;
    INSERT_REQUEST request;
    EXPECT_FALSE(commits.insert(request));
    fail = false;
    EXPECT_TRUE(commits.insert(request));
}

class StoreFile : public testing::Test
{
  protected:
    // Only picks the path. Each test calls open() itself, so it can first change db, plant files
    // there or set a umask.
    void SetUp() override { db = test_env_make_dir("store") + "/scores.db"; }
    // Tests that close the store themselves set it to null, so that it isn't closed a second time
    // here.
    void TearDown() override { store_close(store); }

    // Overwrites store, so an earlier one has to be closed first. On failure store is null and
    // error holds the reason.
    bool open()
    {
        store = store_open(db.c_str(), &error);
        return store != nullptr;
    }
    // Calls the service's handler directly, with no network between, and keeps only the body of
    // the answer.
    std::string insert(const std::string &arguments)
    {
        return service_handle(store, SERVICE_INSERT_PATH, BOARD + arguments).body;
    }
    std::string query() { return service_handle(store, SERVICE_QUERY_PATH, BOARD + "&limit=100").body; }

    std::string db;
    std::string error;
    STORE *store = nullptr;
};

TEST_F(StoreFile, RepeatedIdIsAcknowledgedAndStoredOnce)
{
    ASSERT_TRUE(open()) << error;
    const std::string id(32, 'a');
    const std::string id_upper(32, 'A');
    const std::string other = "0123456789abcdef0123456789ABCDEF";
    EXPECT_EQ(insert("&name=a&score=5&id=" + id), "ack");
    EXPECT_EQ(insert("&name=a&score=5&id=" + id), "ack");
    EXPECT_EQ(insert("&name=a&score=5&id=" + id_upper), "ack"); // one id in either case
    EXPECT_EQ(insert("&name=changed&score=9&id=" + id), "ack"); // a retry never rewrites the first
    EXPECT_EQ(insert("&name=b&score=4&id=" + other), "ack");
    EXPECT_EQ(insert("&name=c&score=3"), "ack");
    EXPECT_EQ(insert("&name=c&score=3"), "ack"); // without an id every insert is a new score
    EXPECT_EQ(query(), "Leaderboard\r\n\r\n"
                       " name: a\r\n score: 5\r\n extra: \r\n\r\n"
                       " name: b\r\n score: 4\r\n extra: \r\n\r\n"
                       " name: c\r\n score: 3\r\n extra: \r\n\r\n"
                       " name: c\r\n score: 3\r\n extra: \r\n\r\n");
    // An id is one score whatever board a retry names.
    EXPECT_EQ(service_handle(store, SERVICE_INSERT_PATH,
                             "game=vexmoor&version=1.1&mode=Eternal&option=0&name=a&score=5&id=" + id)
                  .body,
              "ack");
    store_close(store);
    store = nullptr;
    // Eight inserts were acknowledged, but only a, b and the two c scores are rows. The retry
    // naming the Eternal board would not show in the query above, so the whole table is counted.
    EXPECT_EQ(count_rows(db), 4);
}

TEST_F(StoreFile, ConcurrentRetriesOfOneIdStoreItOnce)
{
    ASSERT_TRUE(open()) << error;
    std::vector<std::thread> threads;
    std::atomic<int> acked{0};
    for (int t = 0; t < 16; t++) {
        // t is copied because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; i++) {
                // Ten ids, each sent by all sixteen threads, plus one score of each thread's own.
                char id[33];
                // Pads to 32 hexadecimal digits, which with the terminator fill the 33 bytes: 3
                // becomes 31 zeros and a 3.
                snprintf(id, sizeof(id), "%032x", i);
                acked += insert("&name=p&score=1&id=" + std::string(id)) == "ack";
                acked += insert("&name=q" + std::to_string(t) + "&score=2") == "ack";
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(acked, 16 * 20);
    store_close(store);
    store = nullptr;
    // Ten shared ids give 10 rows and the inserts without an id give 160, so 170 rows come from
    // 320 acknowledgements.
    EXPECT_EQ(count_rows(db), 10 + 16 * 10);
}

TEST_F(StoreFile, DatabaseAndNewFoldersArePrivateWhateverTheUmask)
{
    {
        // A zero umask removes no permission bits, so the private modes below must come from the
        // code that creates the files.
        Umask open_mask(0);
        db = test_env_make_dir("store") + "/made/here/scores.db";
        ASSERT_TRUE(paths_make_parent(db));
        ASSERT_TRUE(open()) << error;
        ASSERT_EQ(insert("&name=a&score=1"), "ack");
    }
    // Checked while the store is open, because SQLite normally deletes the -wal and -shm files
    // when the last connection closes.
    for (const char *suffix : {"", "-wal", "-shm"})
        EXPECT_EQ(mode_of(db + suffix), 0600u) << suffix;
    EXPECT_EQ(mode_of(db.substr(0, db.rfind('/'))), 0700u);
    EXPECT_EQ(mode_of(db.substr(0, db.rfind("/here"))), 0700u);
    store_close(store);
    store = nullptr;

    // A umask that takes the owner's bits still leaves a folder the service can use.
    Umask closed_mask(0777);
    std::string deep = test_env_make_dir("store") + "/closed/scores.db";
    EXPECT_TRUE(paths_make_parent(deep));
    // Under this umask a plain mkdir leaves mode 0, so 0700 shows that the mode was set explicitly
    // afterwards.
    EXPECT_EQ(mode_of(deep.substr(0, deep.rfind('/'))), 0700u);
}

TEST_F(StoreFile, FilesLeftOpenByAnEarlierRunAreMadePrivate)
{
    // An empty database and the empty log a crash can leave behind, both readable by all.
    for (const char *suffix : {"", "-wal"}) {
        FILE *f = fopen((db + suffix).c_str(), "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
        // Sets the mode outright, since what fopen gives depends on the umask the tests run under.
        ASSERT_EQ(chmod((db + suffix).c_str(), 0644), 0);
    }
    ASSERT_TRUE(open()) << error;
    ASSERT_EQ(insert("&name=a&score=1"), "ack");
    for (const char *suffix : {"", "-wal", "-shm"})
        EXPECT_EQ(mode_of(db + suffix), 0600u) << suffix;
}

TEST_F(StoreFile, FirstReleaseDatabaseIsUpgradedAndOtherVersionsRefused)
{
    // The table of the first release, with a score in it.
    run_sql(db, "CREATE TABLE entries(id INTEGER PRIMARY KEY, game TEXT NOT NULL, version TEXT NOT NULL,"
                " mode TEXT NOT NULL, option TEXT NOT NULL, name TEXT NOT NULL, score INTEGER NOT NULL,"
                " extra TEXT NOT NULL, created INTEGER NOT NULL);"
                "INSERT INTO entries VALUES(1, 'vexmoor', '1.1', 'Story', '0', 'old', "
                "7 - 9223372036854775807 - 1, '', 0);");
    // The planted row holds 7 - 2^63, that is -9223372036854775801, and the query below lists it
    // as 7: scores are stored shifted down by 2^63. The old table has no column for insert ids, so
    // the repeated id below works only if opening added a place for them.
    ASSERT_TRUE(open()) << error;
    const std::string id(32, '7');
    EXPECT_EQ(insert("&name=new&score=8&id=" + id), "ack");
    EXPECT_EQ(insert("&name=new&score=8&id=" + id), "ack");
    EXPECT_EQ(query(), "Leaderboard\r\n\r\n"
                       " name: new\r\n score: 8\r\n extra: \r\n\r\n"
                       " name: old\r\n score: 7\r\n extra: \r\n\r\n");
    store_close(store);
    store = nullptr;
    ASSERT_TRUE(open()) << error; // upgraded once, then read as it is
    store_close(store);
    store = nullptr;

    // user_version is the number SQLite keeps in the file header for the application's use. The
    // store is closed by now, so the next open() meets the changed value.
    run_sql(db, "PRAGMA user_version=9");
    EXPECT_FALSE(open());
    EXPECT_NE(error.find("schema version 9"), std::string::npos) << error;

    std::string junk = test_env_make_dir("store") + "/junk.db";
    FILE *f = fopen(junk.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("this is not a database, but it is long enough to look like one would be............", f);
    fclose(f);
    db = junk;
    EXPECT_FALSE(open());
    EXPECT_FALSE(error.empty());
}

TEST(StoreService, RealServiceCreatesItsDatabasePrivateUnderAnOpenUmask)
{
    // Declared outside the block because the file is examined after the server object is gone.
    std::string db;
    {
        Umask open_mask(0);
        NetServer server; // the child inherits the umask
        db = server.db();
        ASSERT_TRUE(server.start()) << server.log();
        NetResponse r = net_get(server.port(), std::string(SERVICE_INSERT_PATH) + "?" + BOARD +
                                                   "&name=a&score=1&id=" + std::string(32, 'f'));
        EXPECT_EQ(r.body, "ack");
        EXPECT_EQ(net_get(server.port(), std::string(SERVICE_INSERT_PATH) + "?" + BOARD +
                                             "&name=a&score=1&id=" + std::string(32, 'f'))
                      .body,
                  "ack");
        EXPECT_EQ(server.stop(), 0);
    }
    EXPECT_EQ(mode_of(db), 0600u);
    // Both requests carried the same id, so two acknowledgements leave one row.
    EXPECT_EQ(count_rows(db), 1);
}

} // namespace
