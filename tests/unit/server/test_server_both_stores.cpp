// The real leaderboard service over each of its stores, from one set of cases: SQLite in a file,
// and PostgreSQL on a scratch server that this test process starts and removes.
#include "server/service.h"
#include "server/store.h"

#include "support/net_db.h"
#include "support/net_server.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{

const std::string BOARD = "game=vexmoor&version=1.1&mode=Story&option=0";

std::string insert_target(const std::string &arguments)
{
    return std::string(SERVICE_INSERT_PATH) + "?" + arguments;
}

std::string query_target(const std::string &arguments)
{
    return std::string(SERVICE_QUERY_PATH) + "?" + arguments;
}

std::string table(const std::vector<std::pair<std::string, std::string>> &rows)
{
    std::string body = "Leaderboard\r\n\r\n";
    for (const auto &row : rows)
        body += " name: " + row.first + "\r\n score: " + row.second + "\r\n extra: \r\n\r\n";
    return body;
}

// A database of the store under test: a fresh PostgreSQL database, or an SQLite file to be.
class BothStores : public NetStoreTest
{
  protected:
    // A service over this test's database; the first made chooses the SQLite file.
    std::unique_ptr<NetServer> service()
    {
        auto server = std::make_unique<NetServer>(db);
        if (db.empty())
            db = server->db();
        return server;
    }

    // The store itself, in this process, over this test's database (for SQLite, a file in a fresh
    // folder); null when it did not open.
    STORE *open_store()
    {
        if (db.empty())
            db = NetServer().db();
        std::string error;
        STORE *store = store_open(db.c_str(), &error);
        EXPECT_NE(store, nullptr) << error;
        return store;
    }

    std::vector<uint64_t> stored()
    {
        std::vector<uint64_t> scores;
        std::string error;
        EXPECT_TRUE(net_db_scores(db, &scores, &error)) << error;
        std::sort(scores.begin(), scores.end());
        return scores;
    }
};

TEST_P(BothStores, OrderTiesAscendLimitsAndExactText)
{
    auto server = service();
    ASSERT_TRUE(server->start()) << server->log();
    int port = server->port();
    const char *rows[][2] = {{"a", "50"},
                             {"b", "70"},
                             {"c", "50"},
                             {"d", "10"},
                             {"e", "70"},
                             {"Robert%27%29%3B%20DROP%20TABLE%20entries%3B--", "0"},
                             {"Zo%C3%AB+%E2%9C%93", "18446744073709551615"},
                             {"top", "9223372036854775808"},
                             {"under", "9223372036854775807"}};
    for (const auto &row : rows)
        ASSERT_EQ(net_get(port, insert_target(BOARD + "&name=" + row[0] + "&score=" + row[1])).body, "ack");
    EXPECT_EQ(net_get(port, query_target(BOARD + "&limit=100")).body,
              table({{"Zo\xc3\xab \xe2\x9c\x93", "18446744073709551615"},
                     {"top", "9223372036854775808"},
                     {"under", "9223372036854775807"},
                     {"b", "70"},
                     {"e", "70"},
                     {"a", "50"},
                     {"c", "50"},
                     {"d", "10"},
                     {"Robert'); DROP TABLE entries;--", "0"}}));
    EXPECT_EQ(net_get(port, query_target(BOARD + "&ascend=true&limit=4")).body,
              table({{"Robert'); DROP TABLE entries;--", "0"}, {"d", "10"}, {"a", "50"}, {"c", "50"}}));
    EXPECT_EQ(net_get(port, query_target(BOARD + "&limit=1")).body,
              table({{"Zo\xc3\xab \xe2\x9c\x93", "18446744073709551615"}}));
    EXPECT_EQ(net_get(port, query_target("game=vexmoor&version=1.1&mode=Eternal&option=0&limit=5")).body,
              table({}));
    // A 255-byte name and extra, the longest the protocol takes, come back whole.
    const std::string longest(255, 'n');
    ASSERT_EQ(net_get(port, insert_target("game=g&version=v&mode=m&option=o&name=" + longest +
                                          "&score=1&extra=" + longest))
                  .body,
              "ack");
    EXPECT_EQ(net_get(port, query_target("game=g&version=v&mode=m&option=o&limit=1")).body,
              "Leaderboard\r\n\r\n name: " + longest + "\r\n score: 1\r\n extra: " + longest + "\r\n\r\n");
    EXPECT_EQ(server->stop(), 0);
}

TEST_P(BothStores, RefusalsAreErrorsAndStoreNothing)
{
    auto server = service();
    ASSERT_TRUE(server->start()) << server->log();
    const std::string bad[] = {
        insert_target(BOARD + "&name=a"),
        insert_target(BOARD + "&name=a&score=18446744073709551616"),
        insert_target(BOARD + "&name=" + std::string(256, 'n') + "&score=1"),
        insert_target(BOARD + "&name=a%00b&score=1"),
        insert_target(BOARD + "&name=a&score=1&id=" + std::string(31, 'a')),
        insert_target(BOARD + "&name=a&score=1&id=" + std::string(31, 'a') + "%27"),
        insert_target(BOARD + "&name=a&score=1&drop=1"),
        query_target(BOARD + "&limit=101"),
        query_target(BOARD + "&limit=1&ascend=1"),
    };
    for (const std::string &target : bad) {
        NetResponse r = net_get(server->port(), target);
        EXPECT_GE(r.status, 400) << target;
        EXPECT_LT(r.status, 500) << target;
        EXPECT_EQ(r.body.rfind("Error: ", 0), 0u) << target << ": " << r.body;
    }
    EXPECT_EQ(server->stop(), 0);
    EXPECT_TRUE(stored().empty());
}

TEST_P(BothStores, RepeatedIdsStoreOnceAcrossTwoProcesses)
{
    auto first = service();
    auto second = service();
    ASSERT_TRUE(first->start()) << first->log();
    ASSERT_TRUE(second->start()) << second->log();
    // Eight ids, each sent four times through each process by sixteen clients at once.
    std::vector<std::thread> clients;
    std::atomic<int> acked{0};
    for (int t = 0; t < 16; t++) {
        clients.emplace_back([&, t] {
            for (int i = 0; i < 8; i++) {
                char id[33];
                snprintf(id, sizeof(id), "%032x", 0xabc0 + i);
                int port = (t % 2 ? first : second)->port();
                acked +=
                    net_get(port, insert_target(BOARD + "&name=p&score=" + std::to_string(i) + "&id=" + id))
                        .body == "ack";
            }
        });
    }
    for (std::thread &c : clients)
        c.join();
    EXPECT_EQ(acked, 16 * 8);
    // Without an id, the same score twice is two scores.
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(net_get(first->port(), insert_target(BOARD + "&name=p&score=100")).body, "ack");
    EXPECT_EQ(first->stop(), 0);
    EXPECT_EQ(second->stop(), 0);
    EXPECT_EQ(stored(), (std::vector<uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 100, 100}));
}

// Each client uploads ever higher scores to a board of its own through one process and reads its
// board's best through the other right after each acknowledgement.
TEST_P(BothStores, TwoProcessesSeeEachOthersScoresAtOnceAndKillNineLosesNoAck)
{
    auto a = service();
    auto b = service();
    ASSERT_TRUE(a->start()) << a->log();
    ASSERT_TRUE(b->start()) << b->log();
    constexpr int CLIENTS = 64;
    std::atomic<bool> stop{false};
    std::atomic<int> acked_total{0}, stale{0};
    std::vector<std::vector<uint64_t>> acked(CLIENTS);
    std::vector<std::thread> clients;
    for (int t = 0; t < CLIENTS; t++) {
        clients.emplace_back([&, t] {
            const std::string board = "game=vexmoor&version=1.1&mode=Story&option=c" + std::to_string(t);
            for (uint64_t i = 1; !stop; i++) {
                uint64_t score = static_cast<uint64_t>(t) * 1000000 + i;
                NetServer &to = t % 2 ? *a : *b;
                NetServer &from = t % 2 ? *b : *a;
                if (net_get(to.port(), insert_target(board + "&name=p&score=" + std::to_string(score)))
                        .body != "ack")
                    return; // this client's process was killed
                acked[t].push_back(score);
                ++acked_total;
                NetResponse top = net_get(from.port(), query_target(board + "&limit=1"));
                if (top.status == 200 && top.body != table({{"p", std::to_string(score)}}))
                    ++stale;
            }
        });
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (acked_total < 2000 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    a->kill_hard();
    // The other process goes on acknowledging while a is gone.
    int before = acked_total;
    while (acked_total < before + 200 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop = true;
    for (std::thread &c : clients)
        c.join();
    EXPECT_GE(acked_total, before + 200);
    EXPECT_EQ(stale, 0);
    EXPECT_EQ(b->stop(), 0);

    std::vector<uint64_t> all;
    for (const auto &list : acked)
        all.insert(all.end(), list.begin(), list.end());
    std::vector<uint64_t> have = stored();
    std::set<uint64_t> present(have.begin(), have.end());
    size_t missing = 0;
    for (uint64_t score : all)
        missing += present.count(score) == 0;
    EXPECT_EQ(missing, 0u) << "of " << all.size() << " acknowledged";
    // At most one insert per client was in flight when a died.
    EXPECT_LE(have.size(), all.size() + CLIENTS);
    // The killed process's database opens again.
    ASSERT_TRUE(a->start()) << a->log();
    EXPECT_EQ(a->stop(), 0);
}

TEST_P(BothStores, VerdictsPlayerRanksAndTopQueryPlansOnABigBoard)
{
    if (!GetParam())
        db = NetServer().db(); // a path in a fresh folder
    std::string error;
    STORE *store = store_open(db.c_str(), &error);
    ASSERT_NE(store, nullptr) << error;
    BOARD_KEY board = {"vexmoor", "1.1", "Story", "0"};
    INSERT_REQUEST request;
    request.board = board;
    const struct {
        const char *name;
        uint64_t score;
        const char *id;
    } rows[] = {{"a", 30, "0000000000000000000000000000000a"},
                {"b", 20, "0000000000000000000000000000000b"},
                {"a", 10, ""},
                {"c", 20, "0000000000000000000000000000000c"}};
    for (const auto &row : rows) {
        request.name = row.name;
        request.score = row.score;
        request.id = row.id;
        ASSERT_TRUE(store_insert(store, request));
    }
    EXPECT_EQ(store_set_verdict(store, "0000000000000000000000000000000b", STORE_VERIFIED), STORE_MARKED);
    EXPECT_EQ(store_set_verdict(store, "0000000000000000000000000000000c", STORE_REFUTED), STORE_MARKED);
    EXPECT_EQ(store_set_verdict(store, "0000000000000000000000000000000d", STORE_VERIFIED), STORE_NO_SUCH_ID);
    std::vector<STORED_ENTRY> top;
    ASSERT_TRUE(store_top(store, board, false, 10, &top));
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top[0].verdict, STORE_UNCHECKED);
    EXPECT_EQ(top[1].verdict, STORE_VERIFIED);
    EXPECT_EQ(top[2].verdict, STORE_REFUTED);

    const struct {
        const char *name;
        bool found;
        uint64_t score;
        uint64_t rank;
    } players[] = {{"a", true, 30, 1}, {"b", true, 20, 2}, {"c", true, 20, 3}, {"nobody", false, 0, 0}};
    for (const auto &p : players) {
        bool found;
        STORED_ENTRY best;
        uint64_t rank = 0;
        ASSERT_TRUE(store_player_best(store, board, p.name, &found, &best, &rank)) << p.name;
        EXPECT_EQ(found, p.found) << p.name;
        if (found) {
            EXPECT_EQ(best.score, p.score) << p.name;
            EXPECT_EQ(rank, p.rank) << p.name;
        }
    }
    store_close(store);

    // The database made older (the layout before rank bands, the replay queue and issued games), then rows
    // ahead of b and c written straight in, as an older service would have: opening it upgrades it in place
    // and counts them into its ranks.
    constexpr int AHEAD = 12000;
    std::string downgrade =
        GetParam() ? "DROP TABLE daily_attempts; DROP TABLE kept_replays; DROP TABLE secrets; DROP TABLE "
                     "score_bands; DROP TABLE replays;"
                     " DROP TABLE issued; DROP TABLE names;"
                     " ALTER TABLE entries DROP COLUMN token, DROP COLUMN arrived_ms, ALTER COLUMN verified"
                     " TYPE boolean USING CASE verified WHEN 1 THEN true WHEN 0 THEN false END;"
                     " UPDATE leaderboard_schema SET version = 2"
                   : "DROP TABLE daily_attempts; DROP TABLE kept_replays; DROP TABLE secrets; DROP TABLE "
                     "score_bands; DROP TABLE replays;"
                     " DROP TABLE issued; DROP TABLE names;"
                     " ALTER TABLE entries DROP COLUMN token; ALTER TABLE entries DROP COLUMN arrived_ms;"
                     " PRAGMA user_version = 2";
    std::string fill =
        "INSERT INTO entries(game, version, mode, option, name, score, extra" +
        std::string(GetParam() ? "" : ", created") +
        ") SELECT 'vexmoor', '1.1', 'Story', '0', 'ahead', 25 - 9223372036854775807 - 1, ''" +
        (GetParam() ? "" : ", 0") + " FROM " +
        (GetParam() ? "generate_series(1, " + std::to_string(AHEAD) + ")"
                    : "(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                          std::to_string(AHEAD) + ") SELECT i FROM n)");
    if (GetParam()) {
        ASSERT_TRUE(NetPostgres::run(db, downgrade + "; " + fill + "; ANALYZE entries", &error)) << error;
    } else {
        sqlite3 *handle = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(handle, (downgrade + "; " + fill).c_str(), nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(handle);
        sqlite3_close(handle);
    }
    store = store_open(db.c_str(), &error);
    ASSERT_NE(store, nullptr) << error;
    // With a board this size, the top queries read their index in order rather than sort.
    for (bool ascend : {false, true}) {
        std::string plan = store_query_plan(store, ascend);
        EXPECT_NE(plan.find(ascend ? "entries_lowest" : "entries_best"), std::string::npos) << plan;
        EXPECT_EQ(plan.find("Sort"), std::string::npos) << plan;
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
    }
    for (const auto &p : {std::make_pair("b", uint64_t{AHEAD + 2}), std::make_pair("c", uint64_t{AHEAD + 3}),
                          std::make_pair("a", uint64_t{1})}) {
        bool found;
        STORED_ENTRY best;
        uint64_t rank = 0;
        ASSERT_TRUE(store_player_best(store, board, p.first, &found, &best, &rank));
        EXPECT_TRUE(found);
        EXPECT_EQ(rank, p.second) << p.first;
    }
    store_close(store);
}

// Each way a database can be unusable, prepared for the store under test.
struct Unusable {
    const char *what;
    bool postgres;
    const char *sql;      // run on the fresh database before the service starts, or null
    const char *password; // a wrong one, or null
    bool unreachable;
    const char *message; // in the one line the service writes
};

void prepare_sqlite(const std::string &path, const char *sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Ranks against a count by brute force, over scores of every magnitude: many sharing their top
// bits, ties, and the extremes.
TEST_P(BothStores, RanksAreExactAtAnyScore)
{
    STORE *store = open_store();
    ASSERT_NE(store, nullptr);
    const BOARD_KEY board = {"vexmoor", "1.1", "Eternal", "0"};
    // The others first, from several clients at once (so in batches), none equal to a player's.
    constexpr int CLIENTS = 16, EACH = 200;
    std::vector<uint64_t> others;
    for (int i = 0; i < CLIENTS * EACH; i++) {
        uint64_t x = (static_cast<uint64_t>(i) + 1) * 0x9e3779b97f4a7c15ull;
        x ^= x >> 29;
        // Magnitudes from a few bits to all 64; every fourth near 1000, in the players' band.
        others.push_back(i % 4 == 0 ? 700 + static_cast<uint64_t>(i) % 600 : x >> (x % 61));
    }
    const std::vector<uint64_t> players = {0,   1000, 1000,       1001,           999,
                                           256, 255,  1ull << 40, UINT64_MAX - 1, UINT64_MAX};
    // No other equals a player's score: their order of arrival is not known.
    for (uint64_t &o : others) {
        while (std::find(players.begin(), players.end(), o) != players.end())
            o++;
    }
    std::vector<std::thread> clients;
    std::atomic<int> stored{0};
    for (int c = 0; c < CLIENTS; c++) {
        clients.emplace_back([&, c] {
            INSERT_REQUEST request{board, "other", 0, "", "", "", ""};
            for (int i = 0; i < EACH; i++) {
                request.score = others[static_cast<size_t>(c * EACH + i)];
                stored += store_insert(store, request);
            }
        });
    }
    for (std::thread &c : clients)
        c.join();
    ASSERT_EQ(stored, CLIENTS * EACH);
    for (size_t i = 0; i < players.size(); i++) {
        INSERT_REQUEST request{board, "p" + std::to_string(i), players[i], "", "", "", ""};
        ASSERT_TRUE(store_insert(store, request));
    }
    for (size_t i = 0; i < players.size(); i++) {
        uint64_t expected = 1;
        for (uint64_t o : others)
            expected += o > players[i];
        for (size_t j = 0; j < players.size(); j++)
            expected += players[j] > players[i] || (players[j] == players[i] && j < i);
        bool found;
        STORED_ENTRY best;
        uint64_t rank = 0;
        ASSERT_TRUE(store_player_best(store, board, "p" + std::to_string(i), &found, &best, &rank));
        ASSERT_TRUE(found);
        EXPECT_EQ(rank, expected) << "score " << players[i];
    }
    store_close(store);
}

TEST_P(BothStores, UnusableDatabaseStopsTheServiceAtStartWithOneLine)
{
    const Unusable cases[] = {
        {"other schema version", false, "CREATE TABLE entries(x); PRAGMA user_version=9", nullptr, false,
         "schema version 9"},
        {"not a database", false, nullptr, nullptr, false, "not a database"},
        {"other schema version", true,
         "CREATE TABLE leaderboard_schema(version integer); INSERT INTO "
         "leaderboard_schema VALUES(9)",
         nullptr, false, "schema version 9"},
        {"a table of someone else's", true, "CREATE TABLE entries(x integer)", nullptr, false,
         "did not make"},
        {"wrong password", true, nullptr, "not-the-password", false, "password authentication failed"},
        {"nothing listening", true, nullptr, nullptr, true, "Connection refused"},
    };
    for (const Unusable &c : cases) {
        if (c.postgres != GetParam())
            continue;
        SCOPED_TRACE(c.what);
        std::string target;
        if (GetParam()) {
            std::string error;
            target = postgres->make_database(&error);
            ASSERT_FALSE(target.empty()) << error;
            if (c.sql) {
                ASSERT_TRUE(NetPostgres::run(target, c.sql, &error)) << error;
            }
            if (c.password)
                target = postgres->with_password(target, c.password);
            if (c.unreachable)
                target = "postgresql://vexmoor:secret@127.0.0.1:" + std::to_string(net_free_port()) + "/none";
        } else {
            NetServer scratch;
            target = scratch.db();
            if (c.sql) {
                prepare_sqlite(target, c.sql);
            } else {
                FILE *f = fopen(target.c_str(), "w");
                ASSERT_NE(f, nullptr);
                fputs(std::string(4096, 'x').c_str(), f);
                fclose(f);
            }
        }
        NetServer server(target);
        auto begun = std::chrono::steady_clock::now();
        EXPECT_FALSE(server.start());
        EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(8));
        std::string log = server.log();
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_EQ(log.rfind("vexmoor-leaderboard: cannot open ", 0), 0u) << log;
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        for (const char *secret : {"secret", "not-the-password"})
            EXPECT_EQ(log.find(secret), std::string::npos) << log;
    }
}

TEST(PostgresStore, LostConnectionsAreOpenedAgainAndMeanwhileAnswerErrors)
{
    bool installed;
    std::string why, error;
    NetPostgres *postgres = NetPostgres::get(&installed, &why);
    if (!installed)
        GTEST_SKIP() << "PostgreSQL is not installed: " << why;
    ASSERT_NE(postgres, nullptr) << why;
    std::string db = postgres->make_database(&error);
    ASSERT_FALSE(db.empty()) << error;
    NetServer server(db);
    ASSERT_TRUE(server.start()) << server.log();
    ASSERT_EQ(net_get(server.port(), insert_target(BOARD + "&name=p&score=1")).body, "ack");
    ASSERT_EQ(net_get(server.port(), query_target(BOARD + "&limit=5")).body, table({{"p", "1"}}));
    for (int round = 0; round < 3; round++) {
        // Every connection of the service is cut, as a database restart or fail-over would.
        ASSERT_TRUE(NetPostgres::run(db,
                                     "SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                                     " WHERE datname = current_database() AND pid <> pg_backend_pid()",
                                     &error))
            << error;
        int errors = 0;
        std::string score = std::to_string(10 + round);
        for (int i = 0; i < 20; i++) {
            NetResponse r =
                net_get(server.port(), insert_target(BOARD + "&name=p&score=" + score +
                                                     "&id=" + std::string(31, 'e') + std::to_string(round)));
            if (r.body == "ack")
                break;
            EXPECT_EQ(r.body.rfind("Error: ", 0), 0u) << r.body;
            errors++;
        }
        EXPECT_LE(errors, 1);
        for (int i = 0; i < 20; i++) {
            NetResponse r = net_get(server.port(), query_target(BOARD + "&limit=1"));
            if (r.status == 200) {
                EXPECT_EQ(r.body, table({{"p", score}}));
                break;
            }
            EXPECT_EQ(r.body.rfind("Error: ", 0), 0u) << r.body;
        }
    }
    EXPECT_EQ(server.stop(), 0);
}

// Replays kept in the store: the player's best verified entry's alone, through ties, other verdicts,
// a verdict taken back, and an upgrade in place from the layout before kept replays.
TEST_P(BothStores, OnlyEachPlayersBestVerifiedEntryKeepsItsReplay)
{
    std::string error;
    STORE *store = open_store();
    ASSERT_NE(store, nullptr);
    const BOARD_KEY board = {"vexmoor", "1.1", "Eternal", "0"};
    auto id_of = [](int n) {
        char id[33];
        snprintf(id, sizeof id, "%032x", n);
        return std::string(id);
    };
    // Stores entry n with its replay "replay n", then takes and judges it.
    auto judged = [&](const char *name, uint64_t score, int n, STORE_VERDICT verdict) {
        INSERT_REQUEST request;
        request.board = board;
        request.name = name;
        request.score = score;
        request.id = id_of(n);
        ASSERT_TRUE(store_insert(store, request));
        ASSERT_EQ(store_queue_replay(store, request.id, board, "replay " + std::to_string(n), 60),
                  STORE_QUEUE_ADDED);
        STORE_JOB job;
        bool found = false;
        ASSERT_TRUE(store_take_replay(store, &job, &found));
        ASSERT_TRUE(found);
        ASSERT_EQ(job.id, request.id);
        ASSERT_TRUE(store_judge_replay(store, job, verdict));
    };
    auto kept = [&](const char *name) {
        bool found = false;
        STORE_REPLAY replay;
        EXPECT_TRUE(store_player_replay(store, board, name, &found, &replay));
        return found ? replay.bytes : "none";
    };
    auto count = [&] {
        int64_t n = -1;
        EXPECT_TRUE(net_db_number(db, "SELECT count(*) FROM kept_replays", &n, &error)) << error;
        return n;
    };
    const struct {
        const char *name;
        uint64_t score;
        STORE_VERDICT verdict;
        const char *a, *b; // kept after it
    } steps[] = {
        {"a", 20, STORE_VERIFIED, "replay 1", "none"},
        {"a", 20, STORE_VERIFIED, "replay 1", "none"}, // equal and later: not the best
        {"a", 10, STORE_VERIFIED, "replay 1", "none"},
        {"a", 90, STORE_REFUTED, "replay 1", "none"},
        {"a", 80, STORE_BOT, "replay 1", "none"},
        {"a", 30, STORE_VERIFIED, "replay 6", "none"},
        {"b", 5, STORE_VERIFIED, "replay 6", "replay 7"},
        {"b", 4, STORE_UNCHECKED, "replay 6", "replay 7"},
    };
    int n = 0;
    for (const auto &step : steps) {
        judged(step.name, step.score, ++n, step.verdict);
        EXPECT_EQ(kept("a"), step.a) << "after entry " << n;
        EXPECT_EQ(kept("b"), step.b) << "after entry " << n;
    }
    EXPECT_EQ(count(), 2);
    std::vector<STORED_ENTRY> top;
    ASSERT_TRUE(store_top(store, board, false, 10, &top));
    ASSERT_EQ(top.size(), 8u);
    for (const STORED_ENTRY &entry : top)
        EXPECT_EQ(entry.replay, entry.score == 30 || entry.score == 5) << entry.name << " " << entry.score;
    bool found = false;
    STORED_ENTRY best;
    uint64_t rank = 0;
    ASSERT_TRUE(store_player_best(store, board, "a", &found, &best, &rank, true));
    EXPECT_TRUE(found && best.replay);
    // The best verified entry no longer verified: its replay goes, and the next best has none.
    EXPECT_EQ(store_set_verdict(store, id_of(6), STORE_REFUTED), STORE_MARKED);
    EXPECT_EQ(kept("a"), "none");
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(kept("nobody"), "none");
    store_close(store);

    // The layout before kept replays, the store's secret and daily attempts is brought up to date in place.
    std::string downgrade = GetParam()
                                ? "DROP TABLE daily_attempts; DROP TABLE kept_replays; DROP TABLE secrets;"
                                  " UPDATE leaderboard_schema SET version = 4"
                                : "DROP TABLE daily_attempts; DROP TABLE kept_replays; DROP TABLE secrets; "
                                  "PRAGMA user_version = 4";
    if (GetParam())
        ASSERT_TRUE(NetPostgres::run(db, downgrade, &error)) << error;
    else
        prepare_sqlite(db, downgrade.c_str());
    store = open_store();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(kept("b"), "none");
    judged("b", 50, ++n, STORE_VERIFIED);
    EXPECT_EQ(kept("b"), "replay " + std::to_string(n));
    EXPECT_EQ(count(), 1);
    store_close(store);
}

// Workers judging one player's entries at once: each new verdict may make its entry the best, and
// still only the best's replay is kept.
TEST_P(BothStores, WorkersJudgingOnePlayersEntriesAtOnceKeepOnlyTheBestsReplay)
{
    STORE *store = open_store();
    ASSERT_NE(store, nullptr);
    const BOARD_KEY board = {"vexmoor", "1.1", "Eternal", "0"};
    constexpr int ENTRIES = 200, WORKERS = 8;
    for (int n = 1; n <= ENTRIES; n++) {
        char id[33];
        snprintf(id, sizeof id, "%032x", n);
        INSERT_REQUEST request;
        request.board = board;
        request.name = "p";
        request.score = static_cast<uint64_t>(n); // each later one better
        request.id = id;
        ASSERT_TRUE(store_insert(store, request));
        ASSERT_EQ(store_queue_replay(store, id, board, "replay " + std::to_string(n), 60), STORE_QUEUE_ADDED);
    }
    std::atomic<int> judged{0}, failed{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < WORKERS; w++) {
        workers.emplace_back([&] {
            STORE_JOB job;
            bool found = true;
            while (store_take_replay(store, &job, &found) && found)
                (store_judge_replay(store, job, STORE_VERIFIED) ? judged : failed)++;
        });
    }
    for (std::thread &t : workers)
        t.join();
    EXPECT_EQ(judged, ENTRIES);
    EXPECT_EQ(failed, 0);
    int64_t kept = -1;
    std::string error;
    EXPECT_TRUE(net_db_number(db, "SELECT count(*) FROM kept_replays", &kept, &error)) << error;
    EXPECT_EQ(kept, 1);
    bool found = false;
    STORE_REPLAY replay;
    ASSERT_TRUE(store_player_replay(store, board, "p", &found, &replay));
    EXPECT_EQ(replay.bytes, "replay " + std::to_string(ENTRIES));
    store_close(store);
}

INSTANTIATE_TEST_SUITE_P(Store, BothStores, testing::Values(false, true), net_store_name);

} // namespace
