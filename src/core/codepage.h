// The code page services that the text rules need.
#pragma once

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

// A portable implementation of Windows code page 932 (Shift-JIS): lead bytes
// 0x81-0x9F and 0xE0-0xFC, upper-casing as the Japanese Windows does it.
const CodePage& CodePage932();

}  // namespace tamsork
