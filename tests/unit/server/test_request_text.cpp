// Which argument texts a request may carry: well-formed UTF-8 with no control character.
#include "server/request.h"

#include <gtest/gtest.h>

#include <string>

TEST(RequestText, WellFormedUtf8WithoutControls)
{
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"Zo\xc3\xab \xe2\x9c\x93 \xf0\x9f\x91\xbb ~", true},
        {"\xc2\xa0", true},              // U+00A0, the first character past the C1 controls
        {"\xf4\x8f\xbf\xbf", true},      // U+10FFFF
        {std::string("a\0b", 3), false}, // C0 controls, NUL among them
        {"a\x1f", false},
        {"line\r\n", false},
        {"\x7f", false},     // DEL
        {"\xc2\x80", false}, // U+0080, the first C1 control
        {"\xc2\x9f", false}, // U+009F, the last
        {"\xc0\xaf", false}, // overlong
        {"\xe0\x80\xaf", false},
        {"\xed\xa0\x80", false},     // a surrogate
        {"\xf4\x90\x80\x80", false}, // beyond U+10FFFF
        {"\xe2\x82", false},         // cut short
        {"\x80", false},             // stray continuation byte
        {"\xff", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(request_valid_text(c.text), c.valid) << c.text;
}
