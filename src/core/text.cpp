/*
 * Trims code page 932 text and builds DisplayText, a list of pieces that are each UTF-8 or code
 * page 932. Every appending path merges into the last piece when the kind matches and skips empty
 * input. Because of this, Pieces never holds an empty piece or two neighbours of the same kind.
 */
#include "core/text.h"

namespace tamsork {

AnsiString Trim(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
    return AnsiString(text.substr(begin, end - begin));
}

DisplayText& DisplayText::Utf8(std::string_view utf8) {
    if (!utf8.empty()) {
        // Merging with a UTF-8 neighbour keeps the piece list short, and keeps equality between
        // texts built in different steps.
        if (!pieces_.empty() && !pieces_.back().ansi)
            pieces_.back().bytes.append(utf8);
        else
            pieces_.push_back({false, std::string(utf8)});
    }
    return *this;
}

DisplayText& DisplayText::Ansi(std::string_view bytes) {
    if (!bytes.empty()) {
        if (!pieces_.empty() && pieces_.back().ansi)
            pieces_.back().bytes.append(bytes);
        else
            pieces_.push_back({true, std::string(bytes)});
    }
    return *this;
}

DisplayText& DisplayText::Ansi(std::string&& bytes) {
    // When the text can merge, the bytes are appended as a copy, because they can't be taken over
    // into the middle of a piece.
    if (!pieces_.empty() && pieces_.back().ansi) return Ansi(std::string_view(bytes));
    if (!bytes.empty()) pieces_.push_back({true, std::move(bytes)});
    return *this;
}

DisplayText& DisplayText::Append(const DisplayText& other) {
    // Going through Utf8 and Ansi merges the first piece of other into this text's last piece when
    // their kinds match.
    for (const Piece& p : other.pieces_) {
        if (p.ansi)
            Ansi(p.bytes);
        else
            Utf8(p.bytes);
    }
    return *this;
}

std::string DisplayText::Raw() const {
    std::string out;
    for (const Piece& p : pieces_) out += p.bytes;
    return out;
}

DisplayText Format(std::string_view ownTemplate, std::string_view ansiArgument) {
    DisplayText t;
    // Only the first "%s" is replaced; any later one stays literal. "A%sB" with "x" gives UTF-8
    // "A", code page 932 "x", then UTF-8 "B". Without "%s", the argument is dropped.
    size_t at = ownTemplate.find("%s");
    if (at == std::string_view::npos) return t.Utf8(ownTemplate);
    t.Utf8(ownTemplate.substr(0, at));
    t.Ansi(ansiArgument);
    t.Utf8(ownTemplate.substr(at + 2));
    return t;
}

DisplayText FormatUtf8(std::string_view ownTemplate, std::string_view utf8Argument) {
    DisplayText t;
    size_t at = ownTemplate.find("%s");
    if (at == std::string_view::npos) return t.Utf8(ownTemplate);
    return t.Utf8(ownTemplate.substr(0, at)).Utf8(utf8Argument).Utf8(ownTemplate.substr(at + 2));
}

}  // namespace tamsork
