// The verification workers: one idle worker of a process looks for work at a time, so an idle
// process costs the store one small query per poll whatever its number of workers.
#include "server/verify_queue.h"

#include "game/record/agreement.h"
#include "ivranet/score_code.h"
#include "server/daily.h"
#include "server/metrics.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

// The leaderboard names of the replay header's modes, in its order.
const char *const MODE_NAMES[] = {"Story", "Story-Easy", "Eternal"};

uint64_t header_number(const std::string &replay, size_t at, int bytes)
{
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; i--)
        value = value << 8 | static_cast<unsigned char>(replay[at + static_cast<size_t>(i)]);
    return value;
}

// What can be judged from the header and the issued game before anything is played; false when
// the replay must be played to tell.
bool judged_unplayed(const STORE_JOB &job, const STORE_GAME &game, STORE_VERDICT *verdict,
                     std::string *outcome)
{
    unsigned char mode =
        job.replay.size() > REPLAY_MODE_AT ? static_cast<unsigned char>(job.replay[REPLAY_MODE_AT]) : 0xff;
    // The daily challenge's games are the played mode's, on the day's seed.
    const std::string played = daily_is(job.board) ? DAILY_PLAYED_MODE : job.board.mode;
    *verdict = STORE_REFUTED;
    if (job.attempts > VERIFY_MAX_ATTEMPTS) {
        *outcome = "abandoned after " + std::to_string(VERIFY_MAX_ATTEMPTS) + " attempts";
    } else if (mode >= sizeof MODE_NAMES / sizeof MODE_NAMES[0] || played != MODE_NAMES[mode]) {
        *outcome = "the replay is of another mode";
    } else if (job.replay.size() < REPLAY_HEADER_SIZE) {
        *outcome = "no replay";
    } else if (std::string(job.replay.c_str() + REPLAY_GAME_VERSION_AT,
                           strnlen(job.replay.c_str() + REPLAY_GAME_VERSION_AT, REPLAY_VERSION_SIZE)) !=
               job.board.version) {
        // Judged by the rules of its board's version or by none.
        *verdict = STORE_OTHER_VERSION;
        *outcome = "the replay is of another logic version than its board";
    } else if (game.issued && header_number(job.replay, REPLAY_SEED_AT, 8) != game.seed) {
        *outcome = "the replay is not of the issued seed";
    } else if (game.issued && static_cast<double>(header_number(job.replay, REPLAY_TICKS_AT, 4)) / 60.0 >
                                  game.play_seconds) {
        *outcome = "the score came sooner after the issue than the game lasts";
    } else {
        return false;
    }
    return true;
}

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
    STORE_GAME game;
    if (!store_issued_game(q->store, job.id, job.board, &game)) {
        store_release_replay(q->store, job);
        log_line(q, what + ": not judged: its issued game could not be read");
        return;
    }
    if (!judged_unplayed(job, game, &verdict, &outcome)) {
        VERIFY_RESULT result = verify_replay(q->limits, job.replay, &q->cancel);
        if (!result.played) {
            store_release_replay(q->store, job);
            log_line(q, what + ": not judged: " + result.outcome);
            return;
        }
        // The service stores scores as the game sends them, encoded.
        bool same = result.reproduced && ivranet_encode_score(result.score) == job.score;
        bool bot = same && agreement_is_bot(BOT_AGREEMENT{result.bot_ticks, result.bot_agreed});
        // A seed the player chose proves nothing: an honest game of one stays unchecked.
        verdict = result.other_version ? STORE_OTHER_VERSION
                  : bot                ? STORE_BOT
                  : !same              ? STORE_REFUTED
                  : game.issued        ? STORE_VERIFIED
                                       : STORE_UNCHECKED;
        outcome = result.reproduced && !same ? "the replay's score is not the one stored" : result.outcome;
        if (result.reproduced)
            outcome += ", the bot's on " + std::to_string(result.bot_agreed) + " of " +
                       std::to_string(result.bot_ticks) + " ticks";
    }
    bool stored = store_judge_replay(q->store, job, verdict);
    if (stored)
        metrics_counter("vexmoor_replay_verdicts_total", "Verdicts this process stored, by verdict.",
                        std::string("verdict=\"") + store_verdict_word(verdict) + "\"")
            ->add();
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    char took[32];
    snprintf(took, sizeof took, "%.0fms", ms);
    if (stored)
        log_line(q, what + ": " + store_verdict_word(verdict) + " (" + outcome + ") " + took);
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
