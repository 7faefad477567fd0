/*
 * Turns bytes, or their SHA-256, into hexadecimal text and fills buffers with random bytes from
 * the kernel. No state is kept between calls.
 */
#include "server/digest.h"

#include "ovx/chars.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>

std::string digest_hex(const unsigned char *bytes, size_t size)
{
    std::string out(2 * size, '\0');
    ovx_hex_digits(bytes, size, out.data());
    return out;
}

std::string digest_sha256_hex(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr))
        return std::string();
    return digest_hex(digest, size);
}

bool digest_random_bytes(unsigned char *out, size_t size)
{
    size_t got = 0;
    while (got < size) {
        // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop
        // continues from got. After a failure, out may be partly filled.
        ssize_t n = getrandom(out + got, size - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}
