#include "server/digest.h"

#include <openssl/evp.h>

std::string digest_hex(const unsigned char *bytes, size_t size)
{
    std::string out;
    out.reserve(2 * size);
    for (size_t i = 0; i < size; i++) {
        out += "0123456789abcdef"[bytes[i] >> 4];
        out += "0123456789abcdef"[bytes[i] & 15];
    }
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
