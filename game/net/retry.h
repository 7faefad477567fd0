// How often, and how soon, a queued score whose insert got an answer other than "ack" is sent
// again. Kept in memory for the session, for the network worker alone: a restart begins the count
// again, which errs on the side of keeping a score, and the queue file keeps its format.
#pragma once

#include <cstdint>

// Answers other than "ack" (a refusal for good aside) a score may get; the last one drops it.
constexpr int RETRY_ANSWERS = 7;
// Seconds a score waits after each such answer but the last. Doubling from half a minute, the last
// answer comes at least 31.5 minutes after the first, well past a restart of the service or a rate
// limit of a few minutes, and a service that keeps saying the same gets a handful of requests.
constexpr int64_t RETRY_WAIT_SECONDS[RETRY_ANSWERS - 1] = {30, 60, 120, 240, 480, 960};

// Whether the score with this id may be sent at now (seconds of a steady clock): it has had no
// such answer, or its wait is over.
bool retry_due(const char *id, int64_t now);
// Counts such an answer to the score at now; how many it has had (RETRY_ANSWERS: drop it).
int retry_answered(const char *id, int64_t now);
// Forgets the score: stored, refused or dropped.
void retry_forget(const char *id);
