// A registry string value's data as the wide functions store it: UTF-16,
// little-endian, byte for byte; for the tests of the registry reading rule.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tamsork::test {

inline std::string U16(std::u16string_view s) {
    std::string bytes;
    for (char16_t c : s) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}
inline std::string U16(const char16_t* s, size_t n) { return U16(std::u16string_view(s, n)); }

}  // namespace tamsork::test
