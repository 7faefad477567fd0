// The replay endpoint: a game uploads the replay of a score it inserted with an id; the replay is
// stored with the score, pending, and acknowledged at once, and the verification workers of any
// process sharing the store later mark the score verified or refuted.
#pragma once

#include "server/service.h"
#include "server/verify.h"
#include "server/verify_queue.h"

#include <string_view>

constexpr char SERVICE_REPLAY_PATH[] = "/ivranet2/leaderboards/replay.php";
// The verifier's limits for every upload from now on (without them uploads are refused), and this
// process's workers to wake when a replay is queued (null when it runs none).
void service_replay_setup(const VERIFY_LIMITS &limits, VERIFY_QUEUE *queue);
// "ack" once the replay is stored pending its verdict (or a replay of that score was already);
// "Error: ..." with nothing stored otherwise: 404 when the id names no score on that board.
SERVICE_RESPONSE service_replay(STORE *store, std::string_view query, std::string_view body);
