/*
 * Finds the folder part of a path held in a double-byte code page. EndOfLastSeparator scans the
 * bytes once and steps over each two-byte character whole, and the other two functions build on
 * it.
 */
#include "core/progfolder.h"

namespace tamsork {

std::size_t EndOfLastSeparator(std::string_view text, std::string_view separators, const CodePage& cp) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A lead byte only counts as a pair when a byte follows it; a lone lead byte at the end is
        // checked as a single byte. For the bytes 83 5C, the 5C is skipped and the result stays 0.
        if (cp.IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < text.size()) {
            ++i;  // the trail byte belongs to this character
            continue;
        }
        if (separators.find(c) != std::string_view::npos) end = i + 1;
    }
    return end;
}

bool EndsWithBackslash(std::string_view text, const CodePage& cp) {
    return !text.empty() && EndOfLastSeparator(text, "\\", cp) == text.size();
}

AnsiString ProgramFolderOf(std::string_view modulePath, const CodePage& cp) {
    return AnsiString(modulePath.substr(0, EndOfLastSeparator(modulePath, "\\:", cp)));
}

}  // namespace tamsork
