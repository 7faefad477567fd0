// Scores a player can trust: the games the service issues (a seed and its token for one board and
// one player's key), and the players' keys, which the service keeps only as hashes.
#pragma once

#include "game/record/replay_format.h"
#include "server/service.h"
#include "server/store.h"

#include <string>
#include <string_view>

constexpr char SERVICE_SEED_PATH[] = "/ivranet2/leaderboards/seed.php";
// How long an issued game counts, unless --token-lifetime says otherwise. The game renews a game it
// has held for half its life, so every game it starts has half the life left: the longest game a
// replay can hold (two hours), and half an hour to send its score.
constexpr int TRUST_TOKEN_LIFETIME = 2 * (REPLAY_MAX_TICKS / 60 + 30 * 60);
constexpr int TRUST_TOKEN_LIFETIME_MAX = 30 * 24 * 3600;
// In seconds; the seed's answer tells the game.
extern int trust_token_lifetime;

// The hexadecimal SHA-256 of a key, as the store keeps it.
std::string trust_key_hash(std::string_view key);

// A new issued game, "seed", "token" and "lifetime" (seconds) in the protocol's table, or "Error: ...".
SERVICE_RESPONSE service_seed(STORE *store, std::string_view query);
// The insert's claims (its name for its key, its token) checked in the store; "" when they hold,
// else the refusal to answer with.
std::string trust_check_insert(STORE *store, const INSERT_REQUEST &request, int *status);
