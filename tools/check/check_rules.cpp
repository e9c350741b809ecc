/*
 * Builds findings in the report's language and walks init.ini's text one code-page character at a
 * time, so the trail byte of a two-byte character is never mistaken for "\\" or a blank.
 * Characters is the walk that Components and ManifestPath use. Paths are judged and rewritten on
 * whole characters only. SortFindings orders the findings after all rules have added theirs.
 */
#include "check_rules.h"

#include <algorithm>
#include <climits>

#include "core/config.h"
#include "core/path.h"

namespace tamsork {

// Each finding records its code, its line, its text already built in the report's language, and
// its file.
void Rules::Add(Text text, std::int32_t line, std::initializer_list<Arg> args, std::string_view file) {
    report.findings.push_back({Code(text), line, Say(text, args), file});
}

DisplayText Rules::Say(Text text, std::initializer_list<Arg> args) const {
    return tamsork::Say(language, text, args);
}

std::string_view Rules::Word(Text text) const { return tamsork::Word(language, text); }

std::vector<std::string_view> Rules::Characters(std::string_view text) const {
    std::vector<std::string_view> out;
    for (size_t i = 0; i < text.size();) {
        // A lead byte as the last byte forms a one-byte character, so the walk never reads past
        // the end.
        size_t n = cp.IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

std::vector<std::string_view> Rules::Components(std::string_view path) const {
    std::vector<std::string_view> out;
    size_t start = 0, at = 0;
    for (std::string_view c : Characters(path)) {
        // Only a whole character counts as a separator. For example, "a\\b/" gives the parts "a",
        // "b" and "".
        if (c == "\\" || c == "/") {
            out.push_back(path.substr(start, at - start));
            start = at + 1;
        }
        at += c.size();
    }
    out.push_back(path.substr(start));
    return out;
}

// begin is the first character kept and end is the end of the last character kept, both found in a
// single pass over the text.
std::string_view Rules::WithoutFullWidthSpaces(std::string_view text, bool front, bool back) const {
    static constexpr std::string_view kFullWidthSpace = "\x81\x40";
    size_t begin = std::string_view::npos, end = 0;
    for (size_t i = 0; i < text.size();) {
        size_t n = cp.IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
        bool blank = (n == 1 && static_cast<unsigned char>(text[i]) <= 0x20) ||
                     (FullWidth() && text.substr(i, n) == kFullWidthSpace);
        // When front is false, the first character starts the result even if it is blank.
        if (!blank || (!front && begin == std::string_view::npos)) {
            if (begin == std::string_view::npos) begin = i;
            // When back is true, end moves only past characters that are not blank. For example,
            // with front false and back true, "  x" followed by a full-width space gives "  x".
            if (!blank || !back) end = i + n;
        }
        i += n;
    }
    // Every character was blank and front was true, so the result is empty.
    if (begin == std::string_view::npos) return text.substr(0, 0);
    if (!back) end = text.size();
    return text.substr(begin, end - begin);
}

bool Rules::Quoted(std::string_view v) {
    // A mark at either end is enough, so "abc\"" and mismatched marks count as quoted.
    return !v.empty() && (v.front() == '"' || v.back() == '"' || v.front() == '\'' || v.back() == '\'');
}

// Strips every leading and trailing mark. For example, "'\"a\"" becomes "a".
std::string_view Rules::Unquoted(std::string_view v) {
    while (!v.empty() && (v.front() == '"' || v.front() == '\'')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == '"' || v.back() == '\'')) v.remove_suffix(1);
    return v;
}

std::string Rules::ManifestPath(std::string_view ansi) const {
    AnsiString out;
    bool afterSeparator = true;  // no empty part, none at the front
    for (std::string_view ch : Characters(ansi)) {
        bool separator = ch == "\\" || ch == "/";
        // Drops leading separators and repeated ones. For example, "/data//a.txt/" becomes
        // "data\\a.txt".
        if (separator && afterSeparator) continue;
        out += separator ? std::string_view("\\") : ch;
        afterSeparator = separator;
    }
    if (afterSeparator && !out.empty()) out.pop_back();  // a separator at the end
    return Utf8From932(out);
}

bool Rules::OutsideFolder(std::string_view v) const {
    std::vector<std::string_view> parts = Components(v);
    // Checks for a drive letter by the byte ':' in the second position, as in "C:x".
    bool drive = v.size() >= 2 && v[1] == ':';
    bool rooted = !v.empty() && (v.front() == '\\' || v.front() == '/');
    // ".." must be a whole part, so "a..b" is not outside.
    return drive || rooted || std::find(parts.begin(), parts.end(), "..") != parts.end();
}

std::int32_t Rules::LineOf(const TMemIniFile& ini, std::int32_t section, std::string_view prefix, int k) {
    char key[16];
    const IniLine* line = ini.FindKeyIn(section, ListKey(key, prefix, k));
    return line ? line->number : 0;
}

void SortFindings(std::vector<Finding>& findings) {
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        return (a.line == 0 ? INT_MAX : a.line) < (b.line == 0 ? INT_MAX : b.line);
    });
}

}  // namespace tamsork
