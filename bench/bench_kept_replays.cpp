// What the store takes for each player whose best verified entry keeps its replay, and so for a
// million players with one best each: PLAYERS players (default 2,000) each get an issued game, its
// score and its replay, judged verified, through the service's own answers and the store's queue;
// the database's growth is divided by the players. Once with a recorded game of ordinary input (the
// keys, seven minutes), once with one whose input changes on every tick (the bot's mouse, five and a
// half minutes). Usage: bench_kept_replays [DB [PLAYERS]] (default a fresh SQLite file in a
// temporary folder; DB a PostgreSQL URI of an empty database for that store).
#include "ivranet/score_code.h"
#include "server/service.h"
#include "server/store.h"
#include "server/trust.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr int THREADS = 4;
constexpr double MILLION = 1e6;

std::string read_file(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes of each table with its indexes (and PostgreSQL's out-of-line values), and all together.
std::map<std::string, double> sizes(const std::string &db)
{
    std::map<std::string, double> out;
    if (store_is_postgres(db)) {
        PGconn *conn = PQconnectdb(db.c_str());
        PGresult *r = PQexec(conn, "SELECT relname, pg_total_relation_size(oid) FROM pg_class"
                                   " WHERE relkind = 'r' AND relnamespace = 'public'::regnamespace"
                                   " UNION ALL SELECT 'all', pg_database_size(current_database())");
        for (int row = 0; PQresultStatus(r) == PGRES_TUPLES_OK && row < PQntuples(r); row++)
            out[PQgetvalue(r, row, 0)] = strtod(PQgetvalue(r, row, 1), nullptr);
        PQclear(r);
        PQfinish(conn);
        return out;
    }
    sqlite3 *handle = nullptr;
    sqlite3_stmt *stmt = nullptr;
    // Indexes counted with their tables; the file is what the disk holds once the log is folded in.
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_exec(handle, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(handle,
                           "SELECT coalesce(m.tbl_name, d.name), sum(d.pgsize) FROM dbstat d"
                           " LEFT JOIN sqlite_schema m ON m.name = d.name GROUP BY 1",
                           -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW)
            out[reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))] =
                sqlite3_column_double(stmt, 1);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(handle);
    out["all"] = static_cast<double>(std::filesystem::file_size(db));
    return out;
}

// Players from..to each keep a best verified entry with that replay on the board; false if any
// step failed.
bool keep_players(STORE *store, const std::string &board, const std::string &replay, uint32_t score, int from,
                  int to)
{
    std::atomic<int> next{from}, failed{0};
    // Each thread judges the replay it queued: the queue gives the oldest to whoever takes.
    std::mutex judging;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++) {
        threads.emplace_back([&] {
            for (int i; (i = next++) < to;) {
                char key[65], id[33], name[32];
                snprintf(key, sizeof key, "%064x", i);
                snprintf(id, sizeof id, "%032x", i);
                snprintf(name, sizeof name, "Player %d", i);
                SERVICE_RESPONSE seed = service_seed(store, board + "&name=" + name + "&key=" + key);
                const char *token = strstr(seed.body.c_str(), " token: ");
                if (!token) {
                    failed++;
                    continue;
                }
                std::string insert = board + "&name=" + name +
                                     "&score=" + std::to_string(ivranet_encode_score(score)) + "&id=" + id +
                                     "&key=" + key + "&token=" + std::string(token + 8, 32);
                REPLAY_REQUEST request;
                std::string error;
                STORE_JOB job;
                bool found = false;
                if (service_insert(store, insert).body != "ack" ||
                    !request_read_replay(board + "&id=" + id, &request, &error)) {
                    failed++;
                    continue;
                }
                std::lock_guard<std::mutex> hold(judging);
                if (store_queue_replay(store, id, request.board, replay, 60) != STORE_QUEUE_ADDED ||
                    !store_take_replay(store, &job, &found) || !found ||
                    !store_judge_replay(store, job, STORE_VERIFIED))
                    failed++;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    return failed == 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::string db = argc > 1 ? argv[1] : "";
    const int players = argc > 2 ? atoi(argv[2]) : 2000;
    std::string folder;
    if (db.empty()) {
        char made[] = "/tmp/bench-kept-XXXXXX";
        if (!mkdtemp(made))
            return 1;
        folder = made;
        db = folder + "/scores.db";
    }
    const std::filesystem::path replays =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "tests/replays";
    const struct {
        const char *what, *file, *version;
        uint32_t score;
    } kinds[] = {
        {"typical (keys)", "story-keys.vxr", "1.1", 527950},
        {"crowded (mouse every tick)", "story-easy-bot.vxr", "1.1b", 218475},
    };
    printf("kept replays, %s, %d players a kind\n", store_is_postgres(db) ? "PostgreSQL" : "SQLite", players);
    int status = 0;
    for (size_t k = 0; k < std::size(kinds); k++) {
        const auto &kind = kinds[k];
        const int first = static_cast<int>(k) * players; // ids and names of their own
        std::string replay = read_file(replays / kind.file);
        std::string error;
        STORE *store = store_open(db.c_str(), &error);
        if (!store || replay.empty()) {
            fprintf(stderr, "bench_kept_replays: %s\n", replay.empty() ? "no recorded game" : error.c_str());
            return 1;
        }
        // Each kind on a board of its own, so the second's rows do not share the first's pages.
        const std::string board =
            std::string("game=vexmoor&version=") + kind.version + "&mode=Story&option=0";
        store_close(store);
        std::map<std::string, double> before = sizes(db);
        store = store_open(db.c_str(), &error);
        bool ok = store && keep_players(store, board, replay, kind.score, first, first + players);
        store_close(store);
        std::map<std::string, double> after = sizes(db);
        printf("%s: replay %zu bytes%s\n", kind.what, replay.size(), ok ? "" : " (SOME FAILED)");
        status |= !ok;
        for (const auto &table : after) {
            double grown = (table.second - before[table.first]) / players;
            if (grown >= 1)
                printf("  %-14s %10.0f bytes a player, %8.2f GB for a million\n", table.first.c_str(), grown,
                       grown * MILLION / 1e9);
        }
    }
    if (!folder.empty())
        std::filesystem::remove_all(folder);
    return status;
}
