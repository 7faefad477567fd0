// Random numbers: a 64-bit linear congruential generator and a distance helper.
#include "ovx/random.h"

#include <cmath>

namespace
{

// Advances the state one step and returns bits 16 to 31 of the new state.
int32_t step(uint64_t *state)
{
    *state = *state * 214013u + 2531011u;
    return static_cast<int32_t>((*state & 0xFFFFFFFFu) >> 16);
}

} // namespace

void ovx_srand(uint64_t *state, uint64_t seed)
{
    *state = seed;
}

int32_t ovx_rand(uint64_t *state)
{
    return step(state);
}

int32_t ovx_random(uint64_t *state, int32_t n)
{
    int32_t r = step(state);
    // A non-positive range has no valid result; 0 avoids dividing by zero.
    return n > 0 ? r % n : 0;
}

double ovx_drand(uint64_t *state)
{
    double r1 = step(state);
    double r2 = step(state);
    double r3 = step(state);
    return ((r1 / 65536.0 + r2) / 65536.0 + r3) / 65536.0;
}

double ovx_drandom(uint64_t *state, double max)
{
    return ovx_drand(state) * max;
}

float ovx_distance(float x1, float y1, float x2, float y2)
{
    float dx = x2 - x1;
    float dy = y2 - y1;
    return std::sqrt(dx * dx + dy * dy);
}
