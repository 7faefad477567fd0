// Random identifiers in lower-case hexadecimal from the system's random source: score ids and the
// player's key.
#pragma once

#include <cstddef>

// Fills out with `digits` hexadecimal digits (an even number) and a terminating zero; out must hold
// digits + 1 bytes. False, with one line saying why, when the system gives no random bytes.
bool random_hex(char *out, size_t digits);
