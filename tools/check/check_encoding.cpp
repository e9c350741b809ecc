// The bytes of init.ini and readme.txt: how they were saved.
#include <cstdint>

#include "check_rules.h"
#include "core/text.h"

namespace tamsork {
namespace {

// The line of byte at in b, line ends as the reader counts them: CR, LF,
// CR LF.
std::int32_t LineAt(std::string_view b, size_t at) {
    std::int32_t line = 1;
    for (size_t i = 0; i < at; ++i) line += b[i] == '\n' || (b[i] == '\r' && (i + 1 == at || b[i + 1] != '\n'));
    return line;
}

// Two bytes that start UTF-16 text: a byte-order mark, or a NUL byte next
// to a character of ASCII.
bool LooksLikeUtf16(std::string_view b) {
    auto at = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
    return b.size() >= 2 && ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF) ||
                             (at(0) != 0 && at(1) == 0) || (at(0) == 0 && at(1) != 0));
}

bool StartsWithUtf8Mark(std::string_view b) { return b.substr(0, 3) == "\xEF\xBB\xBF"; }

// Every byte a character of code page 932's structure: single bytes below
// 0x80 or half-width katakana, or a lead byte and a trail byte.
bool PlausibleShiftJis(std::string_view b) {
    for (size_t i = 0; i < b.size(); ++i) {
        auto c = static_cast<unsigned char>(b[i]);
        if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) continue;
        if (!((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) || i + 1 == b.size()) return false;
        auto t = static_cast<unsigned char>(b[++i]);
        if (t < 0x40 || t == 0x7F || t > 0xFC) return false;
    }
    return true;
}

}  // namespace

// Notepad's default, UTF-8 without a byte-order mark: tamsork reads the
// bytes as Shift-JIS. Text that is valid UTF-8 with Japanese characters in
// it, or valid UTF-8 that is no valid Shift-JIS, was saved so; real
// Shift-JIS Japanese is almost never valid UTF-8.
size_t SavedAsUtf8(std::string_view b) {
    bool japanese = false;
    size_t firstHigh = std::string_view::npos;
    for (size_t i = 0; i < b.size();) {
        auto c = static_cast<unsigned char>(b[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (firstHigh == std::string_view::npos) firstHigh = i;
        size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (n == 0 || i + n > b.size()) return std::string_view::npos;
        std::uint32_t cp = c & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            auto t = static_cast<unsigned char>(b[i + k]);
            if ((t & 0xC0) != 0x80) return std::string_view::npos;
            cp = cp << 6 | (t & 0x3F);
        }
        if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::string_view::npos;
        japanese = japanese || (cp >= 0x3000 && cp <= 0x30FF) || (cp >= 0x4E00 && cp <= 0x9FFF) ||
                   (cp >= 0xFF00 && cp <= 0xFFEF);
        i += n;
    }
    if (firstHigh == std::string_view::npos || (!japanese && PlausibleShiftJis(b))) return std::string_view::npos;
    return firstHigh;
}

void CheckEncoding(Rules& rules, const std::string& b) {
    if (LooksLikeUtf16(b)) {
        rules.Add(Text::kUtf16, 1);
        rules.firstLineReported = true;
        return;
    }
    if (StartsWithUtf8Mark(b)) {
        size_t end = b.find_first_of("\r\n", 3);
        AnsiString rest = Trim(std::string_view(b).substr(3, end == std::string::npos ? std::string::npos : end - 3));
        if (!rest.empty() && rest.front() == '[' && rest.back() == ']')
            rules.Add(Text::kBomBeforeHeader, 1, {A(rest)});
        else
            rules.Add(Text::kBom, 1);
        rules.firstLineReported = true;
    }
    size_t nul = b.find('\0');
    if (!rules.firstLineReported) {
        std::string_view text = std::string_view(b).substr(0, nul);
        if (size_t high = SavedAsUtf8(text); high != std::string_view::npos)
            rules.Add(Text::kUtf8NoBom, LineAt(text, high));
    }
    if (nul == std::string::npos) return;
    rules.Add(Text::kNul, LineAt(b, nul), {N(static_cast<long long>(b.size() - nul))});
}

void CheckReadmeEncoding(Rules& rules, std::string_view b) {
    std::int32_t line = 0;
    std::string_view how;
    if (LooksLikeUtf16(b)) {
        line = 1;
        how = "UTF-16";
    } else if (StartsWithUtf8Mark(b)) {
        line = 1;
        how = "UTF-8";
    } else if (size_t high = SavedAsUtf8(b.substr(0, b.find('\0'))); high != std::string_view::npos) {
        line = LineAt(b, high);
        how = "UTF-8";
    }
    if (line > 0) rules.Add(Text::kReadmeEncoding, line, {O(how)}, "readme.txt");
}

}  // namespace tamsork
