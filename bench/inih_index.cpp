/*
 * Builds an InihIndex by running inih over a string: the callback stores each value under its
 * upper-cased section and key, so a later duplicate overwrites an earlier one.
 */
#include "inih_index.h"

#include <ini.h>

#include <cctype>

namespace {

std::string AsciiUpper(const char* s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

int Handler(void* user, const char* section, const char* name, const char* value) {
    (*static_cast<InihIndex*>(user))[AsciiUpper(section)][AsciiUpper(name)] = value;
    return 1;
}

}  // namespace

void ParseWithInih(const std::string& text, InihIndex& index) { ini_parse_string(text.c_str(), Handler, &index); }
