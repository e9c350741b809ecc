// Code page 932 to Unicode, as Windows converts it (MultiByteToWideChar
// without flags): every byte sequence gives characters, none is an error.

#include <cstdint>

#include "core/codepage.h"
#include "core/unicode.h"

namespace tamsork {
namespace {

constexpr std::uint16_t kCells[] = {
#include "core/codepage932_table.inc"
};
constexpr unsigned kTrailsPerLead = 188;
static_assert(sizeof kCells / sizeof kCells[0] == 60 * kTrailsPerLead);

constexpr char32_t kDefaultChar = 0x30FB;  // ・, what a byte without a character becomes

bool IsLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsTrail(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// The character of a single byte that is no lead byte.
char32_t SingleByte(unsigned char b) {
    if (b < 0x80) return b;
    if (b >= 0xA1 && b <= 0xDF) return 0xFF61 + (b - 0xA1);  // half-width katakana
    switch (b) {
    case 0x80: return 0x0080;
    case 0xA0: return 0xF8F0;
    case 0xFD: return 0xF8F1;
    case 0xFE: return 0xF8F2;
    case 0xFF: return 0xF8F3;
    }
    return kDefaultChar;
}

char32_t DoubleByte(unsigned char lead, unsigned char trail) {
    unsigned row = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 0x1F;
    unsigned column = trail < 0x7F ? trail - 0x40 : trail - 0x41;
    std::uint16_t c = kCells[row * kTrailsPerLead + column];
    return c ? c : kDefaultChar;
}

}  // namespace

std::string Utf8From932(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (!IsLead(b)) {
            AppendUtf8(out, SingleByte(b));
        } else if (i + 1 < bytes.size() && bytes[i + 1] != '\0') {
            unsigned char t = static_cast<unsigned char>(bytes[++i]);
            AppendUtf8(out, IsTrail(t) ? DoubleByte(b, t) : kDefaultChar);
        } else {
            AppendUtf8(out, kDefaultChar);  // a lead byte alone, before NUL or at the end
        }
    }
    return out;
}

}  // namespace tamsork
