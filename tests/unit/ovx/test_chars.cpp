// Hexadecimal digits and cutting UTF-8 text to fit a buffer.
#include "ovx/chars.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(Chars, HexDigitsOfEitherCaseOnly)
{
    const std::string digits = "0123456789abcdef", upper = "ABCDEF";
    for (size_t i = 0; i < digits.size(); i++)
        EXPECT_EQ(ovx_hex_value(digits[i]), static_cast<int>(i)) << digits[i];
    for (size_t i = 0; i < upper.size(); i++)
        EXPECT_EQ(ovx_hex_value(upper[i]), static_cast<int>(i) + 10) << upper[i];
    for (char c : {'/', ':', '@', 'G', '`', 'g', ' ', '\0', '\xff'})
        EXPECT_EQ(ovx_hex_value(c), -1) << static_cast<int>(c);
}

TEST(Chars, CopiesCutBeforeTheCharacterThatDoesNotFit)
{
    struct Case {
        const char *text;
        size_t size;
        const char *copied;
    };
    const Case cases[] = {
        {"abc", 4, "abc"},                               // fits exactly with its terminator
        {"abcd", 4, "abc"},                              // one byte too long
        {"ab\xc3\xa9", 4, "ab"},                         // "é" would lose its second byte
        {"a\xc3\xa9", 4, "a\xc3\xa9"},                   // "é" fits
        {"\xe2\x82\xac\xe2\x82\xac", 6, "\xe2\x82\xac"}, // the second "€" would be cut
        {"\xf0\x9f\x91\xbb", 4, ""},                     // nothing but a 4-byte character
        {"", 1, ""},
        {"x", 1, ""},
    };
    for (const Case &c : cases) {
        char out[8];
        std::memset(out, '#', sizeof out);
        ovx_utf8_copy(out, c.size, c.text);
        EXPECT_STREQ(out, c.copied) << c.text << " into " << c.size;
        EXPECT_EQ(out[c.size], '#') << "wrote past the buffer";
    }
}
