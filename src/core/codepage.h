// The code page services that the text rules need.
#pragma once

#include <string>
#include <string_view>

#include "core/text.h"

namespace tamsork {

class CodePage {
public:
    virtual ~CodePage() = default;

    // True when byte b is the first byte of a double-byte character in the
    // ANSI code page. Always false in a single-byte code page.
    virtual bool IsLeadByte(unsigned char b) const = 0;

    // The system's ANSI upper-casing of text (for a to z: A to Z, and what
    // else the code page upper-cases). The result has the same length; a
    // double-byte character is never split and a lone lead byte at the end is
    // left as it is.
    virtual AnsiString Upper(std::string_view text) const = 0;
};

// The texts of init.ini and readme.txt are in code page 932 whatever the
// system's code page: they are read byte for byte, their names are compared
// after CodePage932's upper-casing, and what is shown or made into a path of
// them is decoded by Utf8From932.

// A portable implementation of Windows code page 932 (Shift-JIS): lead bytes
// 0x81-0x9F and 0xE0-0xFC, upper-casing as the Japanese Windows does it.
const CodePage& CodePage932();

// Bytes of code page 932 as UTF-8, character by character as Windows
// converts them: single bytes below 80 stand for themselves, A1-DF are the
// half-width katakana, a lead byte with a trail byte (40-7E, 80-FC) is one
// character, and whatever has no character (a cell without one, a lead byte
// before an invalid trail byte, which it takes with it, or alone before NUL
// or at the end) is the katakana middle dot U+30FB. Never fails.
std::string Utf8From932(std::string_view bytes);

}  // namespace tamsork
