// Hexadecimal text of bytes and of their SHA-256, as the store keeps keys and replays' digests, and
// random bytes for seeds, tokens and secrets.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Lower-case hexadecimal, two digits a byte.
std::string digest_hex(const unsigned char *bytes, size_t size);
// The SHA-256 of bytes in lower-case hexadecimal (64 digits); empty when the library fails.
std::string digest_sha256_hex(std::string_view bytes);
// size bytes from the system's random source; false when it gives none.
bool digest_random_bytes(unsigned char *out, size_t size);
