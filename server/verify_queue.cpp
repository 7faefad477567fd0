// The verification workers: one idle worker of a process looks for work at a time, so an idle
// process costs the store one small query per poll whatever its number of workers.
#include "server/verify_queue.h"

#include "ivranet/score_code.h"
#include "server/metrics.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

// The leaderboard names of the replay header's modes, in its order.
const char *const MODE_NAMES[] = {"Story", "Story-Easy", "Eternal"};

} // namespace

struct VERIFY_QUEUE {
    STORE *store;
    VERIFY_LIMITS limits;
    std::function<void(const std::string &)> log;
    std::mutex lock;
    std::condition_variable changed;
    bool stopping = false;
    bool polling = false; // an idle worker is looking for work
    bool woken = false;
    std::atomic<bool> cancel{false};
    std::mutex log_lock;
    std::vector<std::thread> workers;
};

namespace
{

// Waits for a replay to judge; false once the queue stops.
bool next_job(VERIFY_QUEUE *q, STORE_JOB *job)
{
    std::unique_lock<std::mutex> hold(q->lock);
    q->changed.wait(hold, [&] { return q->stopping || !q->polling; });
    if (q->stopping)
        return false;
    q->polling = true;
    bool found = false;
    for (;;) {
        q->woken = false;
        hold.unlock();
        // A store that fails is asked again at the next poll, like an empty one.
        store_take_replay(q->store, job, &found);
        hold.lock();
        if (found || q->stopping)
            break;
        auto poll = std::chrono::duration<double>(VERIFY_QUEUE_POLL_SECONDS);
        q->changed.wait_for(hold, poll, [&] { return q->stopping || q->woken; });
        if (q->stopping)
            break;
    }
    q->polling = false;
    q->changed.notify_all();
    return found;
}

void log_line(VERIFY_QUEUE *q, const std::string &line)
{
    std::lock_guard<std::mutex> hold(q->log_lock);
    q->log(line);
}

void judge(VERIFY_QUEUE *q, const STORE_JOB &job)
{
    auto start = std::chrono::steady_clock::now();
    const std::string what = "replay of entry " + std::to_string(job.entry);
    STORE_VERDICT verdict = STORE_REFUTED;
    std::string outcome;
    unsigned char mode =
        job.replay.size() > REPLAY_MODE_AT ? static_cast<unsigned char>(job.replay[REPLAY_MODE_AT]) : 0xff;
    if (job.attempts > VERIFY_MAX_ATTEMPTS) {
        outcome = "abandoned after " + std::to_string(VERIFY_MAX_ATTEMPTS) + " attempts";
    } else if (mode >= sizeof MODE_NAMES / sizeof MODE_NAMES[0] || job.board.mode != MODE_NAMES[mode]) {
        outcome = "the replay is of another mode";
    } else {
        VERIFY_RESULT result = verify_replay(q->limits, job.replay, &q->cancel);
        if (!result.played) {
            store_release_replay(q->store, job);
            log_line(q, what + ": not judged: " + result.outcome);
            return;
        }
        // The service stores scores as the game sends them, encoded.
        bool same = result.reproduced && ivranet_encode_score(result.score) == job.score;
        verdict = same ? STORE_VERIFIED : STORE_REFUTED;
        outcome = result.reproduced && !same ? "the replay's score is not the one stored" : result.outcome;
    }
    bool stored = store_judge_replay(q->store, job, verdict);
    if (stored)
        metrics_counter("vexmoor_replay_verdicts_total", "Verdicts this process stored, by verdict.",
                        verdict == STORE_VERIFIED ? "verdict=\"verified\"" : "verdict=\"refuted\"")
            ->add();
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    char took[32];
    snprintf(took, sizeof took, "%.0fms", ms);
    if (stored)
        log_line(q, what + ": " + (verdict == STORE_VERIFIED ? "verified" : "refuted") + " (" + outcome +
                        ") " + took);
    else
        log_line(q, what + ": verdict not stored (its lease ran out, or the store failed)");
}

void work(VERIFY_QUEUE *q)
{
    STORE_JOB job;
    while (next_job(q, &job))
        judge(q, job);
}

} // namespace

double verify_lease_seconds(const VERIFY_LIMITS &limits, uint32_t ticks)
{
    return verify_deadline(limits, ticks) + VERIFY_LEASE_MARGIN_SECONDS;
}

VERIFY_QUEUE *verify_queue_start(STORE *store, const VERIFY_LIMITS &limits, int workers,
                                 std::function<void(const std::string &)> log)
{
    auto *q = new VERIFY_QUEUE;
    q->store = store;
    q->limits = limits;
    q->log = std::move(log);
    for (int i = 0; i < std::max(workers, 1); i++)
        q->workers.emplace_back(work, q);
    return q;
}

void verify_queue_wake(VERIFY_QUEUE *q)
{
    {
        std::lock_guard<std::mutex> hold(q->lock);
        q->woken = true;
    }
    q->changed.notify_all();
}

void verify_queue_stop(VERIFY_QUEUE *q)
{
    if (!q)
        return;
    {
        std::lock_guard<std::mutex> hold(q->lock);
        q->stopping = true;
    }
    q->cancel = true;
    q->changed.notify_all();
    for (std::thread &t : q->workers)
        t.join();
    delete q;
}
