// Conversions between the program's texts and the wide texts Windows shows.
#pragma once

#include <string>
#include <string_view>

#include "core/text.h"

namespace tamsork {

std::wstring Utf8ToWide(std::string_view utf8);
std::wstring AnsiToWide(std::string_view ansi);  // the system's ANSI code page
std::string WideToUtf8(std::wstring_view wide);

// Each piece by its own encoding: our own texts from UTF-8, the rest from
// the ANSI code page.
std::wstring ToWide(const DisplayText& text);

}  // namespace tamsork
