// The replay endpoint: arguments and body checked first, then at most a few verifications at once,
// each in the verifier's limited child process, and the verdict stored against the insert's id.
#include "server/replay_upload.h"

#include "ivranet/score_code.h"
#include "server/request.h"

#include <atomic>
#include <mutex>
#include <string>

namespace
{

const char TEXT_TYPE[] = "text/plain; charset=utf-8";
// The leaderboard names of the replay header's modes, in its order.
const char *const MODE_NAMES[] = {"Story", "Story-Easy", "Eternal"};
constexpr size_t MODE_AT = 6;

std::mutex limits_lock;
VERIFY_LIMITS limits;
bool configured = false;
std::atomic<int> running{0};

SERVICE_RESPONSE error_response(int status, const std::string &reason)
{
    return {status, "Error: " + reason, TEXT_TYPE};
}

// Holds one of the verification slots while it lives, if one was free.
class Slot
{
  public:
    Slot() : held_(running.fetch_add(1) < SERVICE_MAX_VERIFICATIONS) {}
    ~Slot() { running.fetch_sub(1); }
    Slot(const Slot &) = delete;
    Slot &operator=(const Slot &) = delete;
    bool held() const { return held_; }

  private:
    bool held_;
};

SERVICE_RESPONSE refute(STORE *store, const std::string &id, const std::string &why)
{
    STORE_MARK mark = store_set_verdict(store, id, STORE_REFUTED);
    if (mark == STORE_NO_SUCH_ID)
        return error_response(404, "no score with that id");
    if (mark != STORE_MARKED)
        return error_response(503, "could not store the verdict");
    return error_response(422, "refuted: " + why);
}

} // namespace

void service_replay_setup(const VERIFY_LIMITS &l)
{
    std::lock_guard<std::mutex> hold(limits_lock);
    limits = l;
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
    VERIFY_LIMITS use;
    {
        std::lock_guard<std::mutex> hold(limits_lock);
        if (!configured)
            return error_response(503, "replays are not checked here");
        use = limits;
    }
    unsigned char mode = static_cast<unsigned char>(body[MODE_AT]);
    if (mode >= sizeof MODE_NAMES / sizeof MODE_NAMES[0] || request.board.mode != MODE_NAMES[mode])
        return refute(store, request.id, "the replay is of another mode");
    Slot slot;
    if (!slot.held())
        return error_response(503, "busy checking other replays; try again later");
    VERIFY_RESULT result = verify_replay(use, body);
    if (!result.reproduced)
        return refute(store, request.id, result.outcome);
    // The service stores scores as the game sends them, encoded.
    STORE_MARK mark = store_confirm(store, request.id, request.board, ivranet_encode_score(result.score));
    if (mark == STORE_NO_SUCH_ID)
        return refute(store, request.id, "the replay's score is not the one stored");
    if (mark != STORE_MARKED)
        return error_response(503, "could not store the verdict");
    return {200, "ack", TEXT_TYPE};
}
