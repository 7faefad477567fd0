// What the score queue costs on disk, without the network: adding scores one by one up to the
// most it keeps (each a whole rewrite with fsync), and taking them off oldest first as a flush
// does. Usage: bench_score_queue [FOLDER] (default a new temporary folder).
#include "game/net/score_queue.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    char made[] = "/tmp/bench-score-queue-XXXXXX";
    std::string folder = argc > 1 ? argv[1] : (mkdtemp(made) ? made : "");
    if (folder.empty()) {
        perror("mkdtemp");
        return 1;
    }
    std::string path = folder + "/" + SCORE_QUEUE_FILE;
    unlink(path.c_str());
    score_queue_set_file(path.c_str());

    QUEUED_SCORE entry = {};
    snprintf(entry.mode, sizeof(entry.mode), "%s", "Eternal");
    snprintf(entry.name, sizeof(entry.name), "%s", "Bench Player");
    Clock::time_point start = Clock::now();
    double last = 0.0;
    for (int i = 0; i < SCORE_QUEUE_MAX_SCORES; i++) {
        if (!score_queue_make_id(entry.id, sizeof(entry.id)))
            return 1;
        entry.score = static_cast<uint64_t>(i);
        Clock::time_point one = Clock::now();
        if (!score_queue_add(&entry))
            return 1;
        last = ms_since(one);
    }
    printf("add %d scores: %.0f ms in all, %.2f ms for the last (queue full)\n", SCORE_QUEUE_MAX_SCORES,
           ms_since(start), last);

    start = Clock::now();
    int taken = 0;
    while (score_queue_after(nullptr, &entry) && score_queue_remove(entry.id))
        taken++;
    printf("take %d scores off oldest first: %.0f ms in all, %.2f ms each\n", taken, ms_since(start),
           ms_since(start) / (taken ? taken : 1));
    unlink(path.c_str());
    if (argc <= 1)
        rmdir(folder.c_str());
    return taken == SCORE_QUEUE_MAX_SCORES ? 0 : 1;
}
