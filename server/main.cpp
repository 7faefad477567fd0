// vexmoor-leaderboard: the leaderboard service. Serves the query and insert endpoints of the game's
// web-service client and a read-only page of the top scores, storing every score in SQLite.
#include "server/paths.h"
#include "server/replay_upload.h"
#include "server/service.h"
#include "server/verify_queue.h"

#include "server/client_address.h"
#include "server/clock.h"
#include "server/http.h"
#include "server/log.h"
#include "server/systemd.h"
#include "server/trust.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace
{

// Descriptors beyond the connections: the database, its journal, the listener, standard streams.
constexpr int RESERVED_FILES = 32;

struct Options {
    std::string bind = "127.0.0.1";
    int port = 8642;
    std::string db;
    int pool = STORE_DEFAULT_POOL;
    HTTP_LIMITS limits;
    std::string verifier; // empty: vexmoor-verify beside this program
    int verifiers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    bool verify_only = false;
    std::string log; // empty: standard output
    LOG_FORMAT log_format = LOG_TEXT;
    int body_mib = 64;
    int clock_offset = 0;
};

static_assert(TRUST_TOKEN_LIFETIME == 18000, "the usage text names the default lifetime");
const char USAGE[] =
    "Usage: vexmoor-leaderboard [--bind ADDRESS] [--port PORT] [--db PATH|URI] [--pool N] [LIMITS]\n"
    "The leaderboard service of Vexmoor: scores over HTTP, stored in SQLite or PostgreSQL.\n\n"
    "  --bind ADDRESS          address to listen on (default 127.0.0.1, loopback only)\n"
    "  --port PORT             port to listen on, 0 for any free one (default 8642)\n"
    "  --db PATH               SQLite database (default $XDG_DATA_HOME/vexmoor-leaderboard/scores.db)\n"
    "  --db URI                PostgreSQL database, postgresql://USER:PASSWORD@HOST:PORT/DATABASE\n"
    "  --pool N                database connections for queries, 1 to 1024 (default 16)\n"
    "  --request-timeout SECS  most time for a whole request to arrive (default 10)\n"
    "  --idle-timeout SECS     close a connection after this long with nothing arriving (default 5)\n"
    "  --max-connections N     connections open at once (default 4096)\n"
    "  --max-per-address N     connections open at once from one address, 0 for no limit (default 64)\n"
    "  --max-header-bytes N    longest request line, and most header bytes (default 8192)\n"
    "  --workers N             inserts answered at once (default 64)\n"
    "  --max-body-memory MIB   replay bodies being received, all together (default 64)\n"
    "  --trusted-proxy ADDRESS a proxy whose X-Forwarded-For names the client; repeatable\n"
    "  --insert-rate N         inserts a second from one address, and for one name; 0: no limit (default 1)\n"
    "  --insert-burst N        inserts at once before the rate applies (default 10)\n"
    "  --verifier PATH         the replay verifier (default vexmoor-verify beside this program"
#ifdef VEXMOOR_INSTALLED_VERIFIER
    ",\n                          else " VEXMOOR_INSTALLED_VERIFIER
#endif
    ")\n"
    "  --verifiers N           replays verified at once by this process, 0 for none (default: the cores)\n"
    "  --verify-only           serve nothing: only verify the replays queued in the database\n"
    "  --token-lifetime SECS   how long an issued game counts for its score (default 18000)\n"
    "  --list-unverified       queries, the page and the API list every score, not only the\n"
    "                          verified ones\n"
    "  --require-verified      they list the verified scores only (the default)\n"
    "  --log FILE              append the log to FILE, opened again on SIGHUP (default: standard output)\n"
    "  --log-format text|json  one line of text, or one JSON object, an event (default text)\n"
    "  --clock-offset SECS     run the service's clock this far ahead (or behind, when negative), for tests\n"
    "  --help, --version       print this or the version and exit\n"
    "\nExit status: 0 when stopped by SIGTERM or SIGINT, 1 when the database or the address cannot be\n"
    "opened, 2 for an unknown option or a bad value.\n\nFull documentation: man 8 vexmoor-leaderboard\n";

// A whole number from min to max.
bool parse_number(const char *text, long min, long max, int *out)
{
    char *end = nullptr;
    errno = 0;
    long value = strtol(text, &end, 10);
    if (!*text || *end || errno || value < min || value > max)
        return false;
    *out = static_cast<int>(value);
    return true;
}

// A decimal number from min to max.
bool parse_decimal(const char *text, double min, double max, double *out)
{
    char *end = nullptr;
    errno = 0;
    double value = strtod(text, &end);
    if (!*text || *end || errno || !(value >= min && value <= max))
        return false;
    *out = value;
    return true;
}

// False for an unknown option or a bad value, with *bad naming the option.
bool parse_options(int argc, char **argv, Options *options, const char **bad)
{
    HTTP_LIMITS &limits = options->limits;
    const struct {
        const char *flag;
        int *value;
        long min, max;
    } numbers[] = {
        {"--port", &options->port, 0, 65535},
        {"--pool", &options->pool, 1, STORE_MAX_POOL},
        {"--request-timeout", &limits.request_seconds, 1, 3600},
        {"--idle-timeout", &limits.idle_seconds, 1, 3600},
        {"--max-connections", &limits.max_connections, 1, 1000000},
        {"--max-per-address", &limits.max_per_address, 0, 1000000},
        {"--max-header-bytes", &limits.max_header_bytes, 256, 1 << 20},
        {"--workers", &limits.workers, 1, 1024},
        {"--max-body-memory", &options->body_mib, 1, 1 << 16},
        {"--verifiers", &options->verifiers, 0, 1024},
        {"--token-lifetime", &trust_token_lifetime, 1, TRUST_TOKEN_LIFETIME_MAX},
        {"--clock-offset", &options->clock_offset, -1000000000, 1000000000},
    };
    for (int i = 1; i < argc; i++) {
        const char *flag = argv[i];
        *bad = flag;
        if (strcmp(flag, "--help") == 0 || strcmp(flag, "-h") == 0) {
            fputs(USAGE, stdout);
            exit(0);
        }
        if (strcmp(flag, "--version") == 0) {
            puts("vexmoor-leaderboard " VEXMOOR_VERSION);
            exit(0);
        }
        if (strcmp(flag, "--list-unverified") == 0 || strcmp(flag, "--require-verified") == 0) {
            service_require_verified = flag[2] == 'r';
            continue;
        }
        if (strcmp(flag, "--verify-only") == 0) {
            options->verify_only = true;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const char *value = argv[++i];
        std::string address;
        bool known = false;
        for (const auto &number : numbers) {
            if (strcmp(flag, number.flag) != 0)
                continue;
            if (!parse_number(value, number.min, number.max, number.value))
                return false;
            known = true;
        }
        if (known)
            continue;
        if (strcmp(flag, "--bind") == 0)
            options->bind = value;
        else if (strcmp(flag, "--db") == 0 && *value)
            options->db = value;
        else if (strcmp(flag, "--verifier") == 0 && *value == '/')
            options->verifier = value;
        else if (strcmp(flag, "--trusted-proxy") == 0 && client_address_normal(value, &address))
            limits.trusted_proxies.push_back(address);
        else if (strcmp(flag, "--insert-rate") == 0 && parse_decimal(value, 0, 1e6, &limits.insert_rate))
            continue;
        else if (strcmp(flag, "--insert-burst") == 0 && parse_decimal(value, 1, 1e6, &limits.insert_burst))
            continue;
        else if (strcmp(flag, "--log") == 0 && *value)
            options->log = value;
        else if (strcmp(flag, "--log-format") == 0 && (!strcmp(value, "text") || !strcmp(value, "json")))
            options->log_format = strcmp(value, "json") == 0 ? LOG_JSON : LOG_TEXT;
        else
            return false;
    }
    return true;
}

// Every connection is a descriptor: take the most the system allows, and hold the connection
// limit below it so a full house refuses new connections rather than failing to open the database.
void fit_files(HTTP_LIMITS *limits)
{
    rlimit files;
    if (getrlimit(RLIMIT_NOFILE, &files) != 0)
        return;
    if (files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        getrlimit(RLIMIT_NOFILE, &files);
    }
    rlim_t room = files.rlim_cur > RESERVED_FILES + 1 ? files.rlim_cur - RESERVED_FILES : 1;
    if (files.rlim_cur != RLIM_INFINITY && static_cast<rlim_t>(http_connection_ceiling(*limits)) > room) {
        // The ceiling is the limit and a quarter more (at least 16), for connections being closed.
        limits->max_connections = static_cast<int>(std::max<rlim_t>(1, room > 80 ? room * 4 / 5 : room / 2));
        log_message("vexmoor-leaderboard: " + std::to_string(files.rlim_cur) +
                    " open files allowed; serving at most " + std::to_string(limits->max_connections) +
                    " connections");
    }
}

// The kernel doubles a process's descriptor table as it fills, and while other threads share it
// each doubling waits out an RCU grace period in which no thread can accept: 1,000 clients
// arriving together stalled every query three times for 20 to 30 ms. Grown here, while the
// process has one thread, the table is never grown again for the connections allowed.
void reserve_descriptor_table(const HTTP_LIMITS &limits)
{
    rlimit files;
    if (getrlimit(RLIMIT_NOFILE, &files) != 0)
        return;
    rlim_t highest = static_cast<rlim_t>(http_connection_ceiling(limits)) + RESERVED_FILES;
    if (files.rlim_cur != RLIM_INFINITY && highest >= files.rlim_cur)
        highest = files.rlim_cur - 1;
    int any = eventfd(0, EFD_CLOEXEC);
    if (any < 0)
        return;
    // The table keeps its size after the descriptor is closed; without it, it only grows later.
    int last = fcntl(any, F_DUPFD_CLOEXEC, static_cast<int>(highest));
    if (last >= 0)
        close(last);
    close(any);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && strcmp(argv[1], VERIFY_LAUNCHER_FLAG) == 0)
        return verify_launcher_main(argc, argv);
    Options options;
    const char *bad = nullptr;
    if (!parse_options(argc, argv, &options, &bad)) {
        fprintf(stderr, "vexmoor-leaderboard: unknown option or bad value: %s (see --help)\n", bad);
        return 2;
    }
    std::string error;
    if (!log_setup(options.log, options.log_format, &error)) {
        fprintf(stderr, "vexmoor-leaderboard: cannot open the log %s: %s\n", options.log.c_str(),
                error.c_str());
        return 1;
    }
    if (options.db.empty() && !paths_default_db(&options.db)) {
        fputs("vexmoor-leaderboard: neither XDG_DATA_HOME nor HOME names a folder; use --db PATH\n", stderr);
        return 1;
    }
    if (!store_is_postgres(options.db) && !paths_make_parent(options.db)) {
        fprintf(stderr, "vexmoor-leaderboard: cannot create the folder of %s\n", options.db.c_str());
        return 1;
    }
    options.limits.max_body_bytes = static_cast<size_t>(options.body_mib) << 20;
    clock_set_offset(options.clock_offset);
    fit_files(&options.limits);
    reserve_descriptor_table(options.limits);
    // Without a verifier the service still serves; uploaded replays are then refused.
    if (options.verifier.empty()) {
        paths_beside_program("vexmoor-verify", &options.verifier);
#ifdef VEXMOOR_INSTALLED_VERIFIER
        // An install may keep the service and the game in different folders (Debian: sbin, games).
        if (access(options.verifier.c_str(), X_OK) != 0)
            options.verifier = VEXMOOR_INSTALLED_VERIFIER;
#endif
    }
    bool verifying = !options.verifier.empty() && access(options.verifier.c_str(), X_OK) == 0;
    if (!verifying && options.verify_only) {
        fprintf(stderr, "vexmoor-leaderboard: no replay verifier at %s\n",
                options.verifier.empty() ? "-" : options.verifier.c_str());
        return 1;
    }
    if (!verifying)
        log_message("vexmoor-leaderboard: no replay verifier at " +
                    (options.verifier.empty() ? std::string("-") : options.verifier) +
                    "; replays are not checked");
    // Signals go to the main thread's wait only; every thread made from here on, the store's
    // too, inherits the mask.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    STORE *store = store_open(options.db.c_str(), &error, options.pool);
    const std::string shown = store_display_name(options.db);
    if (!store) {
        fprintf(stderr, "vexmoor-leaderboard: cannot open %s: %s\n", shown.c_str(), error.c_str());
        return 1;
    }

    if (options.clock_offset != 0)
        log_message("vexmoor-leaderboard: the service's clock runs " + std::to_string(options.clock_offset) +
                    " s from the system's");
    store_publish_metrics(store);
    VERIFY_QUEUE *verifiers = nullptr;
    if (verifying) {
        const VERIFY_LIMITS limits = verify_default_limits(options.verifier);
        if (options.verifiers > 0 || options.verify_only)
            verifiers = verify_queue_start(store, limits, options.verifiers,
                                           [](const std::string &line) { log_message(line); });
        service_replay_setup(limits, verifiers);
    }
    HTTP_SERVER *server = nullptr;
    SYSTEMD_WATCHDOG watchdog;
    if (options.verify_only) {
        log_message("vexmoor-leaderboard: verifying the replays queued in " + shown + " with " +
                    std::to_string(std::max(options.verifiers, 1)) + " workers");
        watchdog = systemd_ready(options.bind, 0);
    } else {
        server = http_start(options.bind, options.port, options.limits, store, &error);
        if (!server) {
            fprintf(stderr, "vexmoor-leaderboard: cannot listen on %s:%d: %s\n", options.bind.c_str(),
                    options.port, error.c_str());
            verify_queue_stop(verifiers);
            store_close(store);
            return 1;
        }
        log_message("vexmoor-leaderboard: listening on http://" + options.bind + ":" +
                    std::to_string(http_port(server)) + " (database " + shown + ")");
        watchdog = systemd_ready(options.bind, http_port(server));
    }

    for (;;) {
        int sig = 0;
        timespec wait = systemd_period(watchdog);
        siginfo_t info;
        sig = sigtimedwait(&stop_signals, &info, watchdog.enabled ? &wait : nullptr);
        if (sig < 0) {
            systemd_check(watchdog);
            continue;
        }
        if (sig != SIGHUP)
            break;
        // Log rotation: nothing else changes.
        if (log_reopen(&error))
            log_message("vexmoor-leaderboard: log opened again on SIGHUP");
        else
            log_message("vexmoor-leaderboard: cannot open the log again: " + error);
    }
    systemd_stopping();
    if (server)
        http_stop(server);
    // Verifications in progress are ended; their replays go back to the queue for another worker.
    verify_queue_stop(verifiers);
    // Every accepted request has finished by now, so every acknowledged score is committed.
    store_close(store);
    log_message("vexmoor-leaderboard: stopped");
    return 0;
}
