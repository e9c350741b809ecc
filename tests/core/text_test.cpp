/*
 * Checks trimming of byte strings, and how Format and DisplayText split text into UTF-8 and ANSI
 * pieces.
 */
#include <gtest/gtest.h>

#include "core/text.h"

using namespace tamsork;

// Bytes from 0x00 to 0x20 are cut from each end and kept inside. The full-width space 81 40
// survives because both its bytes lie above 0x20, as does 0x21.
TEST(Trim, RemovesControlBytesAndBlanksFromBothEndsOnly) {
    struct Case { std::string in, out; } cases[] = {
        {"", ""},
        {"   ", ""},
        {" \t a b \t ", "a b"},
        {std::string("\x01\x1f" "x" "\x20\x0d\x0a", 6), "x"},
        {"\x81\x40" "id" "\x81\x40", "\x81\x40" "id" "\x81\x40"},  // full-width spaces stay
        {std::string("\0a\0", 3), "a"},
        {"\x21!\x21", "\x21!\x21"},
    };
    for (const Case& c : cases) EXPECT_EQ(Trim(c.in), c.out) << c.in;
}

// The text around %s becomes UTF-8 pieces, and the argument becomes one ANSI piece with its
// doubled backslash kept as given.
TEST(Format, PutsTheAnsiArgumentInPlaceOfPercentS) {
    DisplayText t = Format("ファイル %s は開けません", "C:\\a\\\\init.ini");
    ASSERT_EQ(t.Pieces().size(), 3u);
    EXPECT_EQ(t.Pieces()[0], (DisplayText::Piece{false, "ファイル "}));
    EXPECT_EQ(t.Pieces()[1], (DisplayText::Piece{true, "C:\\a\\\\init.ini"}));
    EXPECT_EQ(t.Pieces()[2], (DisplayText::Piece{false, " は開けません"}));
}

TEST(DisplayText, TakesOverAMovedStringAsAPieceOfItsOwn) {
    std::string big(1 << 16, 'x');
    const char* bytes = big.data();
    DisplayText t;
    t.Utf8("status: ").Ansi(std::move(big));
    ASSERT_EQ(t.Pieces().size(), 2u);
    // The moved string's buffer is used as it is, so a large ANSI string costs no copy.
    EXPECT_EQ(t.Pieces()[1].bytes.data(), bytes);  // the same buffer: not copied
    // After ANSI bytes it joins them, as the copying form does; empty adds nothing.
    t.Ansi(std::string("yz")).Ansi(std::string()).Ansi("!");
    ASSERT_EQ(t.Pieces().size(), 2u);
    EXPECT_EQ(t.Pieces()[1].bytes, std::string(1 << 16, 'x') + "yz!");
    EXPECT_EQ(DisplayText().Ansi(std::string()), DisplayText());
}
