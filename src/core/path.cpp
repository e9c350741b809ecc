/*
 * Splits and joins backslash paths. EndOfLastSeparator reads text under a code page so that a
 * trail byte of a double-byte character is never taken for a separator.
 */
#include "core/path.h"

namespace tamsork {

std::size_t EndOfLastSeparator(std::string_view text, std::string_view separators, const CodePage& cp) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A lead byte that ends the text has no trail and is checked alone.
        if (cp.IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < text.size()) {
            ++i;  // the trail byte belongs to this character
            continue;
        }
        if (separators.find(c) != std::string_view::npos) end = i + 1;
    }
    // Zero without a separator; "a\b" gives 2.
    return end;
}

bool EndsWithBackslash(std::string_view text, const CodePage& cp) {
    return !text.empty() && EndOfLastSeparator(text, "\\", cp) == text.size();
}

Path FolderOf(std::string_view path) {
    std::size_t cut = path.find_last_of("\\/:");
    return Path(path.substr(0, cut == std::string_view::npos ? 0 : cut + 1));
}

Path TargetPrefix(std::string_view appPath, std::string_view filePath) {
    // Adds "\" only where neither side has one: "C:\G" and "a" give "C:\G\a".
    bool separated = (!appPath.empty() && appPath.back() == '\\') || (!filePath.empty() && filePath.front() == '\\');
    Path prefix(appPath);
    if (!separated) prefix += '\\';
    prefix += filePath;
    return prefix;
}

}  // namespace tamsork
