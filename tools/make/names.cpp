/*
 * Checks single name parts against the rules of Windows and of init.ini, and builds keys for
 * comparing paths. IniNameFault runs the Windows check first, then looks for combining marks code
 * point by code point, then tries Shift-JIS for the whole name, and only on failure encodes each
 * code point alone to find the first one at fault. NameKey joins parts, each passed through
 * UpperName, with "\" between them.
 */
#include "names.h"

#include "core/name_case.h"
#include "core/unicode.h"
#include "sjis.h"

namespace tamsork {
namespace {

std::string AsciiUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

bool Combining(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || c == 0x3099 || c == 0x309A || (c >= 0x1AB0 && c <= 0x1AFF) ||
           (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

// The code points of utf8, each with its bytes.
std::vector<std::pair<char32_t, std::string>> CodePoints(std::string_view utf8) {
    std::vector<std::pair<char32_t, std::string>> out;
    std::u16string units = Utf16FromUtf8(utf8);
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        size_t n = 1;
        // A high surrogate followed by a low one makes one code point, e.g. D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; a lone surrogate stays a point of its own.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            n = 2;
        }
        out.emplace_back(c, Utf8FromUtf16(std::u16string_view(units).substr(i, n)));
        // Steps past the low surrogate of a pair.
        i += n - 1;
    }
    return out;
}

}  // namespace

std::string Joined(const std::vector<std::string>& parts, size_t count, char separator) {
    std::string out;
    // count may be below parts.size() to join a leading prefix; it must not exceed it.
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

std::string NameKey(const std::vector<std::string>& parts, size_t count) {
    std::string key;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) key += '\\';
        key += UpperName(parts[i]);
    }
    return key;
}

NameFault WindowsNameFault(std::string_view name) {
    if (name.empty() || name.back() == ' ' || name.back() == '.') return NameFault::Windows;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos)
            return NameFault::Windows;
    // A device name, with or without an extension, is no file on Windows.
    std::string stem = AsciiUpper(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    // The stem is the name up to its first dot with trailing spaces trimmed, so "con .txt" becomes
    // "CON" and is caught here.
    for (std::string_view device : {"CON", "PRN", "AUX", "NUL"})
        if (stem == device) return NameFault::Windows;
    // COM1 to COM9 and LPT1 to LPT9; "COM0" passes.
    if (stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '1' &&
        stem[3] <= '9')
        return NameFault::Windows;
    return NameFault::None;
}

NameFault IniNameFault(std::string_view name, std::string& character) {
    if (WindowsNameFault(name) != NameFault::None) return NameFault::Windows;
    std::vector<std::pair<char32_t, std::string>> points = CodePoints(name);
    for (const auto& [c, bytes] : points)
        if (Combining(c)) {
            character = bytes;
            return NameFault::Decomposed;
        }
    std::string sjis;
    if (!EncodeShiftJis(name, sjis)) {
        // character stays untouched when no single code point fails on its own.
        for (const auto& [c, bytes] : points)
            if (!EncodeShiftJis(bytes, sjis)) {
                character = bytes;
                break;
            }
        return NameFault::ShiftJis;
    }
    // name is not empty here, since WindowsNameFault rejects an empty name.
    if (name.front() == ' ' || name.front() == '\t') return NameFault::Spaces;
    return NameFault::None;
}

}  // namespace tamsork
