// What the frame probe (preloaded into a measured program) and bench_frames share.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>

struct FRAME_PROBE {
    std::atomic<int64_t> frames; // presented so far
    int64_t first_ns;            // CLOCK_MONOTONIC when the first one had gone out
};

inline int64_t frame_probe_now_ns()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}
