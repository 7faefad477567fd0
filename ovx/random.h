/// @file
/// Random numbers: a small seedable generator whose state the caller owns, and a distance helper.
#pragma once

#include <cstdint>

#include "ovx/api.h"

OVX_BEGIN_DECLS

/// Sets all 64 bits of the state to the seed.
void ovx_srand(uint64_t *state, uint64_t seed);
/// One step; a value from 0 to 65535.
int32_t ovx_rand(uint64_t *state);
/// One step; a value from 0 to n - 1 (0 when n is not positive).
int32_t ovx_random(uint64_t *state, int32_t n);
/// Three steps combined into 48 random bits; a value in [0, 1).
double ovx_drand(uint64_t *state);
/// A value in [0, max).
double ovx_drandom(uint64_t *state, double max);

/// Euclidean distance in single precision.
float ovx_distance(float x1, float y1, float x2, float y2);

OVX_END_DECLS
