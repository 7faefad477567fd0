// The network worker thread. One job at a time; each post or cancel starts a new generation, and
// the worker drops whatever it finishes for an older one. ivranet's abort is raised only while a
// given-up job runs and lowered before the next one starts, both under the same lock as the job
// slot, so a new job never starts aborted and an old one never runs on unaborted.
#include "game/net/netjob.h"

#include "game/net/retry.h"
#include "game/net/score_queue.h"
#include "game/record/replay.h"
#include "game/settings.h"
#include "ivranet/ivranet.h"
#include "ivranet/score_code.h"

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace
{

struct JOB {
    char query_url[2 * IVRANET_URL_SIZE];
    char insert_url[2 * IVRANET_URL_SIZE];
    char replay_url[2 * IVRANET_URL_SIZE];
    char download_url[2 * IVRANET_URL_SIZE];
    char seed_url[2 * IVRANET_URL_SIZE];
    char name[NETWORK_ID_SIZE];
    char key[PLAYER_KEY_DIGITS + 1];
    char mode[IVRANET_KEY_SIZE]; // empty: no download
    char option[IVRANET_KEY_SIZE];
    bool replay;                   // only the replay of `watched` is downloaded
    char watched[NETWORK_ID_SIZE]; // a listed name: any text, even an empty one
    bool daily;                    // only the daily challenge's game of `option` is asked for
    bool send;                     // the player lets scores be uploaded
    bool fetch;                    // games are asked for: at start-up and after a game
    bool left;                     // the player left the view: no board, the games after the scores
    bool has_unkept;
    QUEUED_SCORE unkept; // a score the queue could not take: sent once, after the queue
    unsigned generation;
};

std::mutex lock;
std::condition_variable wake;
std::thread worker;
bool quitting = false; // guarded by lock, as is everything below
bool pending = false;  // a posted job waits in `next`
bool running = false;  // the worker is inside a job
JOB next;
unsigned generation = 0;               // of the job the main thread waits for
NETJOB_PHASE phase = NETJOB_IDLE;      // of that job
IVRANET_LEADERBOARD *result = nullptr; // its board once done
NETJOB_REPLAY replay_result;           // or its replay
NETJOB_DAILY daily_result;             // or the day's game
IVRANET_VERDICT result_verdicts[LEADERBOARD_LIMIT];
using Clock = std::chrono::steady_clock;

// A game issued for each mode, kept until a game of the mode takes it.
struct ISSUED_GAME {
    bool held;
    uint64_t seed;
    char token[IVRANET_TOKEN_DIGITS + 1];
    long lifetime; // seconds it counts for, 0 when the service did not say
    Clock::time_point fetched;
};
ISSUED_GAME issued[GAME_MODES];
bool issuing = false; // the service issued a game since start-up, so it knows keys
// The addresses, name and key of the last job that asked for games, for renewing them; valid once
// `renewing` is set.
JOB renew_with;
bool renewing = false;

// A program that ends without netjob_stop still joins the worker instead of being ended by the
// thread's destructor; being defined after the state above, it is destroyed before it.
struct StopAtExit {
    ~StopAtExit() { netjob_stop(); }
} stop_at_exit;

void work();

bool current(unsigned gen)
{
    std::lock_guard<std::mutex> hold(lock);
    return gen == generation && !quitting;
}

void set_phase(unsigned gen, NETJOB_PHASE p)
{
    std::lock_guard<std::mutex> hold(lock);
    if (gen == generation)
        phase = p;
}

// Starts the worker when it is not running; lock held.
bool start_worker()
{
    if (worker.joinable())
        return true;
    quitting = false;
    try {
        worker = std::thread(work);
    } catch (const std::system_error &e) {
        printf("network worker: %s\n", e.what());
        return false;
    }
    return true;
}

// Makes the job in progress, if any, give up; lock held.
void give_up_running()
{
    generation++;
    if (running)
        ivranet_set_abort(true);
    ivranet_destroy_leaderboard(result);
    result = nullptr;
    replay_result = NETJOB_REPLAY{};
    daily_result = NETJOB_DAILY{};
}

// A score as the player knows it, for the terminal: its mode and points, not its id.
std::string named(const QUEUED_SCORE &entry)
{
    char text[160];
    snprintf(text, sizeof text, "the %s score of %" PRIu64, entry.mode, ivranet_decode_score(entry.score));
    return text;
}

// A service that issues games knows keys: the key goes with every score then, and with none
// before, so that a service that knows neither takes the scores as it always has.
IVRANET_ANSWER send(const JOB &job, const QUEUED_SCORE &entry, IVRANET_REPLY *reply)
{
    bool keyed;
    {
        std::lock_guard<std::mutex> hold(lock);
        keyed = job.key[0] && (issuing || entry.token[0]);
    }
    char mode[IVRANET_KEY_SIZE], option[IVRANET_KEY_SIZE];
    netjob_split_board(entry.mode, mode, option);
    return ivranet_insert_score(job.insert_url, LEADERBOARD_GAME, LEADERBOARD_VERSION, mode, option,
                                entry.name, entry.score, nullptr, entry.id[0] ? entry.id : nullptr,
                                keyed ? job.key : nullptr, keyed && entry.token[0] ? entry.token : nullptr,
                                reply);
}

// The last answer of a dropped score, for its log line.
std::string described(IVRANET_ANSWER answer, const IVRANET_REPLY &reply)
{
    char text[sizeof reply.text + 64];
    if (reply.status && reply.text[0])
        snprintf(text, sizeof text, "%ld \"%s\"", reply.status, reply.text);
    else if (reply.status)
        snprintf(text, sizeof text, "%ld with nothing readable", reply.status);
    else if (answer == IVRANET_ANSWER_LATER)
        snprintf(text, sizeof text, "no answer within %ld s", IVRANET_TIMEOUT_SECONDS);
    else
        snprintf(text, sizeof text, "an answer cut off or not HTTP");
    return text;
}

// A score whose issued game the service no longer takes (it came too late, say) goes up unchecked
// rather than not at all.
IVRANET_ANSWER send_score(const JOB &job, const QUEUED_SCORE &entry, IVRANET_REPLY *reply)
{
    IVRANET_ANSWER answer = send(job, entry, reply);
    if (answer != IVRANET_ANSWER_REFUSED || !entry.token[0])
        return answer;
    printf("%s: its issued game was refused, sent again unchecked\n", named(entry).c_str());
    QUEUED_SCORE unchecked = entry;
    unchecked.token[0] = '\0';
    return send(job, unchecked, reply);
}

// The replay of a stored score, until the service has it or refused it for good; false while it
// waits to be sent again with its score.
bool send_replay(const JOB &job, const QUEUED_SCORE &entry)
{
    std::vector<uint8_t> replay;
    if (!entry.id[0] || !replay_read_pending(entry.id, &replay))
        return true;
    char mode[IVRANET_KEY_SIZE], option[IVRANET_KEY_SIZE];
    netjob_split_board(entry.mode, mode, option);
    IVRANET_UPLOAD sent = ivranet_send_replay(job.replay_url, LEADERBOARD_GAME, LEADERBOARD_VERSION, mode,
                                              option, entry.id, replay.data(), replay.size());
    if (sent != IVRANET_UPLOAD_STORED && sent != IVRANET_UPLOAD_REFUSED) {
        printf("replay of %s: not delivered, sent again later\n", named(entry).c_str());
        return false;
    }
    printf("replay of %s: %s\n", named(entry).c_str(),
           sent == IVRANET_UPLOAD_STORED ? "delivered for its verdict" : "refused");
    replay_drop_pending(entry.id);
    return true;
}

// Past half its life a game is renewed and no longer handed out: a game started on it could not
// be sure to end, and its score to arrive, in time.
Clock::time_point renewal_due(const ISSUED_GAME &game)
{
    return game.fetched + std::chrono::milliseconds(game.lifetime * 500);
}

bool stale(const ISSUED_GAME &game, Clock::time_point now)
{
    return game.held && game.lifetime > 0 && now >= renewal_due(game);
}

// A game for each mode of the mask that holds none and has no score of an issued game waiting;
// stops at the first that the service does not issue.
void fetch_games(const JOB &job, unsigned modes = ~0u)
{
    for (int32_t mode = 0; mode < GAME_MODES && job.key[0] && current(job.generation); mode++) {
        {
            std::lock_guard<std::mutex> hold(lock);
            if (issued[mode].held || !(modes & 1u << mode))
                continue;
        }
        // Asking for a game closes the one before, which a queued score may still need.
        if (score_queue_holds_game(game_mode_text[mode]))
            continue;
        ISSUED_GAME game{};
        IVRANET_SEED got = ivranet_get_seed_lifetime(
            job.seed_url, LEADERBOARD_GAME, LEADERBOARD_VERSION, game_mode_text[mode], LEADERBOARD_OPTION,
            job.name, job.key, &game.seed, game.token, sizeof game.token, &game.lifetime);
        if (got != IVRANET_SEED_ISSUED)
            return;
        game.fetched = Clock::now();
        std::lock_guard<std::mutex> hold(lock);
        issuing = true;
        renew_with = job;
        renewing = true;
        if (job.generation == generation) {
            game.held = true;
            issued[mode] = game;
        }
    }
}

int64_t steady_seconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::atomic<NETJOB_CLOCK> retry_clock{steady_seconds};

void send_queue(const JOB &job)
{
    QUEUED_SCORE entry;
    // The last score passed over while it waits out its interval: the pass goes on after it.
    char waiting[IVRANET_SCORE_ID_DIGITS + 1] = "";
    while (current(job.generation) && score_queue_after(waiting[0] ? waiting : nullptr, &entry)) {
        if (!retry_due(entry.id, retry_clock.load()())) {
            snprintf(waiting, sizeof waiting, "%s", entry.id);
            continue;
        }
        if (!job.left)
            set_phase(job.generation, NETJOB_UPLOADING);
        IVRANET_REPLY reply;
        IVRANET_ANSWER answer = send_score(job, entry, &reply);
        // A service that cannot be reached said nothing: the score waits for it, however long.
        if (answer == IVRANET_ANSWER_NONE)
            return;
        bool stored = answer == IVRANET_ANSWER_ACK;
        if (answer == IVRANET_ANSWER_REFUSED) {
            printf("%s: refused by the leaderboard service, not sent again\n", named(entry).c_str());
        } else if (!stored) {
            // Kept for a later job; the rest of the queue waits too, sparing a service that asks for time.
            if (retry_answered(entry.id, retry_clock.load()()) < RETRY_ANSWERS)
                return;
            printf("%s: dropped after %d answers other than \"ack\", the last %s\n", named(entry).c_str(),
                   RETRY_ANSWERS, described(answer, reply).c_str());
        }
        retry_forget(entry.id);
        // A score whose replay did not arrive stays, to be sent again (once, by its id) with it.
        if (stored && !send_replay(job, entry))
            return;
        if (!stored)
            replay_drop_pending(entry.id);
        // A score that cannot be taken off the queue would be sent again and again.
        if (!score_queue_remove(entry.id))
            return;
    }
}

// The whole file is checked here, off the main thread: a replay of megabytes takes a while.
void download_replay(const JOB &job)
{
    set_phase(job.generation, NETJOB_LOADING);
    NETJOB_REPLAY got;
    unsigned char *bytes = nullptr;
    size_t size = 0;
    got.got = ivranet_get_replay(job.download_url, LEADERBOARD_GAME, LEADERBOARD_VERSION, job.mode,
                                 job.option, job.watched, REPLAY_MAX_SIZE, &bytes, &size);
    if (got.got == IVRANET_FILE_RECEIVED && !replay_decode(bytes, size, &got.replay, &got.damage))
        got.replay = REPLAY{};
    free(bytes);
    std::lock_guard<std::mutex> hold(lock);
    if (job.generation == generation) {
        replay_result = std::move(got);
        phase = NETJOB_DONE;
    }
}

void fetch_daily(const JOB &job)
{
    NETJOB_DAILY got;
    int counts = 1;
    got.got = ivranet_get_counted_seed(job.seed_url, LEADERBOARD_GAME, LEADERBOARD_VERSION,
                                       LEADERBOARD_DAILY_MODE, job.option, job.name, job.key, &got.seed,
                                       got.token, sizeof got.token, &counts);
    got.counts = counts != 0;
    std::lock_guard<std::mutex> hold(lock);
    if (job.generation == generation) {
        daily_result = got;
        phase = NETJOB_DONE;
    }
}

void run(const JOB &job)
{
    if (job.replay) {
        download_replay(job);
        return;
    }
    if (job.daily) {
        fetch_daily(job);
        return;
    }
    // A job after a game asks for the games after its board, so that the board never waits on them;
    // the one at start-up asks first, so that its scores go with the key when the service issues.
    if (job.fetch && !job.mode[0] && !job.left)
        fetch_games(job);
    if (job.send)
        send_queue(job);
    if (job.send && job.has_unkept && current(job.generation) &&
        send_score(job, job.unkept, nullptr) != IVRANET_ANSWER_ACK)
        printf("%s: not stored by the leaderboard service, and could not be kept\n",
               named(job.unkept).c_str());
    if (job.left && job.fetch && current(job.generation))
        fetch_games(job);
    if (!job.mode[0] || !current(job.generation))
        return;
    set_phase(job.generation, NETJOB_LOADING);
    bool keyed;
    {
        std::lock_guard<std::mutex> hold(lock);
        keyed = job.key[0] && issuing;
    }
    // With the key the board holds the player's own entries still waiting for their verdict; a
    // service that issues no games would refuse the argument.
    IVRANET_VERDICT verdicts[LEADERBOARD_LIMIT] = {};
    IVRANET_LEADERBOARD *board =
        keyed ? ivranet_get_keyed_leaderboard(job.query_url, LEADERBOARD_GAME, LEADERBOARD_VERSION, job.mode,
                                              job.option, LEADERBOARD_LIMIT, 0, job.key, verdicts)
              : ivranet_get_leaderboard(job.query_url, LEADERBOARD_GAME, LEADERBOARD_VERSION, job.mode,
                                        job.option, LEADERBOARD_LIMIT, 0);
    {
        std::lock_guard<std::mutex> hold(lock);
        if (job.generation == generation) {
            result = board;
            board = nullptr;
            memcpy(result_verdicts, verdicts, sizeof verdicts);
            phase = NETJOB_DONE;
        }
        ivranet_destroy_leaderboard(board);
    }
    if (job.fetch)
        fetch_games(job);
}

// Drops every held game and renews none until a job asks for games again; lock held.
void forget_games()
{
    for (ISSUED_GAME &game : issued)
        game = ISSUED_GAME{};
    renewing = false;
}

// When the first held game is due for renewal; lock held, false when none will be.
bool next_renewal(Clock::time_point *due)
{
    bool any = false;
    for (const ISSUED_GAME &game : issued) {
        if (game.held && game.lifetime > 0 && (!any || renewal_due(game) < *due)) {
            *due = renewal_due(game);
            any = true;
        }
    }
    return any && renewing;
}

// Drops the held games due for renewal and gives the modes to ask for again; lock held.
unsigned drop_stale_games()
{
    unsigned modes = 0;
    Clock::time_point now = Clock::now();
    for (int32_t mode = 0; mode < GAME_MODES; mode++) {
        if (stale(issued[mode], now)) {
            issued[mode] = ISSUED_GAME{};
            modes |= 1u << mode;
        }
    }
    return modes;
}

void work()
{
    for (;;) {
        JOB job;
        unsigned renew = 0;
        {
            std::unique_lock<std::mutex> hold(lock);
            Clock::time_point due;
            // Idle, the worker renews the held games as they come due, so that a game started after
            // a long wait in the menus still plays an issued game; a posted job comes first.
            while (!quitting && !pending && !renew) {
                if (next_renewal(&due))
                    wake.wait_until(hold, due);
                else
                    wake.wait(hold);
                if (!quitting && !pending)
                    renew = drop_stale_games();
            }
            if (quitting)
                return;
            running = true;
            ivranet_set_abort(false);
            if (pending) {
                job = next;
                pending = false;
                renew = 0;
            } else {
                job = renew_with;
                job.generation = generation;
            }
        }
        if (renew) {
            fetch_games(job, renew);
            std::lock_guard<std::mutex> hold(lock);
            running = false;
            ivranet_set_abort(quitting);
            continue;
        }
        run(job);
        std::lock_guard<std::mutex> hold(lock);
        running = false;
        // A board taken while the job went on asking for games leaves the phase idle.
        if (job.generation == generation && phase != NETJOB_IDLE)
            phase = NETJOB_DONE;
        // The abort was for this job alone; a later one, or the main thread, may send again.
        ivranet_set_abort(quitting);
    }
}

} // namespace

void netjob_stop()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        quitting = true;
        pending = false;
        give_up_running();
        phase = NETJOB_IDLE;
    }
    wake.notify_one();
    if (worker.joinable())
        worker.join();
    ivranet_set_abort(false);
    // The next start asks its service afresh.
    std::lock_guard<std::mutex> hold(lock);
    forget_games();
    issuing = false;
}

// A new job in `next` with the service's addresses and the player's name and key; lock held.
void prepare_next(const char *mode, const char *option)
{
    give_up_running();
    next = JOB{};
    snprintf(next.query_url, sizeof(next.query_url), "%s", ivranet_query_url());
    snprintf(next.insert_url, sizeof(next.insert_url), "%s", ivranet_insert_url());
    snprintf(next.replay_url, sizeof(next.replay_url), "%s", ivranet_replay_url());
    snprintf(next.download_url, sizeof(next.download_url), "%s", ivranet_replay_download_url());
    snprintf(next.seed_url, sizeof(next.seed_url), "%s", ivranet_seed_url());
    snprintf(next.name, sizeof(next.name), "%s", settings.network_id);
    snprintf(next.key, sizeof(next.key), "%s", settings.key);
    snprintf(next.mode, sizeof(next.mode), "%s", mode ? mode : "");
    snprintf(next.option, sizeof(next.option), "%s", option);
    next.generation = generation;
    pending = true;
}

void netjob_post(const char *mode, bool uploading, const QUEUED_SCORE *unkept, const char *option)
{
    {
        std::lock_guard<std::mutex> hold(lock);
        prepare_next(mode, option ? option : LEADERBOARD_OPTION);
        next.send = settings.upload_scores;
        next.fetch = next.send && (uploading || !mode);
        next.has_unkept = unkept != nullptr;
        if (unkept)
            next.unkept = *unkept;
        // Without a worker nothing will answer: the job counts as done, with no board.
        phase = !start_worker() ? NETJOB_DONE : uploading ? NETJOB_UPLOADING : NETJOB_LOADING;
    }
    wake.notify_one();
}

void netjob_post_replay(const char *mode, const char *option, const char *name)
{
    {
        std::lock_guard<std::mutex> hold(lock);
        prepare_next(mode, option);
        next.replay = true;
        snprintf(next.watched, sizeof(next.watched), "%s", name);
        phase = start_worker() ? NETJOB_LOADING : NETJOB_DONE;
        replay_result = NETJOB_REPLAY{};
    }
    wake.notify_one();
}

void netjob_post_daily(const char *date)
{
    {
        std::lock_guard<std::mutex> hold(lock);
        prepare_next(LEADERBOARD_DAILY_MODE, date);
        next.daily = true;
        phase = start_worker() ? NETJOB_LOADING : NETJOB_DONE;
        daily_result = NETJOB_DAILY{};
    }
    wake.notify_one();
}

bool netjob_take_daily(NETJOB_DAILY *daily)
{
    std::lock_guard<std::mutex> hold(lock);
    if (phase != NETJOB_DONE)
        return false;
    *daily = daily_result;
    daily_result = NETJOB_DAILY{};
    phase = NETJOB_IDLE;
    return true;
}

void netjob_split_board(const char *board, char *mode, char *option)
{
    const char *slash = strchr(board, '/');
    const size_t length = slash ? static_cast<size_t>(slash - board) : strlen(board);
    snprintf(mode, IVRANET_KEY_SIZE, "%.*s", static_cast<int>(length), board);
    snprintf(option, IVRANET_KEY_SIZE, "%s", slash ? slash + 1 : LEADERBOARD_OPTION);
}

bool netjob_take_replay(NETJOB_REPLAY *replay)
{
    std::lock_guard<std::mutex> hold(lock);
    if (phase != NETJOB_DONE)
        return false;
    *replay = std::move(replay_result);
    replay_result = NETJOB_REPLAY{};
    phase = NETJOB_IDLE;
    return true;
}

void netjob_cancel()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        // Leaving the view drops its board, not the scores its job sends nor the games it asks for.
        JOB rest = next;
        const bool owed = (pending || running) && rest.send && !rest.replay && !rest.daily;
        give_up_running();
        pending = false;
        phase = NETJOB_IDLE;
        if (!owed)
            return;
        rest.mode[0] = '\0';
        rest.left = true;
        rest.generation = generation;
        next = rest;
        pending = true;
    }
    wake.notify_one();
}

void netjob_forget_games()
{
    std::lock_guard<std::mutex> hold(lock);
    forget_games();
}

NETJOB_PHASE netjob_phase()
{
    std::lock_guard<std::mutex> hold(lock);
    return phase;
}

bool netjob_take_board(IVRANET_LEADERBOARD **board, IVRANET_VERDICT *verdicts)
{
    std::lock_guard<std::mutex> hold(lock);
    if (phase != NETJOB_DONE)
        return false;
    if (verdicts)
        memcpy(verdicts, result_verdicts, sizeof result_verdicts);
    *board = result;
    result = nullptr;
    phase = NETJOB_IDLE;
    return true;
}

bool netjob_take_game(int32_t mode, uint64_t *seed, char *token, size_t size)
{
    std::lock_guard<std::mutex> hold(lock);
    if (mode < 0 || mode >= GAME_MODES || !issued[mode].held || size <= IVRANET_TOKEN_DIGITS)
        return false;
    // The worker renews it as soon as it is due.
    if (stale(issued[mode], Clock::now()))
        return false;
    *seed = issued[mode].seed;
    snprintf(token, size, "%s", issued[mode].token);
    issued[mode] = ISSUED_GAME{};
    return true;
}

void netjob_set_clock(NETJOB_CLOCK clock)
{
    retry_clock = clock ? clock : steady_seconds;
}
