/*
 * Keeps one process-wide offset in milliseconds, without a lock, and adds it to the system's
 * real-time clock at each reading.
 */
#include "server/clock.h"

#include <ctime>

namespace
{

int64_t offset_ms = 0;

} // namespace

void clock_set_offset(int64_t seconds)
{
    offset_ms = seconds * 1000;
}

int64_t clock_offset_ms()
{
    return offset_ms;
}

int64_t clock_now_ms()
{
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000 + offset_ms;
}
