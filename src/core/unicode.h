// Conversions between UTF-8, the program's texts and paths, and UTF-16, what
// Windows stores and takes. The one place where either is turned into the
// other.
#pragma once

#include <string>
#include <string_view>

namespace tamsork {

// Appends code point c (at most 0x10FFFF, no surrogate) to out in UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// UTF-16 as UTF-8. A surrogate without its partner becomes U+FFFD.
std::string Utf8FromUtf16(std::u16string_view utf16);

// UTF-8 as UTF-16. A byte that starts no valid sequence (a stray
// continuation byte, an overlong or cut-off sequence, a surrogate or a code
// above 0x10FFFF) becomes one U+FFFD and decoding goes on after it.
std::u16string Utf16FromUtf8(std::string_view utf8);

}  // namespace tamsork
