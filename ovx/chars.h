/// @file
/// Characters of text that may come from outside: hexadecimal digits and UTF-8 sequences, checked
/// byte by byte. Header-only and free of Allegro, so programs that do not link the framework (the
/// leaderboard service) share them.
#pragma once

#include <cstddef>
#include <cstring>

/// The value of a hexadecimal digit of either case, or -1 for any other character.
inline int ovx_hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/// Writes the `size` bytes as 2 * `size` lower-case hexadecimal digits to `out`, without a terminator.
inline void ovx_hex_digits(const unsigned char *bytes, size_t size, char *out)
{
    constexpr char DIGITS[] = "0123456789abcdef";
    for (size_t i = 0; i < size; i++) {
        out[2 * i] = DIGITS[bytes[i] >> 4];
        out[2 * i + 1] = DIGITS[bytes[i] & 15];
    }
}

/// Bytes of the well-formed UTF-8 character that `text` starts with, reading at most `size` bytes;
/// 0 when none starts there (a stray or missing continuation byte, an overlong form, a surrogate,
/// anything beyond U+10FFFF).
inline size_t ovx_utf8_char_size(const char *text, size_t size)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    if (size == 0)
        return 0;
    unsigned char c = s[0];
    if (c < 0x80)
        return 1;
    size_t n;
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the first continuation byte
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0)
            lo = 0xA0; // overlong
        if (c == 0xED)
            hi = 0x9F; // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0)
            lo = 0x90; // overlong
        if (c == 0xF4)
            hi = 0x8F; // beyond U+10FFFF
    } else {
        return 0;
    }
    if (size < n || s[1] < lo || s[1] > hi)
        return 0;
    for (size_t k = 2; k < n; k++) {
        if ((s[k] & 0xC0) != 0x80)
            return 0;
    }
    return n;
}

/// True when all `size` bytes are well-formed UTF-8 (see ovx_utf8_char_size()).
inline bool ovx_is_valid_utf8(const char *text, size_t size)
{
    for (size_t i = 0; i < size;) {
        size_t n = ovx_utf8_char_size(text + i, size - i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

/// Copies the zero-terminated `text` into `out` of `size` bytes (at least 1), always terminated; a
/// text that does not fit is cut before the character that would not fit, so valid UTF-8 stays
/// valid.
inline void ovx_utf8_copy(char *out, size_t size, const char *text)
{
    size_t n = std::strlen(text);
    if (n >= size) {
        n = size - 1;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            n--;
    }
    std::memcpy(out, text, n);
    out[n] = '\0';
}
