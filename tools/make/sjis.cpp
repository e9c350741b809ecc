#include "sjis.h"

#include <array>
#include <cstdint>

#include "core/codepage.h"
#include "core/unicode.h"

namespace tamsork {
namespace {

// Per UTF-16 unit, its code page 932 bytes (one byte: below 0x100; two:
// lead << 8 | trail); 0xFFFF where there is none. The first cell that
// decodes to a character wins.
const std::array<std::uint16_t, 0x10000>& Table() {
    static const std::array<std::uint16_t, 0x10000> table = [] {
        std::array<std::uint16_t, 0x10000> t;
        t.fill(0xFFFF);
        auto take = [&](std::string_view bytes, std::uint16_t code) {
            std::u16string unit = Utf16FromUtf8(Utf8From932(bytes));
            if (unit.size() == 1 && t[unit[0]] == 0xFFFF) t[unit[0]] = code;
        };
        for (unsigned b = 0; b < 0x100; ++b) {
            if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) continue;
            char c = static_cast<char>(b);
            take(std::string_view(&c, 1), static_cast<std::uint16_t>(b));
        }
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (lead > 0x9F && lead < 0xE0) continue;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F) continue;
                char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                take(std::string_view(pair, 2), static_cast<std::uint16_t>(lead << 8 | trail));
            }
        }
        return t;
    }();
    return table;
}

}  // namespace

bool EncodeShiftJis(std::string_view utf8, std::string& out) {
    std::string bytes;
    for (char16_t unit : Utf16FromUtf8(utf8)) {
        std::uint16_t code = Table()[unit];
        if (code == 0xFFFF) return false;
        if (code > 0xFF) bytes += static_cast<char>(code >> 8);
        bytes += static_cast<char>(code & 0xFF);
    }
    // What has no character decodes to the middle dot: the way back tells.
    if (Utf8From932(bytes) != utf8) return false;
    out = std::move(bytes);
    return true;
}

}  // namespace tamsork
