// Token buckets in shards, each a map under its own lock, so that requests for different keys
// seldom wait for each other.
#include "server/rate_limit.h"

#include <algorithm>
#include <array>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace
{

constexpr size_t SHARDS = 16;
// Keys a shard remembers at most; past it the buckets nearest full are forgotten first.
constexpr size_t SHARD_KEYS = 16384;

struct BUCKET {
    double tokens;
    double at; // seconds on the steady clock when tokens was counted
};

struct SHARD {
    mutable std::mutex lock;
    std::unordered_map<std::string, BUCKET> buckets;
};

double seconds_of(std::chrono::steady_clock::time_point now)
{
    return std::chrono::duration<double>(now.time_since_epoch()).count();
}

} // namespace

struct RATE_BUCKETS {
    double per_second;
    double burst;
    std::array<SHARD, SHARDS> shards;
};

namespace
{

double tokens_at(const RATE_BUCKETS *buckets, const BUCKET &bucket, double now)
{
    return std::min(buckets->burst, bucket.tokens + (now - bucket.at) * buckets->per_second);
}

// Makes room for one more key in a full shard.
void forget(RATE_BUCKETS *buckets, SHARD *shard, double now)
{
    for (auto at = shard->buckets.begin(); at != shard->buckets.end();)
        at = tokens_at(buckets, at->second, now) >= buckets->burst ? shard->buckets.erase(at) : std::next(at);
    if (shard->buckets.size() < SHARD_KEYS)
        return;
    // Every key is in use: forgetting the fullest costs the least, a few tokens given back.
    auto fullest =
        std::max_element(shard->buckets.begin(), shard->buckets.end(), [&](const auto &a, const auto &b) {
            return tokens_at(buckets, a.second, now) < tokens_at(buckets, b.second, now);
        });
    shard->buckets.erase(fullest);
}

} // namespace

RATE_BUCKETS *rate_create(double per_second, double burst)
{
    auto *buckets = new RATE_BUCKETS;
    buckets->per_second = per_second;
    buckets->burst = std::max(1.0, burst);
    return buckets;
}

void rate_destroy(RATE_BUCKETS *buckets)
{
    delete buckets;
}

bool rate_take(RATE_BUCKETS *buckets, std::string_view key, std::chrono::steady_clock::time_point now,
               double *retry_seconds)
{
    if (buckets->per_second <= 0)
        return true;
    SHARD &shard = buckets->shards[std::hash<std::string_view>()(key) % SHARDS];
    double at = seconds_of(now);
    std::lock_guard<std::mutex> hold(shard.lock);
    auto found = shard.buckets.find(std::string(key));
    if (found == shard.buckets.end()) {
        if (shard.buckets.size() >= SHARD_KEYS)
            forget(buckets, &shard, at);
        shard.buckets.emplace(std::string(key), BUCKET{buckets->burst - 1, at});
        return true;
    }
    BUCKET &bucket = found->second;
    bucket.tokens = tokens_at(buckets, bucket, at);
    bucket.at = at;
    if (bucket.tokens >= 1) {
        bucket.tokens -= 1;
        return true;
    }
    *retry_seconds = (1 - bucket.tokens) / buckets->per_second;
    return false;
}

size_t rate_keys(const RATE_BUCKETS *buckets)
{
    size_t total = 0;
    for (const SHARD &shard : buckets->shards) {
        std::lock_guard<std::mutex> hold(shard.lock);
        total += shard.buckets.size();
    }
    return total;
}
