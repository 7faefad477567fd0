// What an operator relies on, on the real binary: health, readiness and metrics endpoints (the
// metrics checked by promtool when it is installed), and a log that SIGHUP lets be rotated.
#include "support/net_db.h"
#include "support/net_server.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace
{

// Already carries limit=10, so a test that appends another limit sends the parameter twice in one
// request.
const std::string QUERY =
    "/ivranet2/leaderboards/query.php?game=vexmoor&version=1.1&mode=Story&option=0&limit=10";
// Lacks the name and the score, which each test appends.
const std::string INSERT = "/ivranet2/leaderboards/insert.php?game=vexmoor&version=1.1&mode=Story&option=0";

std::string read_text(const std::string &path)
{
    // A file that does not exist reads as an empty string, not an error. appears() leans on this
    // while a renamed log has not been created again.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value of a sample line "name{labels} value" in a metrics page, or -1 when absent.
double sample(const std::string &page, const std::string &series)
{
    // The newline before and the space after make the match cover a whole series name, labels
    // included and in the page's order, so a longer name sharing the prefix is not taken. For
    // "vexmoor_inserts_total 3" the name has 21 characters, and adding 2 for the newline and the
    // space lands on the 3.
    size_t at = page.find("\n" + series + " ");
    return at == std::string::npos ? -1 : atof(page.c_str() + at + series.size() + 2);
}

// Waits up to seconds for text to appear in the file at path.
bool appears(const std::string &path, const std::string &text, double seconds = 5)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (read_text(path).find(text) == std::string::npos) {
        // Tested only after a failed look, so the file is read at least once however short the
        // wait.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(ServerOperations, HealthReadinessAndMetricsCountWhatHappened)
{
    NetServer server;
    ASSERT_TRUE(server.start()) << server.log();
    EXPECT_EQ(net_get(server.port(), "/healthz").status, 200);
    EXPECT_EQ(net_get(server.port(), "/readyz").status, 200);
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(net_get(server.port(), INSERT + "&name=M&score=" + std::to_string(60 + i)).body, "ack");
    for (int i = 0; i < 5; i++)
        ASSERT_EQ(net_get(server.port(), QUERY).status, 200);
    // Refused, yet still counted under the query endpoint: with the five good queries it makes the
    // 6 expected of the duration histogram below.
    EXPECT_EQ(net_get(server.port(), QUERY + "&limit=0").status, 400);
    int held = net_connect_from(3, server.port());
    ASSERT_GE(held, 0);
    // connect() can return before the service has accepted the connection; the pause lets it be
    // counted before the scrape.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    NetResponse metrics = net_get(server.port(), "/metrics");
    ASSERT_EQ(metrics.status, 200);
    const std::string &page = metrics.body;
    EXPECT_EQ(sample(page, "vexmoor_http_requests_total{endpoint=\"insert\",status=\"200\"}"), 3) << page;
    EXPECT_EQ(sample(page, "vexmoor_http_requests_total{endpoint=\"query\",status=\"200\"}"), 5) << page;
    EXPECT_EQ(sample(page, "vexmoor_http_requests_total{endpoint=\"query\",status=\"400\"}"), 1) << page;
    EXPECT_EQ(sample(page, "vexmoor_http_request_duration_seconds_count{endpoint=\"query\"}"), 6) << page;
    // Buckets are cumulative, so the +Inf one must equal the count of all observations.
    EXPECT_EQ(sample(page, "vexmoor_http_request_duration_seconds_bucket{endpoint=\"query\",le=\"+Inf\"}"),
              6);
    EXPECT_EQ(sample(page, "vexmoor_inserts_total"), 3) << page;
    EXPECT_EQ(sample(page, "vexmoor_store_errors_total"), 0) << page;
    // The idle connection and the scrape's own.
    EXPECT_EQ(sample(page, "vexmoor_http_connections_open"), 2) << page;
    close(held);
}

TEST(ServerOperations, ReadinessFollowsTheDatabaseAndHealthDoesNot)
{
    bool installed = false;
    std::string why, error;
    NetPostgres *postgres = NetPostgres::get(&installed, &why);
    // A missing PostgreSQL skips the test, but one that is installed and does not start fails it
    // on the next line.
    if (!installed)
        GTEST_SKIP() << "PostgreSQL is not installed";
    ASSERT_NE(postgres, nullptr) << why;
    // The second database is only a place to run commands from: PostgreSQL will not let a session
    // close its own database to connections, and a closed one could not be entered to open it
    // again.
    std::string db = postgres->make_database(&error), admin = postgres->make_database(&error);
    ASSERT_FALSE(db.empty() || admin.empty()) << error;
    NetServer server(db);
    ASSERT_TRUE(server.start()) << server.log();
    EXPECT_EQ(net_get(server.port(), "/readyz").status, 200);
    // The database takes no connections, and drops the service's.
    const std::string name = db.substr(db.rfind('/') + 1);
    // Closed before its sessions are ended; in the other order the service could connect again in
    // between and stay ready.
    ASSERT_TRUE(NetPostgres::run(admin, "ALTER DATABASE " + name + " ALLOW_CONNECTIONS false", &error))
        << error;
    ASSERT_TRUE(NetPostgres::run(
        admin, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + name + "'",
        &error))
        << error;
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(net_get(server.port(), "/readyz").status, 503) << i;
        EXPECT_EQ(net_get(server.port(), "/healthz").status, 200) << i;
    }
    ASSERT_TRUE(NetPostgres::run(admin, "ALTER DATABASE " + name + " ALLOW_CONNECTIONS true", &error))
        << error;
    // Asked once, with no wait or retry: the first check after the database opens must already
    // succeed.
    EXPECT_EQ(net_get(server.port(), "/readyz").status, 200);
    EXPECT_NE(server.log().find("/readyz 503 Error: the store does not answer"), std::string::npos)
        << server.log();
    // At least one error for each of the three 503 answers above.
    EXPECT_GE(sample(net_get(server.port(), "/metrics").body, "vexmoor_store_errors_total"), 3);
}

TEST(ServerOperations, SystemdHearsReadinessThenTheWatchdogWhileHealthzAnswers)
{
    // A notification socket of our own, as systemd gives a Type=notify unit.
    const std::string path = test_env_make_dir("notify") + "/notify.sock";
    // Datagrams keep each notification a separate message, and close-on-exec keeps the started
    // service from inheriting this end.
    int listener = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // Strictly less, because the copy below leaves out the terminating zero and relies on one
    // zeroed byte remaining after the path.
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    memcpy(address.sun_path, path.c_str(), path.size());
    // Bound before the service starts, so that its first message has somewhere to go; it waits in
    // the socket until the loop below reads it.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    setenv("NOTIFY_SOCKET", path.c_str(), 1);
    setenv("WATCHDOG_USEC", "400000", 1);
    NetServer server;
    bool started = server.start();
    // Cleared before the assertion can leave the test, so that no later service started by this
    // process inherits them.
    unsetenv("NOTIFY_SOCKET");
    unsetenv("WATCHDOG_USEC");
    ASSERT_TRUE(started) << server.log();
    // Everything the service says in two seconds: ready once, then a watchdog report every 0.2 s.
    std::string heard;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
        pollfd in = {listener, POLLIN, 0};
        // The short timeout brings the loop back to its clock even when nothing arrives.
        if (poll(&in, 1, 50) <= 0)
            continue;
        char message[256];
        ssize_t n = recv(listener, message, sizeof(message), 0);
        if (n > 0)
            heard += std::string(message, static_cast<size_t>(n)) + "\n";
    }
    // Searching backwards from position 0 can match only there, so readiness must be the very
    // first message.
    EXPECT_EQ(heard.rfind("READY=1", 0), 0u) << heard;
    size_t reports = 0;
    for (size_t at = heard.find("WATCHDOG=1"); at != std::string::npos; at = heard.find("WATCHDOG=1", at + 1))
        reports++;
    // Two seconds at 0.2 s would give about ten; half of that leaves room for a slow machine.
    EXPECT_GE(reports, 5u) << heard;
    // Each report followed a /healthz the service asked of itself, whose line may be written just
    // after its answer: every line is in once the service has stopped.
    EXPECT_EQ(server.stop(), 0);
    size_t checks = 0;
    for (size_t at = server.log().find("GET /healthz 200"); at != std::string::npos;
         at = server.log().find("GET /healthz 200", at + 1))
        checks++;
    // Not equal: checks go on after the listening ends, until the service stops.
    EXPECT_GE(checks, reports);
    close(listener);
}

TEST(ServerOperations, PromtoolAcceptsALiveScrape)
{
    if (system("command -v promtool >/dev/null 2>&1") != 0)
        GTEST_SKIP()
            << "promtool is not installed (Debian package prometheus); the metrics page is not checked";
    NetServer server;
    ASSERT_TRUE(server.start()) << server.log();
    ASSERT_EQ(net_get(server.port(), INSERT + "&name=P&score=60").body, "ack");
    ASSERT_EQ(net_get(server.port(), QUERY).status, 200);
    NetResponse metrics = net_get(server.port(), "/metrics");
    ASSERT_EQ(metrics.status, 200);
    std::string page = server.dir() + "/metrics.txt", report = server.dir() + "/promtool.txt";
    // The temporary stream is closed at the end of this statement, so the page is complete on disk
    // before promtool reads it.
    std::ofstream(page) << metrics.body;
    int status = system(("promtool check metrics < " + page + " > " + report + " 2>&1").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_text(report) << metrics.body;
}

TEST(ServerOperations, SighupReopensTheLogAndChangesNothingElse)
{
    const std::string dir = test_env_make_dir("leaderboard-log");
    const std::string log = dir + "/service.log", rotated = dir + "/service.log.1";
    NetServer server("", {"--log", log, "--log-format", "json"});
    ASSERT_TRUE(server.start()) << read_text(log);
    ASSERT_EQ(net_get(server.port(), INSERT + "&name=Before&score=60").body, "ack");
    // The line must be in before the rename, so that it belongs to the old file.
    ASSERT_TRUE(appears(log, "insert.php"));
    // As logrotate does: move the file away, then signal.
    ASSERT_EQ(rename(log.c_str(), rotated.c_str()), 0);
    // Until it handles the signal, the service goes on writing to the renamed file through its
    // open descriptor.
    ASSERT_EQ(kill(server.pid(), SIGHUP), 0);
    // The path exists again only once the service has reopened it, so the next insert is sure to
    // be logged in the new file.
    ASSERT_TRUE(appears(log, "log opened again")) << read_text(rotated);
    ASSERT_EQ(net_get(server.port(), INSERT + "&name=After&score=61").body, "ack");
    // The first insert's line left with the renamed file, so this can match only the second.
    ASSERT_TRUE(appears(log, "insert.php"));
    // Still the same process, serving what it stored before the signal.
    EXPECT_EQ(waitpid(server.pid(), nullptr, WNOHANG), 0);
    std::string board = net_get(server.port(), QUERY).body;
    EXPECT_NE(board.find("name: Before"), std::string::npos) << board;
    EXPECT_NE(board.find("name: After"), std::string::npos) << board;
    EXPECT_EQ(server.stop(), 0);
    // Each line of both files is one JSON object with its time.
    int lines = 0;
    for (const std::string &path : {rotated, log}) {
        std::istringstream text(read_text(path));
        for (std::string line; std::getline(text, line); lines++) {
            // Without exceptions, a malformed line gives a discarded value, which is not an object
            // and fails the next check with the line shown.
            nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
            ASSERT_TRUE(parsed.is_object()) << line;
            std::string time = parsed["time"].get<std::string>();
            EXPECT_TRUE(net_begins_with_log_time(time) && time.size() == 24) << line;
        }
    }
    // The start, two inserts, the reopening, the query and the stop make six.
    EXPECT_GE(lines, 6);
    EXPECT_NE(read_text(rotated).find("listening on"), std::string::npos);
    EXPECT_EQ(read_text(rotated).find("After"), std::string::npos);
    EXPECT_NE(read_text(log).find("stopped"), std::string::npos);
}

TEST(ServerOperations, SighupWithoutALogFileLeavesTheServiceRunning)
{
    NetServer server;
    ASSERT_TRUE(server.start()) << server.log();
    // The default action of SIGHUP ends a process, so surviving it shows that the service handles
    // the signal without a log file too.
    ASSERT_EQ(kill(server.pid(), SIGHUP), 0);
    // No log file reappears here to wait for, so a fixed pause gives the signal time to act.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(waitpid(server.pid(), nullptr, WNOHANG), 0) << server.log();
    EXPECT_EQ(net_get(server.port(), QUERY).status, 200);
    // Every line the service wrote begins with its time.
    EXPECT_EQ(server.stop(), 0);
    // Read after the stop, so the last lines are checked too.
    std::istringstream text(server.log());
    for (std::string line; std::getline(text, line);)
        EXPECT_TRUE(net_begins_with_log_time(line) && line[24] == ' ') << line;
}

} // namespace
