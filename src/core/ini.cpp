#include "ini.h"

#include <cstring>
#include <functional>

namespace tamsork {
namespace {

// Trim without a copy: bytes of 0x20 or less go from both ends.
std::string_view TrimView(std::string_view s) {
    size_t begin = 0, end = s.size();
    while (begin < end && static_cast<unsigned char>(s[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(s[end - 1]) <= 0x20) --end;
    return s.substr(begin, end - begin);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

size_t TMemIniFile::KeyRefHash::operator()(const KeyRef& k) const noexcept {
    return std::hash<std::string_view>()(k.name) ^ (static_cast<size_t>(k.section) * 0x9E3779B97F4A7C15ull);
}

TMemIniFile::TMemIniFile(std::string bytes, const CodePage& cp) : cp_(cp), text_(std::move(bytes)) {
    size_t nul = text_.find('\0');
    if (nul != std::string::npos) text_.resize(nul);
    Parse();
}

void TMemIniFile::Parse() {
    // Every name is a piece of the text, and upper-casing keeps lengths, so
    // this never grows and the views into it stay valid.
    upperNames_.reserve(text_.size());

    const char* p = text_.data();
    const char* end = p + text_.size();
    std::int32_t number = 0;
    while (p < end) {
        const char* stop = p;
        while (stop < end && *stop != '\r' && *stop != '\n') ++stop;
        AddLine(std::string_view(p, static_cast<size_t>(stop - p)), ++number);
        if (stop < end && *stop == '\r' && stop + 1 < end && stop[1] == '\n') ++stop;
        p = stop + 1;
    }

    for (size_t s = 0; s < sections_.size(); ++s)
        sections_[s].endLine = s + 1 < sections_.size() ? sections_[s + 1].firstLine
                                                        : static_cast<std::int32_t>(lines_.size());
}

void TMemIniFile::AddLine(std::string_view line, std::int32_t number) {
    std::string_view t = TrimView(line);
    if (t.empty() || t.front() == ';') return;
    auto current = static_cast<std::int32_t>(sections_.size()) - 1;
    auto here = static_cast<std::int32_t>(lines_.size());

    if (t.front() == '[' && t.back() == ']') {
        std::string_view name = TrimView(t.substr(1, t.size() - 2));
        std::int32_t index = current + 1;
        sections_.push_back({name, number, here, here});
        sectionIndex_.insert_or_assign(Upper(name), index);
        lines_.push_back({IniLine::Kind::Header, number, index, t, name, {}});
        return;
    }
    if (current < 0) {
        lines_.push_back({IniLine::Kind::Orphan, number, -1, t, {}, {}});
        return;
    }
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) {
        lines_.push_back({IniLine::Kind::Text, number, current, t, {}, {}});
        return;
    }
    std::string_view name = TrimView(t.substr(0, eq));
    lines_.push_back({IniLine::Kind::Key, number, current, t, name, TrimView(t.substr(eq + 1))});
    keyIndex_.insert_or_assign(KeyRef{current, Upper(name)}, here);
}

std::string_view TMemIniFile::Upper(std::string_view name) {
    AnsiString upper = cp_.Upper(name);
    if (upper == name) return name;
    size_t at = upperNames_.size();
    upperNames_.append(upper);
    return std::string_view(upperNames_).substr(at, upper.size());
}

const IniLine* TMemIniFile::FindKey(std::string_view section, std::string_view key) const {
    auto s = sectionIndex_.find(cp_.Upper(section));
    if (s == sectionIndex_.end()) return nullptr;
    AnsiString upperKey = cp_.Upper(key);
    auto k = keyIndex_.find(KeyRef{s->second, upperKey});
    return k == keyIndex_.end() ? nullptr : &lines_[static_cast<size_t>(k->second)];
}

AnsiString TMemIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    const IniLine* line = FindKey(section, key);
    return AnsiString(line ? line->value : def);
}

std::int32_t TMemIniFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const {
    const IniLine* line = FindKey(section, key);
    std::int32_t value;
    return line && ParseIniInteger(line->value, value) ? value : def;
}

bool ParseIniInteger(std::string_view text, std::int32_t& result) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

    bool hex = false;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        i += 1;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i == text.size()) return false;  // nothing, a lone sign or a lone prefix

    if (hex) {
        std::uint32_t value = 0;
        int significant = 0;
        for (; i < text.size(); ++i) {
            int d = HexDigit(text[i]);
            if (d < 0) return false;
            if (significant > 0 || d != 0) ++significant;
            if (significant > 8) return false;
            value = value << 4 | static_cast<std::uint32_t>(d);
        }
        result = static_cast<std::int32_t>(value);  // the bits as a signed number; the sign plays no part
        return true;
    }

    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
        if (value > 2147483648) return false;
    }
    if (negative) value = -value;
    if (value > 2147483647) return false;
    result = static_cast<std::int32_t>(value);
    return true;
}

}  // namespace tamsork
