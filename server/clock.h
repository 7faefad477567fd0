// The service's clock: the system's time moved by a fixed offset (--clock-offset), so that tests
// can run the service on another day. Every time the service stores or compares is read from it.
#pragma once

#include <cstdint>

// Set once at start, before any other thread runs.
void clock_set_offset(int64_t seconds);
int64_t clock_offset_ms();
// Milliseconds since the epoch, by the service's clock.
int64_t clock_now_ms();
