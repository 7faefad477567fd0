// Token buckets by key (a client address, a player's name): each key may take `per_second` tokens a
// second on average and `burst` at once. Memory stays bounded however many keys arrive: a bucket
// that has filled up again is the same as none and is forgotten.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

struct RATE_BUCKETS;

// per_second 0: no limit.
RATE_BUCKETS *rate_create(double per_second, double burst);
void rate_destroy(RATE_BUCKETS *buckets);
// Takes one token from key's bucket at time now; false when it is empty, with *retry_seconds the
// time until one is there again.
bool rate_take(RATE_BUCKETS *buckets, std::string_view key, std::chrono::steady_clock::time_point now,
               double *retry_seconds);
// Buckets remembered now, for checks.
size_t rate_keys(const RATE_BUCKETS *buckets);
