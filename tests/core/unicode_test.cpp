#include <gtest/gtest.h>

#include "core/unicode.h"

using namespace tamsork;

TEST(Utf16FromUtf8, EncodesEveryPlaneAndReplacesWhatIsNoCharacter) {
    struct Case { std::string utf8; std::u16string utf16; } cases[] = {
        {"C:\\Game", u"C:\\Game"},
        {"é한ソ", u"\u00E9\uD55C\u30BD"},
        {"𠮷", u"\xD842\xDFB7"},                    // beyond the BMP: a surrogate pair
        {"\x80x", u"\uFFFDx"},                      // a stray continuation byte
        {"\xC0\xAF", u"\uFFFD\uFFFD"},              // an overlong "/"
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},    // an overlong "/" in three bytes
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},    // a surrogate written in UTF-8
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above 10FFFF
        {"\xE3\x82", u"\uFFFD\uFFFD"},              // cut short at the end
        {"\xE3\x82x", u"\uFFFD\uFFFDx"},
        {"", u""},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16) << c.utf8;
}

TEST(Utf8FromUtf16, JoinsPairsAndReplacesASurrogateAlone) {
    struct Case { std::u16string utf16; std::string utf8; } cases[] = {
        {u"C:\\Café\\한국어\\𠮷", "C:\\Café\\한국어\\𠮷"},
        {u"\xD842", "\uFFFD"},
        {u"\xDFB7\xD842", "\uFFFD\uFFFD"},          // in the wrong order
        {u"\xD842x", "\uFFFDx"},
        {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8FromUtf16(c.utf16), c.utf8);
    // Every character of the BMP but the surrogates, and the whole of plane 2
    // (𠮷's), come back as they went.
    std::u16string all;
    for (char32_t c = 1; c < 0x10000; ++c)
        if (c < 0xD800 || c > 0xDFFF) all += static_cast<char16_t>(c);
    for (char32_t c = 0x20000; c < 0x30000; ++c) {
        all += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        all += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    EXPECT_EQ(Utf16FromUtf8(Utf8FromUtf16(all)), all);
}
