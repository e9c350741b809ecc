// Conversions between the program's texts and the wide (UTF-16) texts of
// Windows: what the window shows, and every path handed to the system's
// wide functions.
#pragma once

#include <string>
#include <string_view>

#include "core/text.h"

namespace tamsork {

// UTF-8 (our own texts, paths) to UTF-16 and back, by the core's rules
// (core/unicode.h).
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

// Bytes of code page 932 (the texts of init.ini and readme.txt) to UTF-16,
// whatever the system's code page.
std::wstring AnsiToWide(std::string_view ansi);

// Each piece by its own encoding: UTF-8 pieces and code page 932 ones.
std::wstring ToWide(const DisplayText& text);

}  // namespace tamsork
