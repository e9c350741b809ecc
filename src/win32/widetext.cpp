/*
 * Converts the program's texts to and from Windows wide strings through the core's char16_t
 * routines, copying unit by unit. Code page 932 bytes go to UTF-8 first, and a DisplayText is
 * joined piece by piece by each piece's encoding.
 */
#include "win32/widetext.h"

#include "core/codepage.h"
#include "core/unicode.h"

namespace tamsork {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

std::wstring Utf8ToWide(std::string_view utf8) {
    std::u16string utf16 = Utf16FromUtf8(utf8);
    return std::wstring(utf16.begin(), utf16.end());
}

std::string WideToUtf8(std::wstring_view wide) {
    std::u16string utf16(wide.begin(), wide.end());
    return Utf8FromUtf16(utf16);
}

std::wstring AnsiToWide(std::string_view ansi) { return Utf8ToWide(Utf8From932(ansi)); }

std::wstring ToWide(const DisplayText& text) {
    std::wstring out;
    for (const DisplayText::Piece& p : text.Pieces())
        out += p.ansi ? AnsiToWide(p.bytes) : Utf8ToWide(p.bytes);
    return out;
}

}  // namespace tamsork
