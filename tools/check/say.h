// The console programs' messages (tamsork-check, tamsork-make): a template
// of each language, its "{}" filled with the pieces given.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "core/text.h"

namespace tamsork {

// The language of the console programs' own texts.
enum class Language { Japanese, English };

// A piece of a message: our own text (UTF-8) or bytes from a file (code
// page 932). Own text converts implicitly.
struct Arg {
    Arg(std::string_view own) : ansi(false), text(own) {}
    Arg(const std::string& own) : ansi(false), text(own) {}
    Arg(const char* own) : ansi(false), text(own) {}
    Arg(bool isAnsi, std::string piece) : ansi(isAnsi), text(std::move(piece)) {}
    bool ansi;
    std::string text;
};
// Bytes from a file, as tamsork reads them.
inline Arg A(std::string_view bytes) { return {true, std::string(bytes)}; }
// A number in decimal.
inline Arg N(long long number) { return {false, std::to_string(number)}; }
// Our own text.
inline Arg O(std::string_view own) { return {false, std::string(own)}; }

// The template of the language: each "{}" replaced by the next argument,
// each "{n}" (n one digit) by argument n, counted from 0, where the
// languages put them in another order. A placeholder without its argument
// stays as it is.
DisplayText Say(Language language, std::string_view ja, std::string_view en, std::initializer_list<Arg> args = {});

}  // namespace tamsork
