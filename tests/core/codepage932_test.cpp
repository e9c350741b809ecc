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

// Code page 932 as Windows decodes it; the Win32 tests compare every byte
// pair with the system's own conversion.
TEST(Utf8From932, DecodesEveryKindOfByteSequence) {
    struct Case { std::string bytes, utf8; } cases[] = {
        {"readme.txt", "readme.txt"},
        {"\x83\x5C.dat", "ソ.dat"},                     // a second byte 5C is no backslash
        {"\x95\x5C\\\x94\x5C", "表\\能"},
        {"\x83\x51\x81\x5B\x83\x80 \x83\x70\x83\x62\x83\x60", "ゲーム パッチ"},
        {"\x81\x40", "\u3000"},                          // the full-width space
        {"\xB1\xDD\xC4\xDE", "ｱﾝﾄﾞ"},                    // half-width katakana
        {"\x81\x5F\x81\x60\x81\x61\x81\x7C", "＼～∥－"},  // Microsoft's choices for these codes
        {"\x5C\x7E", "\\~"},                              // 5C and 7E are ASCII
        {"\x87\x40\x87\x8A", "①㈱"},                      // NEC row 13
        {"\xED\x40\xFA\x5C", "纊纊"},                     // both copies of an IBM extension kanji
        {"\xF0\x40\xF9\xFC", "\uE000\uE757"},             // the user-defined area
        {"\x80\xA0\xFD\xFE\xFF", "\u0080\uF8F0\uF8F1\uF8F2\uF8F3"},
        {"\x85\x40", "・"},                              // a cell without a character
        {"\x81\x20x", "・x"},                            // an invalid trail byte goes with its lead byte
        {"\x81\x7F", "・"},
        {"a\x83", "a・"},                                // a lead byte alone at the end
        {std::string("\x83\0b", 3), std::string("・\0b", 5)},  // and before NUL, which stays
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8From932(c.bytes), c.utf8) << c.bytes;
}
