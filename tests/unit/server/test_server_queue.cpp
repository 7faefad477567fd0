// The replay queue on the real binary: a flood of uploads all judged by the real verifier, a
// verifying process killed in the middle of a replay, and several processes over one PostgreSQL
// database sharing a thousand replays, one of them killed, every replay judged exactly once.
#include "game/record/replay_format.h"
#include "ivranet/ivranet.h"
#include "ivranet/leaderboard.h"
#include "ivranet/score_code.h"
#include "server/service.h"
#include "support/net_db.h"
#include "support/net_server.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

const std::string BOARD = "game=vexmoor&version=1.1&mode=Story-Easy&option=0";

std::string id_of(int i)
{
    char id[33];
    snprintf(id, sizeof id, "%032x", i + 1);
    return id;
}

bool insert(int port, const std::string &name, uint64_t stored, const std::string &id)
{
    return net_get(port, std::string(SERVICE_INSERT_PATH) + "?" + BOARD + "&name=" + name +
                             "&score=" + std::to_string(stored) + "&id=" + id)
               .body == "ack";
}

bool upload(int port, const std::string &id, const std::string &replay)
{
    std::string url = "http://127.0.0.1:" + std::to_string(port) + IVRANET_REPLAY_PATH;
    return ivranet_send_replay(url.c_str(), "vexmoor", "1.1", "Story-Easy", "0", id.c_str(), replay.data(),
                               replay.size()) == IVRANET_UPLOAD_STORED;
}

// A replay header of a Story-Easy game of that many ticks, for stand-in verifiers that read nothing.
std::string header_only(uint32_t ticks)
{
    std::string replay(REPLAY_HEADER_SIZE, '\0');
    replay.replace(0, 4, "VXRP");
    replay[REPLAY_MODE_AT] = 1;
    replay.replace(REPLAY_GAME_VERSION_AT, 3, "1.1");
    for (int i = 0; i < 4; i++)
        replay[REPLAY_TICKS_AT + static_cast<size_t>(i)] = static_cast<char>(ticks >> (8 * i));
    return replay;
}

// A stand-in verifier of shell commands only (the child may start no process), in a folder the
// unprivileged user the child becomes under root can reach.
std::string stand_in(const std::string &body)
{
    std::string dir = test_env_make_dir("stand-in"), path = dir + "/verifier";
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(test_env_home().c_str(), 0711);
    chmod(dir.c_str(), 0711);
    chmod(path.c_str(), 0755);
    return path;
}

// A folder the child may write to, whoever it runs as.
std::string open_dir()
{
    std::string dir = test_env_make_dir("marks");
    chmod(test_env_home().c_str(), 0711);
    chmod(dir.c_str(), 0777);
    return dir;
}

std::string bot_replay(int seed, uint64_t *score)
{
    std::string file = test_env_make_dir("bot") + "/game.vxr";
    std::string command = test_build_dir() + "/vexmoor --bot --headless --mode story-easy --seed " +
                          std::to_string(seed) + " --record " + file;
    FILE *p = popen(command.c_str(), "r");
    char line[128] = "";
    if (p && fgets(line, sizeof line, p))
        sscanf(line, "score %" SCNu64, score);
    if (p)
        pclose(p);
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One number from either database: a SQLite path or a PostgreSQL URI; -1 when it failed.
long long scalar(const std::string &db, const std::string &sql)
{
    long long value = -1;
    if (db.rfind("postgresql://", 0) == 0) {
        PGconn *conn = PQconnectdb(db.c_str());
        PGresult *r = PQexec(conn, sql.c_str());
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
            value = atoll(PQgetvalue(r, 0, 0));
        PQclear(r);
        PQfinish(conn);
        return value;
    }
    sqlite3 *handle = nullptr;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(handle, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        value = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(handle);
    return value;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Waits until the count reaches want or the time passes; the last count.
long long wait_for(const std::string &db, const std::string &sql, long long want, double seconds)
{
    auto start = std::chrono::steady_clock::now();
    long long have = scalar(db, sql);
    while (have != want && seconds_since(start) < seconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        have = scalar(db, sql);
    }
    return have;
}

// The value of the sample line "name value" in a metrics page, or -1 when absent.
double sample(const std::string &page, const std::string &name)
{
    size_t at = page.find("\n" + name + " ");
    return at == std::string::npos ? -1 : atof(page.c_str() + at + name.size() + 2);
}

} // namespace

// Every upload of a 32-client flood is acknowledged at once, and every one is judged by the real
// verifier within 60 s of the last acknowledgement (each takes about 0.15 s of one core).
TEST(ServerQueue, AFloodOfUploadsIsAcknowledgedAtOnceAndEveryReplayJudged)
{
    uint64_t score = 0;
    const std::string replay = bot_replay(2026, &score);
    ASSERT_GT(score, 0u);
    NetServer service;
    ASSERT_TRUE(service.start()) << service.log();
    const int port = service.port();
    constexpr int CLIENTS = 32, EACH = 10;
    std::atomic<int> acked{0}, refused{0};
    std::vector<std::thread> clients;
    auto start = std::chrono::steady_clock::now();
    for (int c = 0; c < CLIENTS; c++) {
        clients.emplace_back([&, c] {
            for (int i = 0; i < EACH; i++) {
                std::string id = id_of(c * EACH + i);
                if (insert(port, "p" + std::to_string(c), ivranet_encode_score(score), id) &&
                    upload(port, id, replay))
                    ++acked;
                else
                    ++refused;
            }
        });
    }
    for (std::thread &c : clients)
        c.join();
    double flood = seconds_since(start);
    EXPECT_EQ(acked, CLIENTS * EACH);
    EXPECT_EQ(refused, 0);
    auto judging = std::chrono::steady_clock::now();
    const std::string db = service.db();
    // Each reproduces, and each is the bot's (code 2).
    EXPECT_EQ(wait_for(db, "SELECT count(*) FROM entries WHERE verified = 2", acked, 60.0), acked)
        << service.log();
    double judged = seconds_since(judging);
    RecordProperty("flood_seconds", std::to_string(flood));
    RecordProperty("judged_after_seconds", std::to_string(judged));
    printf("%d uploads acknowledged in %.2f s; all judged %.2f s after the last\n", acked.load(), flood,
           judged);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM replays"), 0);
    NetResponse metrics = net_get(port, "/metrics");
    EXPECT_EQ(sample(metrics.body, "vexmoor_replay_queue_depth"), 0) << metrics.body;
    EXPECT_EQ(sample(metrics.body, "vexmoor_replay_queue_oldest_seconds"), 0) << metrics.body;
    EXPECT_EQ(sample(metrics.body, "vexmoor_replay_verdicts_total{verdict=\"bot\"}"), acked) << metrics.body;
    EXPECT_EQ(service.stop(), 0);
}

// A process that only verifies is killed while its verifier plays; the verifier goes with it, and
// another process takes the replay once the lease (the verifier's 2 s deadline and 5 s) has run out.
TEST(ServerQueue, AReplayWhoseVerifyingProcessIsKilledIsJudgedByAnother)
{
    const std::string marks = open_dir();
    // Writes its process id, then plays for a long time.
    const std::string slow =
        stand_in("echo $$ >" + marks + "/playing; i=0; while [ $i -lt 100000000 ]; do i=$((i+1)); done");
    const std::string quick = stand_in("echo 'score 1 level 1 ticks 1'; echo 'bot 0 of 1'");
    NetServer service("", {"--verifiers", "0"});
    ASSERT_TRUE(service.start()) << service.log();
    NetServer first(service.db(), {"--verify-only", "--verifiers", "1", "--verifier", slow});
    ASSERT_TRUE(first.start()) << first.log();
    const std::string id = id_of(7);
    ASSERT_TRUE(insert(service.port(), "p", ivranet_encode_score(1), id));
    ASSERT_TRUE(upload(service.port(), id, header_only(100)));
    // The idle worker looks every quarter of a second.
    std::string pid;
    for (int i = 0; i < 100 && pid.empty(); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream(marks + "/playing") >> pid;
    }
    ASSERT_FALSE(pid.empty()) << first.log();
    first.kill_hard();
    auto killed = std::chrono::steady_clock::now();
    const std::string proc = "/proc/" + pid;
    struct stat ignored;
    while (stat(proc.c_str(), &ignored) == 0 && seconds_since(killed) < 2.0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(stat(proc.c_str(), &ignored), 0) << "the verifier outlived its process";

    NetServer second(service.db(), {"--verify-only", "--verifiers", "1", "--verifier", quick});
    ASSERT_TRUE(second.start()) << second.log();
    EXPECT_EQ(wait_for(service.db(), "SELECT count(*) FROM entries WHERE verified IS NOT NULL", 1, 15.0), 1)
        << second.log();
    // Taken at the earliest when the lease ends: 2 s and 5 s after the first worker took it.
    double waited = seconds_since(killed);
    EXPECT_GT(waited, 5.0);
    EXPECT_LT(waited, 12.0);
    // It reproduces, but its seed was never issued: it stays unchecked, judged.
    EXPECT_NE(second.log().find("replay of entry 1: unchecked (reproduced"), std::string::npos)
        << second.log();
    EXPECT_EQ(second.stop(), 0);
    EXPECT_EQ(service.stop(), 0);
}

// Two serving processes and one that only verifies share one PostgreSQL database; a thousand
// replays are uploaded through both, one serving process is killed on the way, and each replay is
// judged once: a trigger of the test's own records every change of a verdict.
TEST(ServerQueue, ProcessesOverOnePostgresJudgeEveryReplayOnceThoughOneIsKilled)
{
    bool installed;
    std::string why;
    NetPostgres *postgres = NetPostgres::get(&installed, &why);
    if (!installed)
        GTEST_SKIP() << "PostgreSQL is not installed: " << why;
    ASSERT_NE(postgres, nullptr) << "the scratch PostgreSQL server did not start: " << why;
    std::string db = postgres->make_database(&why);
    ASSERT_FALSE(db.empty()) << why;
    // About 30 ms of work, then the score 1 (stored as 60): the replays of scores stored as 63 are
    // refuted.
    const std::string verifier =
        stand_in("i=0; while [ $i -lt 20000 ]; do i=$((i+1)); done; echo 'score 1 level 1 ticks 1';"
                 " echo 'bot 0 of 1'");
    std::vector<std::unique_ptr<NetServer>> serving;
    for (int i = 0; i < 2; i++) {
        serving.push_back(std::make_unique<NetServer>(
            db, std::vector<std::string>{"--verifiers", "2", "--verifier", verifier}));
        ASSERT_TRUE(serving.back()->start()) << serving.back()->log();
    }
    NetServer verifying(db, {"--verify-only", "--verifiers", "2", "--verifier", verifier});
    ASSERT_TRUE(verifying.start()) << verifying.log();
    ASSERT_TRUE(NetPostgres::run(db,
                                 "CREATE TABLE judged(entry bigint NOT NULL);"
                                 "CREATE FUNCTION record_verdict() RETURNS trigger LANGUAGE plpgsql AS"
                                 " $$BEGIN INSERT INTO judged VALUES(NEW.id); RETURN NEW; END$$;"
                                 "CREATE TRIGGER judged AFTER UPDATE OF verified ON entries FOR EACH ROW"
                                 " EXECUTE FUNCTION record_verdict()",
                                 &why))
        << why;

    constexpr int REPLAYS = 1000, CLIENTS = 8;
    const std::string replay = header_only(100);
    std::atomic<int> next{0}, acked{0};
    std::atomic<bool> b_alive{true};
    std::vector<std::thread> clients;
    for (int c = 0; c < CLIENTS; c++) {
        clients.emplace_back([&, c] {
            for (int i; (i = next++) < REPLAYS;) {
                std::string id = id_of(i);
                uint64_t stored = i % 5 == 0 ? 63 : 60;
                // Through either process; what the killed one did not acknowledge is sent again to
                // the other, as a game retries.
                bool done = false;
                for (int attempt = 0; attempt < 4 && !done; attempt++) {
                    NetServer &to = (c + attempt) % 2 && b_alive ? *serving[1] : *serving[0];
                    done = insert(to.port(), "p", stored, id) && upload(to.port(), id, replay);
                }
                acked += done;
            }
        });
    }
    while (acked < 300)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    b_alive = false;
    serving[1]->kill_hard();
    for (std::thread &c : clients)
        c.join();
    EXPECT_EQ(acked, REPLAYS);
    // The killed process's leases run out 7 s after it took them.
    EXPECT_EQ(wait_for(db, "SELECT count(*) FROM entries WHERE verified IS NOT NULL", REPLAYS, 90.0), REPLAYS)
        << serving[0]->log() << verifying.log();
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM entries WHERE verified = 0"), REPLAYS / 5); // refuted
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM judged"), REPLAYS);
    EXPECT_EQ(scalar(db, "SELECT count(DISTINCT entry) FROM judged"), REPLAYS);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM replays"), 0);
    // The work was shared.
    EXPECT_NE(verifying.log().find(": unchecked (reproduced"), std::string::npos);
    EXPECT_NE(serving[0]->log().find(": unchecked (reproduced"), std::string::npos);
    EXPECT_EQ(verifying.stop(), 0);
    EXPECT_EQ(serving[0]->stop(), 0);
}
