// The real service over a real PostgreSQL server that goes away under it: stopped and started
// again by its operator while clients read and write.
#include "server/service.h"

#include "support/net_db.h"
#include "support/net_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

const std::string BOARD = "game=vexmoor&version=1.1&mode=Story&option=0";

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The scratch server and a new database on it, or a skip when PostgreSQL is not installed.
#define POSTGRES_DATABASE(server, db)                                                                        \
    bool installed;                                                                                          \
    std::string why;                                                                                         \
    NetPostgres *server = NetPostgres::get(&installed, &why);                                                \
    if (!installed)                                                                                          \
        GTEST_SKIP() << "PostgreSQL is not installed: " << why;                                              \
    ASSERT_NE(server, nullptr) << "the scratch PostgreSQL server did not start: " << why;                    \
    std::string db = server->make_database(&why);                                                            \
    ASSERT_FALSE(db.empty()) << why

} // namespace

TEST(ServerPostgres, ReadsAreAnsweredBeforeDuringAndAfterARestartAndSigtermStillStops)
{
    POSTGRES_DATABASE(postgres, db);
    NetServer service(db);
    ASSERT_TRUE(service.start()) << service.log();
    const int port = service.port();
    ASSERT_EQ(net_get(port, std::string(SERVICE_INSERT_PATH) + "?" + BOARD + "&name=p&score=7").body, "ack");

    // Every kind of read the store serves, each asked in turn by several clients at once.
    const std::vector<std::string> reads = {
        std::string(SERVICE_QUERY_PATH) + "?" + BOARD + "&limit=10",
        "/?name=p",
        std::string(SERVICE_API_PLAYER_PATH) + "?game=vexmoor&mode=Story&name=p",
        std::string(SERVICE_API_LEADERBOARD_PATH) + "?game=vexmoor&mode=Story&limit=5",
    };
    enum Phase { BEFORE, DURING, AFTER };
    std::atomic<int> phase{BEFORE};
    std::atomic<bool> done{false};
    std::mutex lock;
    std::map<int, std::map<int, int>> statuses; // phase -> status -> count
    double slowest = 0;
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; c++) {
        clients.emplace_back([&, c] {
            for (int i = 0; !done && i < 20000; i++) {
                auto start = std::chrono::steady_clock::now();
                int at = phase;
                // net_get gives up after 10 s without an answer, which shows here as status 0.
                int status = net_get(port, reads[static_cast<size_t>(c + i) % reads.size()]).status;
                std::lock_guard<std::mutex> hold(lock);
                statuses[at][status]++;
                slowest = std::max(slowest, seconds_since(start));
                // Inserts go on meanwhile, as players' games end.
                if (c == 0 && i % 10 == 0)
                    net_get(port, std::string(SERVICE_INSERT_PATH) + "?" + BOARD +
                                      "&name=q&score=" + std::to_string(i));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::string error;
    ASSERT_TRUE(postgres->pause(&error)) << error;
    phase = DURING;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(postgres->resume(&error)) << error;
    // The first reads after the start may still find connections the stop broke.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    phase = AFTER;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    done = true;
    for (std::thread &c : clients)
        c.join();

    for (int at : {BEFORE, DURING, AFTER}) {
        for (const auto &status : statuses[at])
            EXPECT_TRUE(status.first == 200 || status.first == 503)
                << status.second << " reads in phase " << at << " got status " << status.first;
    }
    EXPECT_GT(statuses[BEFORE][200], 0);
    EXPECT_GT(statuses[DURING][503], 0);
    // Once the database is back, every read is served again.
    EXPECT_GT(statuses[AFTER][200], 20);
    EXPECT_EQ(statuses[AFTER][503], 0);
    EXPECT_LT(slowest, 10.0);

    auto stopping = std::chrono::steady_clock::now();
    EXPECT_EQ(service.stop(), 0) << service.log();
    EXPECT_LT(seconds_since(stopping), 2.0);
}
