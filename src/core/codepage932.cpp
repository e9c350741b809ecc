// Code page 932 (Shift-JIS) as the Japanese system handles it.
//
// The system upper-cases ANSI text by a round trip through Unicode: the text
// is converted to wide characters, upper-cased there and converted back into
// the same buffer. So besides a-z the double-byte letters that have a capital
// change (full-width Latin, Greek, Cyrillic, small roman numerals), and the
// round trip itself moves characters that code page 932 holds twice to the
// code the conversion back prefers, and turns every code without a character
// into the default character, the katakana middle dot "・" (81 45).
//
// A double-byte character is counted as a cell, row by row: each lead byte
// has 188 trail bytes, 0x40-0x7E and 0x80-0xFC. The tables below are ranges
// of cells.

#include <cstdint>

#include "core/codepage.h"

namespace tamsork {
namespace {

constexpr unsigned kTrailsPerLead = 188;

constexpr bool IsTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

constexpr unsigned Cell(unsigned code) {
    unsigned lead = code >> 8, trail = code & 0xFF;
    return lead * kTrailsPerLead + (trail < 0x7F ? trail - 0x40 : trail - 0x41);
}

constexpr unsigned CodeOfCell(unsigned cell) {
    unsigned lead = cell / kTrailsPerLead, index = cell % kTrailsPerLead;
    return lead << 8 | (index < 0x3F ? index + 0x40 : index + 0x41);
}

// Cells with no character: they come back as the default character.
struct Empty {
    std::uint16_t first, last;
};
constexpr Empty kEmpty[] = {
    {0x81AD, 0x81B7}, {0x81C0, 0x81C7}, {0x81CF, 0x81D9}, {0x81E9, 0x81EF}, {0x81F8, 0x81FB},
    {0x8240, 0x824E}, {0x8259, 0x825F}, {0x827A, 0x8280}, {0x829B, 0x829E}, {0x82F2, 0x82FC},
    {0x8397, 0x839E}, {0x83B7, 0x83BE}, {0x83D7, 0x83FC}, {0x8461, 0x846F}, {0x8492, 0x849E},
    {0x84BF, 0x86FC},  // the end of row 8 and rows 9 to 12
    {0x875E, 0x875E}, {0x8776, 0x877D},
    {0x879D, 0x889E},  // the end of row 13, rows 14 and 15, the start of row 16
    {0x9873, 0x989E},  // between the first and the second level kanji
    {0xEAA5, 0xECFC},  // after the last kanji up to the NEC-selected IBM extensions
    {0xEEED, 0xEEEE}, {0xEF40, 0xEFFC}, {0xFC4C, 0xFCFC},
};

// Cells first..last become to, to + 1, ...
struct Move {
    std::uint16_t first, last, to;
};
constexpr Move kMoves[] = {
    {0x8281, 0x829A, 0x8260},  // full-width a-z -> A-Z
    {0x83BF, 0x83D6, 0x839F},  // Greek small letters -> capitals
    {0x8470, 0x8491, 0x8440},  // Cyrillic small letters -> capitals
    // The NEC row 13 symbols that JIS row 2 holds too.
    {0x8790, 0x8790, 0x81E0},  // ≒
    {0x8791, 0x8791, 0x81DF},  // ≡
    {0x8792, 0x8792, 0x81E7},  // ∫
    {0x8795, 0x8795, 0x81E3},  // √
    {0x8796, 0x8796, 0x81DB},  // ⊥
    {0x8797, 0x8797, 0x81DA},  // ∠
    {0x879A, 0x879A, 0x81E6},  // ∵
    {0x879B, 0x879B, 0x81BF},  // ∩
    {0x879C, 0x879C, 0x81BE},  // ∪
    // NEC-selected IBM extensions -> the IBM extensions.
    {0xED40, 0xEEEC, 0xFA5C},  // kanji
    {0xEEEF, 0xEEF8, 0x8754},  // small roman numerals -> roman numerals of row 13
    {0xEEF9, 0xEEF9, 0x81CA},  // ￢
    {0xEEFA, 0xEEFC, 0xFA55},  // ￤ ＇ ＂
    // IBM extensions.
    {0xFA40, 0xFA49, 0x8754},  // small roman numerals -> roman numerals of row 13
    {0xFA4A, 0xFA53, 0x8754},  // roman numerals -> row 13
    {0xFA54, 0xFA54, 0x81CA},  // ￢
    {0xFA58, 0xFA58, 0x878A},  // ㈱
    {0xFA59, 0xFA59, 0x8782},  // №
    {0xFA5A, 0xFA5A, 0x8784},  // ℡
    {0xFA5B, 0xFA5B, 0x81E6},  // ∵
};

constexpr unsigned kDefaultChar = 0x8145;  // ・

// The code that the round trip gives for a lead byte and a valid trail byte.
unsigned UpperCode(unsigned code) {
    unsigned cell = Cell(code);
    for (const Empty& e : kEmpty)
        if (cell >= Cell(e.first) && cell <= Cell(e.last)) return kDefaultChar;
    for (const Move& m : kMoves)
        if (cell >= Cell(m.first) && cell <= Cell(m.last)) return CodeOfCell(Cell(m.to) + cell - Cell(m.first));
    return code;
}

class Portable932 final : public CodePage {
public:
    bool IsLeadByte(unsigned char b) const override {
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    }

    // The characters of the round trip, in order:
    //  - a single byte: a-z become A-Z, all others stay;
    //  - a lead byte with a valid trail byte: the code UpperCode gives;
    //  - a lead byte with an invalid trail byte (not NUL): both become "・";
    //  - a lead byte followed by NUL or at the end of the text: that lead
    //    byte alone becomes "・", one byte longer than it was.
    // The system writes the converted characters back only while whole ones
    // fit in the text's own length; bytes beyond the last one written stay.
    AnsiString Upper(std::string_view text) const override {
        AnsiString out;
        out.reserve(text.size() + 2);
        size_t i = 0;
        auto fits = [&](size_t n) { return out.size() + n <= text.size(); };
        while (i < text.size()) {
            unsigned char b = static_cast<unsigned char>(text[i]);
            if (!IsLeadByte(b)) {
                if (!fits(1)) break;
                out += (b >= 'a' && b <= 'z') ? static_cast<char>(b - 'a' + 'A') : static_cast<char>(b);
                ++i;
                continue;
            }
            unsigned code = kDefaultChar;
            size_t used = 1;
            if (i + 1 < text.size() && text[i + 1] != '\0') {
                unsigned char t = static_cast<unsigned char>(text[i + 1]);
                if (IsTrailByte(t)) code = UpperCode(b << 8 | t);
                used = 2;
            }
            if (!fits(2)) break;
            out += static_cast<char>(code >> 8);
            out += static_cast<char>(code & 0xFF);
            i += used;
        }
        out.append(text.substr(out.size()));
        return out;
    }
};

}  // namespace

const CodePage& CodePage932() {
    static const Portable932 instance;
    return instance;
}

}  // namespace tamsork
