// The system's random bytes written as hexadecimal digits.
#include "game/random_hex.h"

#include "ovx/chars.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// Refuses odd counts and more than 128 digits before reading anything, and writes to out only once
// all digits / 2 random bytes have been gathered.
bool random_hex(char *out, size_t digits)
{
    unsigned char bytes[64];
    if (digits % 2 || digits / 2 > sizeof bytes)
        return false;
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked, so each pass continues at got.
    while (got < digits / 2) {
        ssize_t n = getrandom(bytes + got, digits / 2 - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            printf("getrandom: %s, no random identifier made\n", strerror(errno));
            return false;
        }
        got += static_cast<size_t>(n);
    }
    ovx_hex_digits(bytes, digits / 2, out);
    out[digits] = '\0';
    return true;
}
