// The web-service client and its leaderboard operations against the real leaderboard service on
// a loopback port, plus the exact request it sends, dead and silent servers, and durability.
#include "ivranet/ivranet.h"
#include "ivranet/leaderboard.h"

#include "support/net_server.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// The steady clock keeps the time limits right even if the system time is changed while a test
// runs.
double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// True means that the service gave a readable answer, not that it stored the score: a refused name
// also gives true, as ErrorAnswerGivesABoardWithNoEntries checks. Where that difference matters,
// upload_until_gone calls ivranet_send_score instead.
bool upload(const NetServer &server, const char *mode, const std::string &name, uint64_t score,
            const char *extra = nullptr)
{
    return ivranet_upload_score(server.insert_url().c_str(), "vexmoor", "1.1", mode, "0", name.c_str(), score,
                                extra);
}

// The caller owns the returned board and must pass it to ivranet_destroy_leaderboard. Null stands
// for a failed query, while a refused query gives a board with no entries, so tests check the
// pointer first and the count after it.
IVRANET_LEADERBOARD *board(const NetServer &server, const char *mode, int limit, int ascend = 0)
{
    return ivranet_get_leaderboard(server.query_url().c_str(), "vexmoor", "1.1", mode, "0", limit, ascend);
}

// GoogleTest builds a new fixture object for each test, so no test shares its server with another.
// The exact entry counts in the tests depend on that, because a score left by an earlier test
// would be counted too.
class IvranetNet : public testing::Test
{
  protected:
    // A fatal failure here keeps the test body from running, so a server that did not start is
    // reported once, with its log, and not as a string of failed uploads.
    void SetUp() override { ASSERT_TRUE(server.start()) << server.log(); }
    NetServer server;
};

TEST_F(IvranetNet, AwkwardNamesComeBackByteIdentical)
{
    // The names hold characters that mean something in a query string (&, =, %, + and space) and
    // the colon that follows a field name in the answer. The last two are both 255 bytes long, but
    // the final one has only 254 characters, since its first takes two bytes: the length limit
    // counts bytes.
    const std::vector<std::string> names = {
        "Anonymous",
        "two words",
        "A&B",
        "a=b=c",
        "100% sure",
        "\"quoted\" 'single'",
        "Zo\xc3\xab \xe2\x98\x85 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80",
        "colon: inside",
        "+plus+",
        std::string(255, 'x'),
        "\xc3\xa9" + std::string(253, 'y'),
    };
    // Falling scores, from 1000 down to 990 for the eleven names, make the highest-first board
    // come back in upload order, so that entry i can be compared with names[i].
    for (size_t i = 0; i < names.size(); i++)
        ASSERT_TRUE(upload(server, "Story", names[i], 1000 - i, ("extra " + std::to_string(i)).c_str())) << i;
    IVRANET_LEADERBOARD *b = board(server, "Story", 20);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->entries, static_cast<int>(names.size()));
    // The slot count is the limit that was asked for, while the entry count is only what the
    // answer filled: 20 against 11 here.
    EXPECT_EQ(b->slots, 20);
    for (size_t i = 0; i < names.size(); i++) {
        EXPECT_EQ(std::string(b->entry[i]->name), names[i]) << i;
        EXPECT_EQ(b->entry[i]->score, 1000 - i);
        EXPECT_EQ(std::string(b->entry[i]->extra), "extra " + std::to_string(i));
    }
    ivranet_destroy_leaderboard(b);
}

TEST_F(IvranetNet, OrderTiesAscendAndLimit)
{
    // Two pairs share a score, a with c and b with e, to show how ties are ordered. The score of f
    // has its top bit set, so a comparison as signed numbers would take it for -2 and rank it
    // lowest.
    const struct {
        const char *name;
        uint64_t score;
    } uploads[] = {{"a", 300}, {"b", 500}, {"c", 300}, {"d", 100}, {"e", 500}, {"f", UINT64_MAX - 1}};
    for (const auto &u : uploads)
        ASSERT_TRUE(upload(server, "Eternal", u.name, u.score));
    // This score belongs to another mode. If modes were mixed, it would come second on the
    // highest-first board, between f and b.
    ASSERT_TRUE(upload(server, "Story-Easy", "other", 999));

    // Equal scores stay in upload order in both directions, so the ascending order is not the
    // descending one reversed: that would be "dcaebf", but "dacbef" is expected. The limit is
    // applied after sorting, which is why limit 2 ascending gives "da", the two lowest.
    const struct {
        int limit;
        int ascend;
        const char *order;
    } cases[] = {{10, 0, "fbeacd"}, {3, 0, "fbe"}, {1, 0, "f"}, {10, 1, "dacbef"}, {2, 1, "da"}};
    for (const auto &c : cases) {
        IVRANET_LEADERBOARD *b = board(server, "Eternal", c.limit, c.ascend);
        ASSERT_NE(b, nullptr);
        // Names of one letter let the whole order be joined into one string and compared at once.
        std::string order;
        for (int i = 0; i < b->entries; i++)
            order += b->entry[i]->name;
        EXPECT_EQ(order, c.order) << "limit " << c.limit << " ascend " << c.ascend;
        // Slots the answer did not fill keep their empty state.
        if (b->entries < c.limit) {
            // This index is the first unfilled slot and is in range only because the count is
            // below the limit. With limit 10 and six entries it is slot 6.
            EXPECT_STREQ(b->entry[b->entries]->name, "");
            // The empty value is also a legal score, which g uploads below, so only the entry
            // count tells whether a slot is filled.
            EXPECT_EQ(b->entry[b->entries]->score, UINT64_MAX);
        }
        ivranet_destroy_leaderboard(b);
    }
    IVRANET_LEADERBOARD *top = board(server, "Eternal", 1);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->entry[0]->score, UINT64_MAX - 1);
    // A repeated query asks for the slots again and refills them.
    ASSERT_TRUE(upload(server, "Eternal", "g", UINT64_MAX));
    // Only the board is passed, so it has to carry the query that made it. The new score exceeds
    // the old top by one and takes the single slot from f.
    ASSERT_TRUE(ivranet_update_leaderboard(top));
    EXPECT_STREQ(top->entry[0]->name, "g");
    EXPECT_EQ(top->entry[0]->score, UINT64_MAX);
    // Clearing empties the board but does not free it, so it must still be destroyed.
    ivranet_clear_leaderboard(top);
    EXPECT_EQ(top->entries, 0);
    ivranet_destroy_leaderboard(top);
}

TEST_F(IvranetNet, ErrorAnswerGivesABoardWithNoEntries)
{
    // With one score stored, the empty board below can only come from the refusal and not from an
    // empty table.
    ASSERT_TRUE(upload(server, "Story", "someone", 10));
    // A limit over the service's maximum is refused with "Error: ...", which is still an answer.
    IVRANET_LEADERBOARD *b = board(server, "Story", 101);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->entries, 0);
    ivranet_destroy_leaderboard(b);

    // With no arguments at all, the service names the first one it misses. The client hands back
    // the message without the "Error: " that opens the service's error bodies.
    IVRANET_DATA *data = ivranet_get_data(server.query_url().c_str(), nullptr);
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(ivranet_get_error(data), "missing argument game");
    ivranet_destroy_data(data);

    // A refused upload is an answer too, and stores nothing.
    EXPECT_TRUE(upload(server, "Story", "", 10));
    // A line break inside a name would split its line in the answer, where fields end with a
    // carriage return and line feed.
    EXPECT_TRUE(upload(server, "Story", "bad\r\nline", 10));
    IVRANET_LEADERBOARD *all = board(server, "Story", 10);
    ASSERT_NE(all, nullptr);
    // The one entry is the score of 10 uploaded at the start of the test.
    EXPECT_EQ(all->entries, 1);
    ivranet_destroy_leaderboard(all);
}

// With the player's key the board holds their own entry waiting beside the verified, with its
// verdict; without it, and for another key, the entry is not there.
TEST(IvranetKeyed, TheKeyedBoardHoldsThePlayersOwnUncheckedEntryWithItsVerdict)
{
    // The server needs an extra option here, so the test makes its own instead of using the
    // fixture.
    NetServer server("", "--require-verified");
    ASSERT_TRUE(server.start()) << server.log();
    const std::string mine(64, 'a'), theirs(64, 'b');
    // The pairs hold references to the two keys, which therefore must outlive the loop. Both
    // uploads count as stored, though neither shows on the plain board below.
    for (const auto &[name, key] :
         {std::pair<const char *, const std::string &>{"own", mine}, {"other", theirs}})
        ASSERT_EQ(ivranet_send_keyed_score(server.insert_url().c_str(), "vexmoor", "1.1", "Story", "0", name,
                                           7, nullptr, nullptr, key.c_str(), nullptr),
                  IVRANET_UPLOAD_STORED);
    // The array starts with a value that is expected in none of its places afterwards, so an
    // element the call left untouched would show.
    IVRANET_VERDICT verdicts[3] = {IVRANET_VERDICT_OTHER, IVRANET_VERDICT_OTHER, IVRANET_VERDICT_OTHER};
    IVRANET_LEADERBOARD *b = ivranet_get_keyed_leaderboard(server.query_url().c_str(), "vexmoor", "1.1",
                                                           "Story", "0", 3, 0, mine.c_str(), verdicts);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->entries, 1);
    EXPECT_STREQ(b->entry[0]->name, "own");
    EXPECT_EQ(verdicts[0], IVRANET_VERDICT_UNCHECKED);
    // The call also writes the verdicts of slots it did not fill. The array therefore needs room
    // for the limit asked, 3, and not just for the entries that come back.
    EXPECT_EQ(verdicts[1], IVRANET_VERDICT_UNSAID);
    EXPECT_EQ(verdicts[2], IVRANET_VERDICT_UNSAID);
    ivranet_destroy_leaderboard(b);
    IVRANET_LEADERBOARD *plain = board(server, "Story", 3);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->entries, 0);
    ivranet_destroy_leaderboard(plain);
    // A null key makes the keyed query fail with null; it does not fall back to the plain board.
    EXPECT_EQ(ivranet_get_keyed_leaderboard(server.query_url().c_str(), "vexmoor", "1.1", "Story", "0", 3, 0,
                                            nullptr, verdicts),
              nullptr);
}

TEST_F(IvranetNet, LogHasALinePerRequestAndNoNames)
{
    ASSERT_TRUE(upload(server, "Story", "SecretPlayerName", 10, "SecretExtra"));
    IVRANET_LEADERBOARD *b = board(server, "Story", 10);
    ASSERT_NE(b, nullptr);
    ivranet_destroy_leaderboard(b);
    // The front page adds a third kind of request, so that the log can be checked for an upload, a
    // query and a page.
    NetResponse page = net_get(server.port(), "/");
    EXPECT_EQ(page.status, 200);
    // The server is stopped before its log is read, because the "stopped" line checked at the end
    // is written only then.
    EXPECT_EQ(server.stop(), 0);
    std::string log = server.log();
    EXPECT_EQ(log.find("SecretPlayerName"), std::string::npos) << log;
    EXPECT_EQ(log.find("SecretExtra"), std::string::npos) << log;
    // The status follows straight after the path, so the query string, which carries the name and
    // the extra text, is not in the line.
    EXPECT_NE(log.find("GET /ivranet2/leaderboards/insert.php 200 ack"), std::string::npos) << log;
    EXPECT_NE(log.find("GET /ivranet2/leaderboards/query.php 200"), std::string::npos) << log;
    EXPECT_NE(log.find("GET / 200"), std::string::npos) << log;
    EXPECT_NE(log.find("stopped"), std::string::npos) << log;
}

TEST_F(IvranetNet, HostileRequestsGetErrorsNeverA500)
{
    // The 2000 arguments make a target of 8046 characters. It is refused for their number, while
    // the target of 9033 characters below is refused for its size, so the size limit must lie
    // between the two.
    std::string many = "/ivranet2/leaderboards/insert.php?game=vexmoor";
    for (int i = 0; i < 2000; i++)
        many += "&a=1";
    // In the second case C3 opens a two-byte UTF-8 character, but 28 cannot continue it. In the
    // third the quote in the game is not what the error names: the score decodes to "1;", which is
    // not a number. A lone % lacks its two hex digits.
    const struct {
        std::string target;
        int status;
        const char *body;
    } cases[] = {
        {"/ivranet2/leaderboards/insert.php?game=vexmoor&version=1.1&mode=Story&option=0&name=%00&score=1",
         400, "Error: bad argument name"},
        {"/ivranet2/leaderboards/insert.php?game=vexmoor&version=1.1&mode=Story&option=0&name=%C3%28&score=1",
         400, "Error: bad argument name"},
        {"/ivranet2/leaderboards/insert.php?game=x'%20OR%201=1--&version=1&mode=m&option=0&name=a&score=1%3B",
         400, "Error: bad argument score"},
        {many, 400, "Error: too many arguments"},
        {"/ivranet2/leaderboards/query.php?" + std::string(9000, 'a'), 414, "Error: request too large"},
        {"/ivranet2/leaderboards/query.php?limit=%", 400, "Error: malformed percent-encoding"},
        {"/nowhere", 404, "Error: no such page"},
    };
    for (const auto &c : cases) {
        NetResponse r = net_get(server.port(), c.target);
        // Only the first 100 characters go into the failure message, since some targets run to
        // thousands.
        EXPECT_EQ(r.status, c.status) << c.target.substr(0, 100);
        EXPECT_EQ(r.body, c.body) << c.target.substr(0, 100);
    }
    IVRANET_LEADERBOARD *b = board(server, "Story", 10);
    ASSERT_NE(b, nullptr);
    // The first two requests name this very board, so an entry stored in spite of the error answer
    // would be counted here.
    EXPECT_EQ(b->entries, 0);
    ivranet_destroy_leaderboard(b);
}

TEST(IvranetRequest, SendsTheArgumentsInOrderEscaped)
{
    // This server gives the same body to whatever it is asked and remembers the last target, which
    // lets the test compare the request itself.
    NetRawServer raw("ack", false);
    IVRANET_ARGUMENTS *args = ivranet_create_arguments();
    ASSERT_TRUE(ivranet_add_argument(args, "name", "A B&C"));
    ASSERT_TRUE(ivranet_add_argument(args, "score", "10"));
    std::string url = raw.base() + "/u";
    IVRANET_DATA *data = ivranet_get_data(url.c_str(), args);
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data->header, "ack");
    // A space is sent as %20 and not as a plus sign, and the ampersand as %26, so that it does not
    // start a new argument.
    EXPECT_EQ(raw.last_target(), "/u?name=A%20B%26C&score=10");
    // The answer and the arguments are freed separately: the request does not take over the
    // argument list.
    ivranet_destroy_data(data);
    ivranet_destroy_arguments(args);

    // The trailing slash must not be doubled: the targets below start with a single one.
    ivranet_set_server((raw.base() + "/").c_str());
    EXPECT_TRUE(ivranet_upload_score(ivranet_insert_url(), "vexmoor", "1.1", "Story-Easy", "0", "Ann Lee",
                                     18446744073709551615ull, nullptr));
    // The largest 64-bit score is sent in full as decimal digits. A null extra text leaves the
    // argument out, while "x y" in the next upload is added as the last one.
    EXPECT_EQ(raw.last_target(), "/ivranet2/leaderboards/insert.php?game=vexmoor&version=1.1&mode=Story-Easy"
                                 "&option=0&name=Ann%20Lee&score=18446744073709551615");
    EXPECT_TRUE(ivranet_upload_score(ivranet_insert_url(), "vexmoor", "1.1", "Story", "0", "a", 5, "x y"));
    EXPECT_EQ(raw.last_target(),
              "/ivranet2/leaderboards/"
              "insert.php?game=vexmoor&version=1.1&mode=Story&option=0&name=a&score=5&extra=x%20y");
    // A message answer to a query leaves a board with no entries.
    IVRANET_LEADERBOARD *b =
        ivranet_get_leaderboard(ivranet_query_url(), "vexmoor", "1.1", "Eternal", "0", 10, 1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->entries, 0);
    // The ascend argument is sent only when asked for and stands before the limit; the descending
    // query below has no trace of it.
    EXPECT_EQ(raw.last_target(),
              "/ivranet2/leaderboards/"
              "query.php?game=vexmoor&version=1.1&mode=Eternal&option=0&ascend=true&limit=10");
    ivranet_destroy_leaderboard(b);
    b = ivranet_get_leaderboard(ivranet_query_url(), "vexmoor", "1.1", "Story", "0", 10, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(raw.last_target(),
              "/ivranet2/leaderboards/query.php?game=vexmoor&version=1.1&mode=Story&option=0&limit=10");
    ivranet_destroy_leaderboard(b);

    // The server address is shared by the whole process. Null brings back the default, so later
    // tests do not inherit the address of this test's server.
    ivranet_set_server(nullptr);
    EXPECT_STREQ(ivranet_query_url(), "http://127.0.0.1:8642/ivranet2/leaderboards/query.php");
    ivranet_set_server(std::string(IVRANET_URL_SIZE, 'h').c_str());
    EXPECT_STREQ(ivranet_server, IVRANET_DEFAULT_SERVER);
}

TEST(IvranetRequest, UnreadableBodiesAndOversizedTextsFail)
{
    NetRawServer html("<html>Not Found</html>", false);
    std::string url = html.base() + "/q";
    EXPECT_EQ(ivranet_get_data(url.c_str(), nullptr), nullptr);
    // The raw call returns the body whatever its form, in memory the caller releases with free.
    // The calls that interpret the body give null or false for the same bytes.
    char *raw = ivranet_get_raw_data(url.c_str(), nullptr);
    ASSERT_NE(raw, nullptr); // the transfer itself worked
    EXPECT_STREQ(raw, "<html>Not Found</html>");
    free(raw);
    EXPECT_EQ(ivranet_get_leaderboard(url.c_str(), "vexmoor", "1.1", "Story", "0", 10, 0), nullptr);
    EXPECT_FALSE(ivranet_upload_score(url.c_str(), "vexmoor", "1.1", "Story", "0", "n", 1, nullptr));

    // A game text that is too long, an address that is too long and a limit of zero each give null
    // instead of a board.
    const std::string long_key(IVRANET_KEY_SIZE, 'k');
    const std::string long_url = html.base() + "/" + std::string(IVRANET_URL_SIZE, 'u');
    EXPECT_EQ(ivranet_get_leaderboard(url.c_str(), long_key.c_str(), "1.1", "Story", "0", 10, 0), nullptr);
    EXPECT_EQ(ivranet_get_leaderboard(long_url.c_str(), "vexmoor", "1.1", "Story", "0", 10, 0), nullptr);
    EXPECT_EQ(ivranet_get_leaderboard(url.c_str(), "vexmoor", "1.1", "Story", "0", 0, 0), nullptr);
}

TEST(IvranetRequest, ExtraEntriesBeyondTheSlotsAreDropped)
{
    // An answer is a heading and a blank line, then entries that each end with a blank line. The
    // body has six: n0 to n4 with scores 0 to 4, and one with an overlong name and no score.
    std::string body = "Leaderboard\r\n\r\n";
    for (int i = 0; i < 5; i++)
        body += " name: n" + std::to_string(i) + "\r\n score: " + std::to_string(i) + "\r\n\r\n";
    body += " name: " + std::string(300, 'L') + "\r\n\r\n";
    NetRawServer raw(body, false);
    std::string url = raw.base() + "/q";
    IVRANET_LEADERBOARD *b = ivranet_get_leaderboard(url.c_str(), "g", "v", "m", "o", 3, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->entries, 3);
    EXPECT_STREQ(b->entry[2]->name, "n2");
    EXPECT_EQ(b->entry[2]->score, 2u);
    EXPECT_STREQ(b->entry[2]->extra, ""); // no "extra" field: left as it was
    ivranet_destroy_leaderboard(b);
    // A text over 255 bytes is cut; an entry without "score" keeps all bits set.
    b = ivranet_get_leaderboard(url.c_str(), "g", "v", "m", "o", 10, 0);
    ASSERT_NE(b, nullptr);
    // This check is fatal because the lines below read entry 5, which only a sixth entry fills.
    ASSERT_EQ(b->entries, 6);
    EXPECT_EQ(std::string(b->entry[5]->name), std::string(255, 'L'));
    EXPECT_EQ(b->entry[5]->score, UINT64_MAX);
    ivranet_destroy_leaderboard(b);
}

TEST(IvranetRequest, DownServerGivesNullFast)
{
    // Nothing listens on a free port, so the connection is refused at once. The limit of one
    // second covers three calls together, which shows that none of them waits for the ten-second
    // timeout.
    std::string url =
        "http://127.0.0.1:" + std::to_string(net_free_port()) + "/ivranet2/leaderboards/query.php";
    Clock::time_point start = Clock::now();
    EXPECT_EQ(ivranet_get_data(url.c_str(), nullptr), nullptr);
    EXPECT_EQ(ivranet_get_leaderboard(url.c_str(), "vexmoor", "1.1", "Story", "0", 10, 0), nullptr);
    EXPECT_FALSE(ivranet_upload_score(url.c_str(), "vexmoor", "1.1", "Story", "0", "n", 1, nullptr));
    EXPECT_LT(seconds_since(start), 1.0);
}

TEST(IvranetRequestSlowTimeout, SilentServerGivesNullAfterTenSeconds)
{
    NetRawServer silent("", true);
    std::string url = silent.base() + "/q";
    Clock::time_point start = Clock::now();
    EXPECT_EQ(ivranet_get_raw_data(url.c_str(), nullptr), nullptr);
    double waited = seconds_since(start);
    // The lower bound leaves a tenth of a second for timer inaccuracy and the upper one two
    // seconds for a busy machine. The target checked last proves that the request arrived and only
    // the answer was missing.
    EXPECT_GE(waited, 9.9);
    EXPECT_LT(waited, 12.0);
    EXPECT_EQ(silent.last_target(), "/q");
}

// Uploads as fast as it can from several threads until the service stops acknowledging; returns the
// scores it acknowledged. A stopping service still answers, with an error, so only "ack" counts.
std::vector<uint64_t> upload_until_gone(const NetServer &server, int threads, std::atomic<int> *acked)
{
    // Each thread appends only to its own list, and the outer vector keeps its size while they
    // run, so no lock is needed.
    std::vector<std::vector<uint64_t>> per(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++) {
        // The thread number is captured by value because the loop changes it while the threads
        // run. The rest is captured by reference, which holds only because the threads are joined
        // before this function returns.
        workers.emplace_back([&, t] {
            for (uint64_t i = 0;; i++) {
                // Each thread has its own range of a million scores, so a score identifies one
                // upload: thread 3 sends 3000000, 3000001 and so on.
                uint64_t score = static_cast<uint64_t>(t) * 1000000 + i;
                if (ivranet_send_score(server.insert_url().c_str(), "vexmoor", "1.1", "Eternal", "0",
                                       ("p" + std::to_string(t)).c_str(), score, nullptr,
                                       nullptr) != IVRANET_UPLOAD_STORED)
                    return;
                // The score is recorded before the shared counter goes up, so the count that the
                // tests wait for is not ahead of the lists.
                per[t].push_back(score);
                ++*acked;
            }
        });
    }
    for (std::thread &w : workers)
        w.join();
    std::vector<uint64_t> all;
    for (const auto &list : per)
        all.insert(all.end(), list.begin(), list.end());
    return all;
}

// Every score of scores is in the database file, which holds at most extra more rows.
void expect_stored(const std::string &db, const std::vector<uint64_t> &scores, size_t extra)
{
    sqlite3 *handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *count = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(handle, "SELECT count(*) FROM entries", -1, &count, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    size_t rows = static_cast<size_t>(sqlite3_column_int64(count, 0));
    sqlite3_finalize(count);
    EXPECT_GE(rows, scores.size());
    // A row may exist without its acknowledgement having reached the client. A thread sends its
    // next score only after an answer, so that can happen once per thread.
    EXPECT_LE(rows, scores.size() + extra);
    sqlite3_stmt *find = nullptr;
    // Stored scores carry their top bit flipped; these are all far below it.
    ASSERT_EQ(sqlite3_prepare_v2(handle, "SELECT 1 FROM entries WHERE score = ? - 9223372036854775807 - 1",
                                 -1, &find, nullptr),
              SQLITE_OK);
    size_t missing = 0;
    for (uint64_t score : scores) {
        // The query subtracts 2 to the power 63, so score 5 is looked up as -9223372036854775803.
        // It does so in two steps because 9223372036854775808 does not fit a signed 64-bit
        // integer, and SQLite would read it as a floating-point number.
        sqlite3_bind_int64(find, 1, static_cast<sqlite3_int64>(score));
        if (sqlite3_step(find) != SQLITE_ROW)
            missing++;
        // A statement that has been stepped must be reset before a new value can be bound to it.
        sqlite3_reset(find);
    }
    sqlite3_finalize(find);
    sqlite3_close(handle);
    EXPECT_EQ(missing, 0u);
}

TEST(IvranetDurability, AcknowledgedScoresSurviveKillNine)
{
    NetServer server;
    ASSERT_TRUE(server.start()) << server.log();
    std::atomic<int> acked{0};
    std::vector<uint64_t> scores;
    std::atomic<bool> gone{false};
    std::thread uploader([&] {
        // This vector is not atomic: the uploader thread writes it, and the test reads it only
        // after the join.
        scores = upload_until_gone(server, 4, &acked);
        gone = true;
    });
    // A service that dies by itself ends the uploads early; the checks below then fail.
    while (acked < 200 && !gone)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The kill comes while the four threads are still uploading. They stop by themselves once an
    // upload is no longer acknowledged, which lets the join below return.
    server.kill_hard();
    uploader.join();
    ASSERT_GE(scores.size(), 200u);
    // The killed service's database must open again, with the log it left behind.
    ASSERT_TRUE(server.start()) << server.log();
    IVRANET_LEADERBOARD *b = board(server, "Eternal", 100);
    ASSERT_NE(b, nullptr);
    // 100 is the highest limit the service accepts, and at least 200 scores were acknowledged, so
    // the board must be full.
    EXPECT_EQ(b->entries, 100);
    ivranet_destroy_leaderboard(b);
    EXPECT_EQ(server.stop(), 0);
    // At most one upload per thread was in flight when the service died.
    expect_stored(server.db(), scores, 4);
}

TEST(IvranetDurability, SigtermFinishesInFlightUploadsAndLosesNothing)
{
    NetServer server;
    ASSERT_TRUE(server.start()) << server.log();
    std::atomic<int> acked{0};
    std::vector<uint64_t> scores;
    std::atomic<bool> gone{false};
    std::thread uploader([&] {
        scores = upload_until_gone(server, 4, &acked);
        gone = true;
    });
    while (acked < 100 && !gone)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (gone) {
        // The thread must be joined before FAIL returns from the test: destroying a std::thread
        // that is still joinable ends the whole program.
        uploader.join();
        FAIL() << "the service stopped answering: " << server.log();
    }
    Clock::time_point start = Clock::now();
    // The stop comes while uploads are running, and it must still exit with 0 within three
    // seconds. The join comes afterwards, because the threads only end when the service stops
    // acknowledging.
    EXPECT_EQ(server.stop(), 0) << server.log();
    EXPECT_LT(seconds_since(start), 3.0);
    uploader.join();
    expect_stored(server.db(), scores, 4);
}

} // namespace
