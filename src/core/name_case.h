// Names as Windows' file system compares them.
//
// NTFS and FAT compare names without regard to case by upper-casing each
// UTF-16 unit with its simple upper-case mapping (no locale, no
// normalisation): "ＳＥ001.wav" and "ｓｅ001.wav" are one name, "ß" and "SS"
// are two, and a decomposed "が" is not the composed one.
#pragma once

#include <string>
#include <string_view>

namespace tamsork {

// name (UTF-8) with every letter that has a simple upper-case mapping
// upper-cased (full-width and other scripts included); two names are one
// name for Windows exactly when their UpperName is equal. A byte that
// starts no valid UTF-8 sequence becomes U+FFFD (core/unicode.h).
std::string UpperName(std::string_view name);

// True when a and b (UTF-8) name the same file for Windows.
bool SameName(std::string_view a, std::string_view b);

// The platform's part (src/platform/): the simple upper-case mapping of one
// UTF-16 unit; a surrogate, or a unit without one, is returned as it is.
char16_t UpperUnit(char16_t unit);

}  // namespace tamsork
