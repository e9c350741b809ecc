// The portable code page 932 against the system's own functions, on every
// byte and every double-byte combination (Japanese locale: ANSI code page 932).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "core/codepage.h"
#include "win32/codepage.h"
#include "win32/widetext.h"

using namespace tamsork;

namespace {

std::string Hex(const std::string& s) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
        out += ' ';
    }
    return out;
}

class CodePage932Agreement : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(GetACP(), 932u) << "the tests need the Japanese locale"; }

    // Counts the texts on which both disagree, reporting the first few.
    void Compare(const std::string& text, int& mismatches) {
        std::string ours = CodePage932().Upper(text);
        std::string system = SystemCodePage().Upper(text);
        if (ours != system && ++mismatches <= 10)
            ADD_FAILURE() << "Upper(" << Hex(text) << "): ours " << Hex(ours) << ", system " << Hex(system);
    }
};

TEST_F(CodePage932Agreement, LeadBytesOfEverySingleByte) {
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(CodePage932().IsLeadByte(static_cast<unsigned char>(b)),
                  SystemCodePage().IsLeadByte(static_cast<unsigned char>(b)))
            << "byte " << b;
}

TEST_F(CodePage932Agreement, UpperOfEverySingleByteAndEveryPairAlsoWhenFollowed) {
    int mismatches = 0;
    for (int b = 0; b < 256; ++b) {
        Compare(std::string(1, static_cast<char>(b)), mismatches);
        Compare(std::string(1, 'a') + static_cast<char>(b), mismatches);  // after ASCII, at the end
    }
    for (int lead = 0; lead < 256; ++lead) {
        if (!SystemCodePage().IsLeadByte(static_cast<unsigned char>(lead))) continue;
        for (int trail = 0; trail < 256; ++trail) {
            std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            Compare(pair, mismatches);
            Compare(pair + "a", mismatches);
            Compare(pair + "Z=", mismatches);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(CodePage932Agreement, UpperOfMixedTexts) {
    const std::string texts[] = {
        "name1",
        "\x82\x81\x82\x82" "abc" "\x83\xBF",     // ａｂ abc α
        "\x83\x5C\x95\x5C" "x\\y",               // ソ表 x\y
        "\xFA\x40\xED\x40" "k",                  // ⅰ and an NEC-selected kanji
        "ab\x81",                                // a lone lead byte at the end
        std::string("\x81\0\x81\0z", 5),         // lead bytes before NUL
        "\x81\x20\x82" "a",                      // invalid trail, then a lead with a valid one
        "\x85\x40\xA6\xDF" "abc",                // an empty cell, half-width katakana
    };
    int mismatches = 0;
    for (const std::string& t : texts) Compare(t, mismatches);
    EXPECT_EQ(mismatches, 0);
}

}  // namespace

// The portable decoding is the system's conversion of code page 932, on
// every single byte, every pair of bytes, and a lead byte at the end.
TEST(Utf8From932, AgreesWithTheSystemOnEveryBytePair) {
    auto system = [](const std::string& bytes) {
        int n = MultiByteToWideChar(932, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
        std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
        if (n > 0) MultiByteToWideChar(932, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
        return WideToUtf8(wide);
    };
    int differences = 0;
    auto compare = [&](const std::string& bytes) {
        std::string ours = Utf8From932(bytes), theirs = system(bytes);
        if (ours != theirs && ++differences <= 20)
            ADD_FAILURE() << "bytes " << Hex(bytes) << ": ours " << Hex(ours) << ", the system's " << Hex(theirs);
    };
    for (int a = 0; a < 256; ++a) {
        compare(std::string(1, static_cast<char>(a)));
        compare(std::string(1, static_cast<char>(a)) + "x");
        for (int b = 0; b < 256; ++b) compare(std::string{static_cast<char>(a), static_cast<char>(b)});
    }
    EXPECT_EQ(differences, 0);
}
