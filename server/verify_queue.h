// The workers that judge uploaded replays: each takes the longest-waiting replay from the store's
// queue, plays it in the verifier's limited child and stores the verdict. Every process sharing a
// store may run them; a replay whose worker dies is taken again once its lease has run out.
#pragma once

#include "server/store.h"
#include "server/verify.h"

#include <functional>
#include <string>

// How often idle workers look for work queued by other processes (this one's wake them at once).
constexpr double VERIFY_QUEUE_POLL_SECONDS = 0.25;
// A lease outlasts the verifier's deadline by this much, for writing and starting it.
constexpr double VERIFY_LEASE_MARGIN_SECONDS = 5.0;
// A replay taken this many times without a verdict (its workers died, or could not start the
// verifier) is refuted unplayed.
constexpr int VERIFY_MAX_ATTEMPTS = 3;

struct VERIFY_QUEUE;

// How long a worker holds a replay claiming that many ticks.
double verify_lease_seconds(const VERIFY_LIMITS &limits, uint32_t ticks);
// Starts workers (at least one) judging the store's replays with the limits; log gets one line per
// verdict, from any worker, one call at a time. Pair with verify_queue_stop.
VERIFY_QUEUE *verify_queue_start(STORE *store, const VERIFY_LIMITS &limits, int workers,
                                 std::function<void(const std::string &)> log);
// A replay was just queued: an idle worker looks at once.
void verify_queue_wake(VERIFY_QUEUE *queue);
// Kills the verifications in progress (their replays go back to the queue unjudged) and ends the
// workers.
void verify_queue_stop(VERIFY_QUEUE *queue);
