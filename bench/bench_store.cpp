// Acknowledged inserts per second straight into the store, without HTTP, at 1, 16 and 256
// concurrent callers: what group commit gives before any transport limits it; the same through the
// service's answer, which first claims the name for the key (without a key, with one, and each
// insert the first of a new name), for what the claim costs; then replays judged
// per second by the store's queue and its workers with the real verifier, per worker, on one core's
// worth of workers and on half the cores. Usage: bench_store [DB] (default a fresh SQLite file in a
// temporary folder), run from the build folder.
#include "ivranet/score_code.h"
#include "server/service.h"
#include "server/store.h"
#include "server/verify_queue.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

constexpr double SECONDS = 3.0;

// Acknowledged inserts per second over SECONDS: each of `clients` threads makes its own inserter
// with make(thread), then calls it with 0, 1, 2, ... until the time is up; *failed gets the refused.
template <class MAKE> double acked_per_second(int clients, int *failed, MAKE make)
{
    std::atomic<bool> stop{false};
    std::atomic<long> acked{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < clients; t++) {
        threads.emplace_back([&, t] {
            auto insert = make(t);
            for (unsigned long i = 0; !stop; i++) {
                if (insert(i))
                    ++acked;
                else
                    ++refused;
            }
        });
    }
    auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(SECONDS));
    stop = true;
    for (std::thread &t : threads)
        t.join();
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *failed = refused;
    return static_cast<double>(acked) / elapsed;
}

double inserts_per_second(STORE *store, int clients, bool with_id, int *failed)
{
    return acked_per_second(clients, failed, [store, with_id](int t) {
        INSERT_REQUEST request;
        request.board = {"vexmoor", "1.1", "Story", "0"};
        request.name = "Bench Player";
        return [store, with_id, t, request](unsigned long i) mutable {
            request.score = i;
            if (with_id) {
                char id[33];
                snprintf(id, sizeof(id), "%08x%08x%016lx", static_cast<unsigned>(getpid()),
                         static_cast<unsigned>(t), i);
                request.id = id;
            }
            return store_insert(store, request);
        };
    });
}

// How the service's inserts name their player.
enum NAMING { KEYLESS, KEYED, NEW_NAMES };
const char *const NAMING_TEXT[] = {"without key", "with key", "with key, new names"};

// Acknowledged service inserts per second: each caller posts under a name of its own (with its own
// key unless keyless), or under a new name each time.
double service_inserts_per_second(STORE *store, int clients, NAMING naming, int *failed)
{
    static unsigned round = 0;
    const unsigned r = ++round;
    return acked_per_second(clients, failed, [store, naming, r](int t) {
        char digits[65];
        snprintf(digits, sizeof digits, "%048x%08x%08x", 0xbe7c4u, r, static_cast<unsigned>(t));
        return [store, naming, r, t, key = std::string(digits)](unsigned long i) {
            char arguments[256];
            int n = snprintf(arguments, sizeof arguments,
                             "game=vexmoor&version=1.1&mode=Story&option=0&name=p%ur%ut%d", getpid(), r, t);
            if (naming == NEW_NAMES)
                n += snprintf(arguments + n, sizeof arguments - n, "i%lu", i);
            n += snprintf(arguments + n, sizeof arguments - n, "&score=%lu&id=%08x%08x%016lx", i, r,
                          static_cast<unsigned>(t), i);
            if (naming != KEYLESS)
                snprintf(arguments + n, sizeof arguments - n, "&key=%s", key.c_str());
            return service_insert(store, arguments).body == "ack";
        };
    });
}

// The bot's game recorded by the game itself, and its score; empty when it could not be played.
std::string bot_replay(const std::string &folder, uint64_t *score)
{
    std::string file = folder + "/bot.vxr";
    FILE *p =
        popen(("./vexmoor --bot --headless --mode story-easy --seed 2026 --record " + file).c_str(), "r");
    char line[128] = "";
    if (!p || !fgets(line, sizeof line, p) || sscanf(line, "score %lu", score) != 1)
        *score = 0;
    if (p)
        pclose(p);
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replays judged per second by that many workers: the same honest replay queued for each of count
// scores, timed from the workers' start to an empty queue.
double verified_per_second(STORE *store, const std::string &replay, uint64_t score, int workers, int count,
                           int round)
{
    INSERT_REQUEST request;
    request.board = {"vexmoor", "1.1", "Story-Easy", "0"};
    request.name = "Bench Player";
    request.score = ivranet_encode_score(score);
    char id[33];
    for (int i = 0; i < count; i++) {
        snprintf(id, sizeof(id), "%08x%08x%016x", 0xbe7c4u, static_cast<unsigned>(round),
                 static_cast<unsigned>(i));
        request.id = id;
        if (!store_insert(store, request) ||
            store_queue_replay(store, id, request.board, replay, 60.0) != STORE_QUEUE_ADDED)
            return 0;
    }
    auto start = std::chrono::steady_clock::now();
    VERIFY_QUEUE *queue = verify_queue_start(store, verify_default_limits("./vexmoor-verify"), workers,
                                             [](const std::string &) {});
    verify_queue_wake(queue);
    uint64_t depth = 1;
    double oldest;
    while (depth > 0 && store_queue_stats(store, &depth, &oldest))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    verify_queue_stop(queue);
    return count / elapsed;
}

} // namespace

int main(int argc, char **argv)
{
    // The queue's workers start the verifier through this program, as the service does.
    if (argc > 1 && strcmp(argv[1], VERIFY_LAUNCHER_FLAG) == 0)
        return verify_launcher_main(argc, argv);
    std::string db;
    std::string folder;
    if (argc > 1) {
        db = argv[1];
    } else {
        char pattern[] = "/tmp/bench_store.XXXXXX";
        if (!mkdtemp(pattern))
            return 1;
        folder = pattern;
        db = folder + "/scores.db";
    }
    std::string error;
    STORE *store = store_open(db.c_str(), &error);
    if (!store) {
        fprintf(stderr, "bench_store: %s\n", error.c_str());
        return 1;
    }
    int status = 0;
    for (bool with_id : {false, true}) {
        for (int clients : {1, 16, 256}) {
            int failed = 0;
            double rate = inserts_per_second(store, clients, with_id, &failed);
            printf("store insert%s, %3d callers: %9.0f acknowledged/s%s\n", with_id ? " with id" : "",
                   clients, rate, failed ? " (SOME FAILED)" : "");
            status |= failed != 0;
        }
    }
    for (NAMING naming : {KEYLESS, KEYED, NEW_NAMES}) {
        for (int clients : {1, 16, 256}) {
            int failed = 0;
            double rate = service_inserts_per_second(store, clients, naming, &failed);
            printf("service insert %s, %3d callers: %9.0f acknowledged/s%s\n", NAMING_TEXT[naming], clients,
                   rate, failed ? " (SOME FAILED)" : "");
            status |= failed != 0;
        }
    }
    uint64_t score = 0;
    std::string scratch = folder.empty() ? std::filesystem::temp_directory_path().string() : folder;
    std::string replay = bot_replay(scratch, &score);
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    for (int workers : {1, std::max(1, cores / 2)}) {
        if (replay.empty())
            break;
        double rate = verified_per_second(store, replay, score, workers, 40 * workers, workers);
        printf("replays verified, %2d workers: %6.1f/s, %5.2f/s per worker (a %zu-byte replay of %s)\n",
               workers, rate, rate / workers, replay.size(), "a Story-Easy game");
        status |= rate == 0;
    }
    store_close(store);
    if (!folder.empty())
        std::filesystem::remove_all(folder);
    return status;
}
