// Scores a player can trust: the games the service issues (a seed and its token for one board and
// one player's key), and the players' keys, which the service keeps only as hashes.
#pragma once

#include "server/service.h"
#include "server/store.h"

#include <string>
#include <string_view>

constexpr char SERVICE_SEED_PATH[] = "/ivranet2/leaderboards/seed.php";

// The hexadecimal SHA-256 of a key, as the store keeps it.
std::string trust_key_hash(std::string_view key);

// A new issued game, "seed" and "token" in the protocol's table, or "Error: ...".
SERVICE_RESPONSE service_seed(STORE *store, std::string_view query);
// The insert's claims (its name for its key, its token) checked in the store; "" when they hold,
// else the refusal to answer with.
std::string trust_check_insert(STORE *store, const INSERT_REQUEST &request, int *status);
