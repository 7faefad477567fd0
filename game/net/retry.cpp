// The retry counts of queued scores, by score id.
#include "game/net/retry.h"

#include <map>
#include <string>

namespace
{

struct RETRY {
    int answers;
    int64_t due; // seconds
};

std::map<std::string, RETRY> retries;

} // namespace

bool retry_due(const char *id, int64_t now)
{
    auto found = retries.find(id);
    return found == retries.end() || now >= found->second.due;
}

int retry_answered(const char *id, int64_t now)
{
    // An id not yet in the map starts here at zero answers.
    RETRY &r = retries[id];
    r.answers++;
    // A first answer at 100 sets due to 130; the seventh would index past the six waits.
    if (r.answers < RETRY_ANSWERS)
        r.due = now + RETRY_WAIT_SECONDS[r.answers - 1];
    return r.answers;
}

void retry_forget(const char *id)
{
    // Does nothing for an id that has no entry.
    retries.erase(id);
}
