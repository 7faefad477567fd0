// The replay endpoint: a game uploads the replay of a score it inserted with an id, the verifier
// plays it again, and the score is marked verified when the replay reproduces it on its board, or
// refuted (kept, and marked) when it does not.
#pragma once

#include "server/service.h"
#include "server/verify.h"

#include <string_view>

constexpr char SERVICE_REPLAY_PATH[] = "/ivranet2/leaderboards/replay.php";
// Verifications running at once; an upload beyond them is asked to come back later.
constexpr int SERVICE_MAX_VERIFICATIONS = 2;

// The verifier and its limits for every upload from now on; without it uploads are refused.
void service_replay_setup(const VERIFY_LIMITS &limits);
// "ack" when the replay verified the score; "Error: ..." otherwise, after marking the score refuted
// when the replay was played and did not reproduce it.
SERVICE_RESPONSE service_replay(STORE *store, std::string_view query, std::string_view body);
