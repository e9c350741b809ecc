/*
 * Decides which files a --keep pattern covers, and which files look like settings or saves.
 * KeepPatternNames turns the pattern into an upper-cased, backslash-separated key with no final
 * separator. It then globs that key against NameKey of each leading run of the file's parts, so a
 * pattern naming a folder covers every file below it. Matches steps over whole UTF-8 characters
 * and backtracks to the latest "*" on a mismatch. GoodKeepPattern and LooksRewritten stand apart
 * from the matching.
 */
#include "keep_pattern.h"

#include <algorithm>

#include "core/name_case.h"
#include "names.h"

namespace tamsork {
namespace {

// The pattern as Windows compares names, "\" between its parts, with no
// final separator.
std::string PatternKey(std::string_view pattern) {
    std::string p(pattern);
    // Dropping the final separator makes "save\" and "save" one key, and that key meets the
    // folder's own leading run of parts.
    std::replace(p.begin(), p.end(), '/', '\\');
    while (!p.empty() && p.back() == '\\') p.pop_back();
    return UpperName(p);
}

bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Glob match of text by pattern, both upper-cased UTF-8.
bool Matches(std::string_view p, std::string_view t) {
    // star is the pattern index just after the latest "*", and mark is how far into the text that
    // star has reached. While star is npos, a mismatch fails at once.
    size_t pi = 0, ti = 0, star = std::string_view::npos, mark = 0;
    while (ti < t.size()) {
        if (pi < p.size() && p[pi] == '*') {
            star = ++pi;
            mark = ti;
        } else if (pi < p.size() && p[pi] == '?') {
            ++pi;
            ++ti;
            while (ti < t.size() && Continuation(t[ti])) ++ti;
        } else if (pi < p.size() && p[pi] == t[ti]) {
            ++pi;
            ++ti;
        } else if (star != std::string_view::npos) {
            // The star takes one more whole character and matching restarts just after it. For
            // "*.INI" against "A.B.INI", ".INI" fails at "B", the star grows to "A.B", and ".INI"
            // then matches the rest.
            pi = star;
            ++mark;
            while (mark < t.size() && Continuation(t[mark])) ++mark;
            ti = mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

bool EndsWith(const std::string& s, std::string_view end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool KeepPatternNames(std::string_view pattern, const std::vector<std::string>& parts) {
    const std::string p = PatternKey(pattern);
    // A pattern made of separators only becomes empty and names nothing.
    if (p.empty()) return false;
    for (size_t n = 1; n <= parts.size(); ++n)
        if (Matches(p, NameKey(parts, n))) return true;
    return false;
}

bool GoodKeepPattern(std::string_view pattern) {
    std::string p(pattern);
    std::replace(p.begin(), p.end(), '/', '\\');
    if (p.empty() || p.front() == '\\' || p.find(':') != std::string::npos) return false;
    for (size_t at = 0; at <= p.size();) {
        // end is the next separator or the string's end. at <= size lets the last part be checked
        // too, so "a\..\b" and "..\x" fail while "..x" passes.
        size_t end = std::min(p.find('\\', at), p.size());
        if (p.compare(at, end - at, "..") == 0) return false;
        at = end + 1;
    }
    return true;
}

bool LooksRewritten(const std::vector<std::string>& parts) {
    const std::string name = UpperName(parts.back());
    for (std::string_view end : {".INI", ".CFG", ".CONF", ".SAV", ".SAVE"})
        if (EndsWith(name, end)) return true;
    for (std::string_view word : {"CONFIG", "SETTING", "OPTION", "SAVE", "PREFS", "設定", "セーブ"})
        if (name.find(word) != std::string::npos) return true;
    // i + 1 < size skips the last part, the file's own name, which was checked above with other
    // words.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string folder = UpperName(parts[i]);
        for (std::string_view word : {"SAVE", "USER", "CONFIG", "セーブ", "設定"})
            if (folder.find(word) != std::string::npos) return true;
    }
    return false;
}

}  // namespace tamsork
