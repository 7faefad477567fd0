// Fuzzes the leaderboard service's request handling: the first input byte picks the endpoint, the
// rest is the raw query string, against a private in-memory database.
#include "server/service.h"
#include "server/trust.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{

// A fresh database now and then keeps memory bounded however many inserts succeed.
STORE *store()
{
    static STORE *current = nullptr;
    static int uses = 0;
    if (current && ++uses % 20000 == 0) {
        store_close(current);
        current = nullptr;
    }
    if (!current) {
        std::string error;
        current = store_open(":memory:", &error);
        if (!current)
            abort();
    }
    return current;
}

bool is_answer(const SERVICE_RESPONSE &r)
{
    return r.status < 500 &&
           (r.body == "ack" || r.body.rfind("Error: ", 0) == 0 ||
            r.body.rfind("Leaderboard\r\n\r\n", 0) == 0 || r.body.rfind("Seed\r\n\r\n", 0) == 0 ||
            r.body.rfind("<!DOCTYPE html>", 0) == 0 ||
            (r.body.rfind("{\"", 0) == 0 && nlohmann::json::accept(r.body)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size == 0)
        return 0;
    // No replay is ever judged here, so the replay endpoint answers in JSON too.
    static const char *const paths[] = {SERVICE_INSERT_PATH,
                                        SERVICE_QUERY_PATH,
                                        "/",
                                        "/x",
                                        SERVICE_API_LEADERBOARD_PATH,
                                        SERVICE_API_PLAYER_PATH,
                                        SERVICE_API_REPLAY_PATH,
                                        SERVICE_SEED_PATH};
    const char *path = paths[bytes[0] % (sizeof(paths) / sizeof(paths[0]))];
    std::string_view query(reinterpret_cast<const char *>(bytes + 1), size - 1);
    SERVICE_RESPONSE r = service_handle(store(), path, query);
    // Every answer is one of the protocol's forms and never a server failure.
    if (!is_answer(r))
        abort();
    return 0;
}
