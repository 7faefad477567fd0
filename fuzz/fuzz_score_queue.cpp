// The score queue file: any content reads without a crash into at most the scores kept, and the
// scores read survive a rewrite unchanged, in order, with the new one last.
#include "game/net/score_queue.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

std::string path;

void check(bool ok)
{
    if (!ok)
        abort();
}

bool same(const QUEUED_SCORE &a, const QUEUED_SCORE &b)
{
    return !strcmp(a.id, b.id) && !strcmp(a.mode, b.mode) && !strcmp(a.name, b.name) && a.score == b.score;
}

// Every score of the queue, oldest first, taken off one by one.
std::vector<QUEUED_SCORE> drain()
{
    std::vector<QUEUED_SCORE> all;
    QUEUED_SCORE e;
    while (score_queue_after(nullptr, &e)) {
        all.push_back(e);
        check(score_queue_remove(e.id));
        check(all.size() <= static_cast<size_t>(SCORE_QUEUE_MAX_SCORES));
    }
    return all;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Refusals are reported on standard output, which would flood the fuzzer's console.
    if (!freopen("/dev/null", "w", stdout))
        abort();
    char dir[] = "/tmp/fuzz-score-queue-XXXXXX";
    if (!mkdtemp(dir))
        abort();
    path = std::string(dir) + "/" + SCORE_QUEUE_FILE;
    score_queue_set_file(path.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *f = fopen(path.c_str(), "wb");
    check(f && fwrite(data, 1, size, f) == size && fclose(f) == 0);
    int length = score_queue_length();
    check(length >= 0 && length <= SCORE_QUEUE_MAX_SCORES);
    QUEUED_SCORE first;
    check(score_queue_after(nullptr, &first) == (length > 0));

    QUEUED_SCORE added = {};
    snprintf(added.id, sizeof(added.id), "%s", "ffffffffffffffffffffffffffffffff");
    snprintf(added.mode, sizeof(added.mode), "%s", "Story");
    snprintf(added.name, sizeof(added.name), "%s", "n %\n");
    added.score = 1;
    bool kept = score_queue_add(&added);
    check(kept == (length < SCORE_QUEUE_MAX_SCORES));
    check(score_queue_length() == length + (kept ? 1 : 0));
    QUEUED_SCORE oldest;
    check(score_queue_after(nullptr, &oldest) && same(oldest, length > 0 ? first : added));
    // The new score comes out last, unless the input held its id already (removal takes all of an id).
    std::vector<QUEUED_SCORE> all = drain();
    const std::string input(reinterpret_cast<const char *>(data), size);
    check(!all.empty() && (input.find(added.id) != std::string::npos || !kept || same(all.back(), added)));
    check(score_queue_length() == 0);
    unlink(path.c_str());
    return 0;
}
