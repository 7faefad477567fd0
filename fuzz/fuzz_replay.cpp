// Fuzzes the replay loader with arbitrary files: it refuses or yields a replay within the limits,
// which then writes and reads back the same.
#include "game/record/replay.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    REPLAY replay;
    std::string reason;
    if (!replay_decode(bytes, size, &replay, &reason)) {
        if (reason.empty())
            abort();
        return 0;
    }
    if (replay.ticks > REPLAY_MAX_TICKS || replay.input.size() > static_cast<size_t>(replay.ticks))
        abort();
    std::vector<uint8_t> again;
    REPLAY back;
    if (!replay_encode(replay, &again) || !replay_decode(again.data(), again.size(), &back, &reason) ||
        back.input.size() != replay.input.size() || back.score != replay.score || back.seed != replay.seed)
        abort();
    return 0;
}
