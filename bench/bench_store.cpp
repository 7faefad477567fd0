// Acknowledged inserts per second straight into the store, without HTTP, at 1, 16 and 256
// concurrent callers: what group commit gives before any transport limits it. Usage:
// bench_store [DB] (default a fresh SQLite file in a temporary folder).
#include "server/store.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

constexpr double SECONDS = 3.0;

// Each thread inserts back to back, waiting for one answer before the next request, so `clients`
// is also the most inserts under way at once. Refused inserts go to *failed and stay out of the
// rate.
double inserts_per_second(STORE *store, int clients, bool with_id, int *failed)
{
    std::atomic<bool> stop{false};
    std::atomic<long> acked{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < clients; t++) {
        // t is captured by value because the loop goes on changing it. The rest are references to
        // locals, valid because every thread is joined before the function returns.
        threads.emplace_back([&, t] {
            INSERT_REQUEST request;
            request.board = {"vexmoor", "1.1", "Story", "0"};
            request.name = "Bench Player";
            char id[33];
            for (unsigned long i = 0; !stop; i++) {
                request.score = i;
                if (with_id) {
                    // 8 + 8 + 16 hex digits and the terminator fill id exactly. Insert 10 of
                    // thread 3 ends in 00000003000000000000000a.
                    snprintf(id, sizeof(id), "%08x%08x%016lx", static_cast<unsigned>(getpid()),
                             static_cast<unsigned>(t), i);
                    request.id = id;
                }
                if (store_insert(store, request))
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
    // Read after the joins, since inserts under way when stop was set still finish and are
    // counted.
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *failed = refused;
    return static_cast<double>(acked) / elapsed;
}

} // namespace

int main(int argc, char **argv)
{
    std::string db;
    std::string folder;
    if (argc > 1) {
        db = argv[1];
    } else {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array.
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
        // All six runs share one store, so later ones insert into a table that already holds the
        // earlier rows.
        for (int clients : {1, 16, 256}) {
            int failed = 0;
            double rate = inserts_per_second(store, clients, with_id, &failed);
            printf("store insert%s, %3d callers: %9.0f acknowledged/s%s\n", with_id ? " with id" : "",
                   clients, rate, failed ? " (SOME FAILED)" : "");
            status |= failed != 0;
        }
    }
    store_close(store);
    // folder is empty when the caller named the database, which is then kept.
    if (!folder.empty())
        std::filesystem::remove_all(folder);
    return status;
}
