// The replay endpoint: arguments and body checked first, then the replay queued in the store with
// the score its id names.
#include "server/replay_upload.h"

#include "server/request.h"

#include <mutex>
#include <string>

namespace
{

// Answers a replay upload by checking the arguments, the size and the claimed ticks before the
// store is touched, then looks up the score and queues the body with a lease worked out from the
// ticks. The setup function has to run first, or an upload that passes those checks gets a 503.
// The two share the limits and the worker queue under one mutex.
const char TEXT_TYPE[] = "text/plain; charset=utf-8";

std::mutex limits_lock;
VERIFY_LIMITS limits;
VERIFY_QUEUE *workers = nullptr;
bool configured = false;

SERVICE_RESPONSE error_response(int status, const std::string &reason)
{
    return {status, "Error: " + reason, TEXT_TYPE};
}

} // namespace

void service_replay_setup(const VERIFY_LIMITS &l, VERIFY_QUEUE *queue)
{
    std::lock_guard<std::mutex> hold(limits_lock);
    limits = l;
    workers = queue;
    configured = true;
}

SERVICE_RESPONSE service_replay(STORE *store, std::string_view query, std::string_view body)
{
    REPLAY_REQUEST request;
    std::string error;
    if (!request_read_replay(query, &request, &error))
        return error_response(400, error);
    if (body.size() > VERIFY_MAX_REPLAY_SIZE)
        return error_response(413, "replay too large");
    uint32_t ticks;
    if (!verify_claimed_ticks(body, &ticks))
        return error_response(400, "not a replay within the limits");
    double lease;
    VERIFY_QUEUE *wake;
    {
        // Held only while the settings are read; the lease and the pointer are taken out, so the
        // store calls below run without blocking other uploads.
        std::lock_guard<std::mutex> hold(limits_lock);
        if (!configured)
            return error_response(503, "replays are not checked here");
        lease = verify_lease_seconds(limits, ticks);
        wake = workers;
    }
    STORE_GAME game;
    if (!store_issued_game(store, request.id, request.board, &game))
        return error_response(503, "could not read the score");
    if (!game.found)
        return error_response(404, "no score with that id");
    switch (store_queue_replay(store, request.id, request.board, body, lease)) {
    case STORE_QUEUE_ADDED:
        // Woken only after the store has taken the replay, so that a worker finds it there.
        if (wake)
            verify_queue_wake(wake);
        return {200, "ack", TEXT_TYPE};
    // Nothing new was queued, so no worker is woken, but the answer is the same as the first time:
    // a client that missed it can send again.
    case STORE_QUEUE_ALREADY:
        return {200, "ack", TEXT_TYPE};
    case STORE_QUEUE_JUDGED:
        return error_response(409, "already judged");
    case STORE_QUEUE_NO_SUCH_ID:
        return error_response(404, "no score with that id");
    default:
        return error_response(503, "could not store the replay");
    }
}
