// vexmoor-leaderboard: the leaderboard service. Serves the query and insert endpoints of the game's
// web-service client and a read-only page of the top scores, storing every score in SQLite.
#include "server/paths.h"
#include "server/service.h"

#include <httplib.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace
{

constexpr size_t SERVER_WORKERS = 32;

struct Options {
    std::string bind = "127.0.0.1";
    int port = 8642;
    std::string db;
    int pool = STORE_DEFAULT_POOL;
};

const char USAGE[] =
    "usage: vexmoor-leaderboard [--bind ADDRESS] [--port PORT] [--db PATH|URI] [--pool N]\n"
    "  --bind ADDRESS  address to listen on (default 127.0.0.1, loopback only)\n"
    "  --port PORT     port to listen on, 0 for any free one (default 8642)\n"
    "  --db PATH       SQLite database (default $XDG_DATA_HOME/vexmoor-leaderboard/scores.db)\n"
    "  --db URI        PostgreSQL database, postgresql://USER:PASSWORD@HOST:PORT/DATABASE\n"
    "  --pool N        database connections for queries, 1 to 1024 (default 16)\n";

bool parse_options(int argc, char **argv, Options *options)
{
    for (int i = 1; i < argc; i++) {
        const char *flag = argv[i];
        if (strcmp(flag, "--help") == 0 || strcmp(flag, "-h") == 0) {
            fputs(USAGE, stdout);
            exit(0);
        }
        if (i + 1 >= argc)
            return false;
        const char *value = argv[++i];
        if (strcmp(flag, "--bind") == 0) {
            options->bind = value;
        } else if (strcmp(flag, "--port") == 0) {
            char *end = nullptr;
            long port = strtol(value, &end, 10);
            if (!*value || *end || port < 0 || port > 65535)
                return false;
            options->port = static_cast<int>(port);
        } else if (strcmp(flag, "--db") == 0 && *value) {
            options->db = value;
        } else if (strcmp(flag, "--pool") == 0) {
            char *end = nullptr;
            long pool = strtol(value, &end, 10);
            if (!*value || *end || pool < 1 || pool > STORE_MAX_POOL)
                return false;
            options->pool = static_cast<int>(pool);
        } else {
            return false;
        }
    }
    return true;
}

std::mutex log_lock;
// When the worker thread's current request began, for the log line's duration.
thread_local std::chrono::steady_clock::time_point request_start;

void log_text(const std::string &line)
{
    std::lock_guard<std::mutex> hold(log_lock);
    fputs(line.c_str(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

void respond(httplib::Response &res, const SERVICE_RESPONSE &answer)
{
    res.status = answer.status;
    res.set_content(answer.body, answer.content_type);
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    if (strncmp(answer.content_type, "text/html", 9) == 0)
        res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!parse_options(argc, argv, &options)) {
        fputs(USAGE, stderr);
        return 2;
    }
    if (options.db.empty() && !paths_default_db(&options.db)) {
        fputs("vexmoor-leaderboard: neither XDG_DATA_HOME nor HOME names a folder; use --db PATH\n", stderr);
        return 1;
    }
    if (!store_is_postgres(options.db) && !paths_make_parent(options.db)) {
        fprintf(stderr, "vexmoor-leaderboard: cannot create the folder of %s\n", options.db.c_str());
        return 1;
    }
    std::string error;
    STORE *store = store_open(options.db.c_str(), &error, options.pool);
    const std::string shown = store_display_name(options.db);
    if (!store) {
        fprintf(stderr, "vexmoor-leaderboard: cannot open %s: %s\n", shown.c_str(), error.c_str());
        return 1;
    }

    // Signals go to one waiting thread only; every thread made from here on inherits the mask.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    httplib::Server server;
    // Each open keep-alive connection holds a worker, so have more workers than cores.
    server.new_task_queue = [] { return new httplib::ThreadPool(SERVER_WORKERS); };
    // Small answers must not wait for the peer's delayed acknowledgement.
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(100);
    // Idle keep-alive connections hold a worker, and shutdown waits for them.
    server.set_keep_alive_timeout(1);
    server.set_read_timeout(5);
    server.set_write_timeout(5);
    server.set_payload_max_length(4096);
    server.set_pre_routing_handler([store](const httplib::Request &req, httplib::Response &res) {
        request_start = std::chrono::steady_clock::now();
        if (req.method != "GET" && req.method != "HEAD") {
            respond(res, service_refusal(405));
            return httplib::Server::HandlerResponse::Handled;
        }
        size_t question = req.target.find('?');
        std::string_view query;
        if (question != std::string::npos)
            query = std::string_view(req.target).substr(question + 1);
        respond(res, service_handle(store, req.path, query));
        return httplib::Server::HandlerResponse::Handled;
    });
    server.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request &, httplib::Response &res) {
            if (!res.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            respond(res, service_refusal(res.status));
            return httplib::Server::HandlerResponse::Handled;
        }));
    server.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
        respond(res, service_refusal(503));
    });
    server.set_logger([](const httplib::Request &req, const httplib::Response &res) {
        double ms = 0;
        if (request_start != std::chrono::steady_clock::time_point()) {
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - request_start)
                     .count();
            request_start = std::chrono::steady_clock::time_point();
        }
        log_text(service_log_line(req.remote_addr, req.method, req.path, res.status, res.body, ms));
    });

    int port = options.port;
    bool bound = port == 0 ? (port = server.bind_to_any_port(options.bind)) > 0
                           : server.bind_to_port(options.bind, port);
    if (!bound) {
        fprintf(stderr, "vexmoor-leaderboard: cannot listen on %s:%d\n", options.bind.c_str(), options.port);
        store_close(store);
        return 1;
    }
    log_text("vexmoor-leaderboard: listening on http://" + options.bind + ":" + std::to_string(port) +
             " (database " + shown + ")");

    std::atomic<bool> served{false};
    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stop_signals, &sig);
        // A signal that comes before the server runs must still stop it.
        while (!served) {
            if (server.is_running()) {
                server.stop();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    bool listened = server.listen_after_bind();
    served = true;
    // Wakes the stopper when the server ended on its own.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    // Every worker has finished its request by now, so every acknowledged score is committed.
    store_close(store);
    log_text("vexmoor-leaderboard: stopped");
    return listened ? 0 : 1;
}
