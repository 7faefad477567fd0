// Issued games and keys: seeds and tokens from the system's random source, keys hashed before
// anything of them is stored or compared.
#include "server/trust.h"

#include "server/daily.h"
#include "server/digest.h"

#include <cinttypes>
#include <cstdio>

// Issues games and later checks the scores sent for them, with the store as the link between the
// two steps. service_seed records a board, key hash, seed and token; trust_check_insert has the
// store match an insert against such a record before the score may count. Daily boards pass extra
// checks in both, and their one counted score per key is settled last.
int trust_token_lifetime = TRUST_TOKEN_LIFETIME;

namespace
{

const char TEXT_TYPE[] = "text/plain; charset=utf-8";

} // namespace

std::string trust_key_hash(std::string_view key)
{
    return digest_sha256_hex(key);
}

SERVICE_RESPONSE service_seed(STORE *store, std::string_view query)
{
    SEED_REQUEST request;
    std::string error;
    if (!request_read_seed(query, &request, &error))
        return {400, "Error: " + error, TEXT_TYPE};
    const bool daily = daily_is(request.board);
    if (daily && !(error = daily_check_seed(request.board)).empty())
        return {400, "Error: " + error, TEXT_TYPE};
    std::string key_hash = trust_key_hash(request.key);
    // One draw serves both: the first 8 bytes make the seed, highest byte first, and the rest the
    // token, at two hexadecimal digits a byte.
    unsigned char bytes[8 + REQUEST_TOKEN_DIGITS / 2];
    if (key_hash.empty() || !digest_random_bytes(bytes, sizeof bytes))
        return {503, "Error: no random numbers to be had", TEXT_TYPE};
    uint64_t seed = 0;
    for (int i = 0; i < 8; i++)
        seed = seed << 8 | bytes[i];
    // Replaces the random seed with one derived from the store's secret and the board, so that
    // players of one daily board get the same game; the token stays random.
    if (daily)
        seed = daily_seed(store_secret(store), request.board);
    std::string token = digest_hex(bytes + 8, REQUEST_TOKEN_DIGITS / 2);
    bool spent = false;
    // A spent key is still issued a game, but the answer says "counts: 0".
    if (daily && !store_daily_spent(store, request.board, key_hash, &spent))
        return {503, "Error: could not read the daily challenge", TEXT_TYPE};
    if (!store_issue_game(store, request.board, key_hash, seed, token))
        return {503, "Error: could not store the game", TEXT_TYPE};
    char body[160];
    snprintf(body, sizeof body, "Seed\r\n\r\n seed: %" PRIu64 "\r\n token: %s\r\n lifetime: %d\r\n%s\r\n",
             seed, token.c_str(), trust_token_lifetime,
             !daily  ? ""
             : spent ? " counts: 0\r\n"
                     : " counts: 1\r\n");
    return {200, body, TEXT_TYPE};
}

// Read *status only when the returned text is not empty: a daily insert that passes leaves 403 in
// it, and another board's leaves it untouched.
std::string trust_check_insert(STORE *store, const INSERT_REQUEST &request, int *status)
{
    const bool daily = daily_is(request.board);
    if (daily) {
        std::string late = daily_check_insert(request.board);
        *status = 403;
        if (!late.empty())
            return late;
        if (request.token.empty())
            return "a daily challenge's score needs the game issued for it";
    }
    // A missing key stays an empty hash; hashing it would give all inserts without a key the same
    // owner.
    std::string key_hash = request.key.empty() ? std::string() : trust_key_hash(request.key);
    switch (store_claim(store, request, key_hash, trust_token_lifetime)) {
    case STORE_CLAIMED:
        break;
    case STORE_NAME_TAKEN:
        *status = 403;
        return "this name belongs to another player";
    case STORE_TOKEN_REFUSED:
        *status = 403;
        return "no open game of this board was issued to this key with that token";
    case STORE_TOKEN_EXPIRED:
        *status = 403;
        return "the game of that token was issued too long ago to count";
    default:
        *status = 503;
        return "could not store the score";
    }
    // Claimed first, so that only a key's insert that could count is counted.
    switch (daily ? store_count_daily(store, request.board, key_hash, request.id) : STORE_DAILY_COUNTED) {
    // Boards that are not daily land here without a call to store_count_daily.
    case STORE_DAILY_COUNTED:
        return std::string();
    case STORE_DAILY_SPENT:
        *status = 403;
        return "this key's score of that day's challenge was sent already";
    default:
        *status = 503;
        return "could not store the score";
    }
}
