/*
 * Upper-cases UTF-8 names so that equal results name one file for Windows; ASCII names are
 * upper-cased byte by byte, others unit by unit through UTF-16.
 */
#include "core/name_case.h"

#include "core/unicode.h"

namespace tamsork {

std::string UpperName(std::string_view name) {
    bool ascii = true;
    for (char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // Pure ASCII skips the UTF-16 round trip; only a to z change there.
    if (ascii) {
        std::string upper(name);
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return upper;
    }
    std::u16string units = Utf16FromUtf8(name);
    for (char16_t& u : units) u = UpperUnit(u);
    return Utf8FromUtf16(units);
}

bool SameName(std::string_view a, std::string_view b) { return a == b || UpperName(a) == UpperName(b); }

}  // namespace tamsork
