/*
 * Derives a fixed-length key for an install folder. Trailing slashes and backslashes are stripped
 * and the wide form is upper-cased in place. Each wide character is XORed in and then multiplied
 * into a 64-bit hash.
 */
#include "win32/install_key.h"

#include <windows.h>

#include <cstdio>
#include <iterator>

#include "win32/widetext.h"

namespace tamsork {

std::wstring InstallKey(const Path& install) {
    std::wstring key = Utf8ToWide(install);
    while (!key.empty() && (key.back() == L'\\' || key.back() == L'/')) key.pop_back();
    CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
    unsigned long long hash = 1469598103934665603ull;
    for (wchar_t c : key) {
        hash ^= static_cast<unsigned>(c);
        hash *= 1099511628211ull;
    }
    wchar_t digits[17];
    // digits holds 16 hex digits plus the terminator; %016llx pads a small hash with leading
    // zeros.
    std::swprintf(digits, std::size(digits), L"%016llx", hash);
    return digits;
}

}  // namespace tamsork
