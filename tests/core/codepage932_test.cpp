// The portable code page 932 on the cases that matter for names; the Win32
// tests compare it with the system's functions on every byte combination.
#include <gtest/gtest.h>

#include "core/codepage.h"

using namespace tamsork;

TEST(CodePage932, LeadBytesAre81To9FAndE0ToFC) {
    for (int b = 0; b < 256; ++b) {
        bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        EXPECT_EQ(CodePage932().IsLeadByte(static_cast<unsigned char>(b)), lead) << b;
    }
}

TEST(CodePage932, UpperCasesLettersAndNeverSplitsADoubleByteCharacter) {
    struct Case { std::string in, out; } cases[] = {
        {"name1=ab", "NAME1=AB"},
        {"\x83\x61" "a", "\x83\x61" "A"},              // ヂ: its trail byte 61 is no "a"
        {"\x83\x5C" "ab\\", "\x83\x5C" "AB\\"},        // ソ
        {"\x82\x81\x82\x9A", "\x82\x60\x82\x79"},      // full-width ａ ｚ -> Ａ Ｚ
        {"\x83\xBF\x84\x70\x84\x91", "\x83\x9F\x84\x40\x84\x60"},  // α а я -> Α А Я
        {"\xFA\x40\xEE\xEF", "\x87\x54\x87\x54"},      // small roman one, both codes -> Ⅰ
        {"\xED\x40", "\xFA\x5C"},                      // an NEC-selected kanji -> its IBM code
        {"\x82\x60\x88\x9F\xB1", "\x82\x60\x88\x9F\xB1"},  // capitals, kanji, half-width katakana stay
        {"\x85\x40", "\x81\x45"},                      // a code without a character -> ・
        {"\x81\x20" "a", "\x81\x45" "A"},              // an invalid trail byte goes with its lead
        {"ab\x81", "AB\x81"},                          // a lone lead byte at the end stays
        {std::string("\x81\0z", 3), std::string("\x81\x45\0", 3)},  // a lead before NUL stands alone
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CodePage932().Upper(c.in), c.out) << c.in;
}
