#include "core/ini.h"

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

std::uint32_t HashName(std::int32_t owner, std::string_view name) {
    std::uint32_t h = 2166136261u ^ static_cast<std::uint32_t>(owner);  // FNV-1a
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    // Mix the high bits into the low ones, which pick the slot.
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    return h;
}

}  // namespace

TMemIniFile::TMemIniFile(std::string bytes, const CodePage& cp) : cp_(cp), text_(std::move(bytes)) {
    size_t nul = text_.find('\0');
    if (nul != std::string::npos) text_.resize(nul);

    std::string ascii;
    for (int b = 1; b < 128; ++b) ascii += static_cast<char>(b);
    asciiTable_ = true;
    for (char c : ascii) asciiTable_ = asciiTable_ && !cp_.IsLeadByte(static_cast<unsigned char>(c));
    if (asciiTable_) {
        AnsiString upper = cp_.Upper(ascii);
        for (size_t i = 0; i < upper.size(); ++i) asciiUpper_[i + 1] = upper[i];
    }
    Parse();
}

void TMemIniFile::Parse() {
    // Every name is a piece of the text, and upper-casing keeps lengths, so
    // this never grows and the views into it stay valid.
    upperNames_.reserve(text_.size());
    size_t lineEnds = 1;
    for (size_t i = 0; i < text_.size(); ++i)
        lineEnds += text_[i] == '\n' || (text_[i] == '\r' && (i + 1 == text_.size() || text_[i + 1] != '\n'));
    lines_.reserve(lineEnds);
    // At most one name per line: the table never gets more than half full.
    size_t slots = 16;
    while (slots < 2 * lineEnds) slots *= 2;
    slots_.assign(slots, Slot{});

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
        Assign(kSectionNames, KeepUpperName(name), index);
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
    Assign(current, KeepUpperName(name), here);
}

std::string_view TMemIniFile::UpperName(std::string_view name, std::string& scratch) const {
    if (asciiTable_) {
        size_t i = 0;
        while (i < name.size() && static_cast<unsigned char>(name[i]) < 0x80 &&
               asciiUpper_[static_cast<unsigned char>(name[i])] == name[i])
            ++i;
        if (i == name.size()) return name;  // nothing to change
        size_t j = i;
        while (j < name.size() && static_cast<unsigned char>(name[j]) < 0x80) ++j;
        if (j == name.size()) {
            scratch.assign(name);
            for (; i < scratch.size(); ++i) scratch[i] = asciiUpper_[static_cast<unsigned char>(scratch[i])];
            return scratch;
        }
    }
    scratch = cp_.Upper(name);
    return scratch == name ? name : std::string_view(scratch);
}

std::string_view TMemIniFile::KeepUpperName(std::string_view name) {
    std::string scratch;
    std::string_view upper = UpperName(name, scratch);
    if (upper.data() == name.data()) return name;
    size_t at = upperNames_.size();
    upperNames_.append(upper);
    return std::string_view(upperNames_).substr(at, upper.size());
}

void TMemIniFile::Assign(std::int32_t owner, std::string_view upperName, std::int32_t value) {
    std::uint32_t hash = HashName(owner, upperName);
    size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& s = slots_[i];
        if (!s.name) {
            s = {hash, owner, upperName.data(), static_cast<std::uint32_t>(upperName.size()), value};
            return;
        }
        if (s.hash == hash && s.owner == owner && std::string_view(s.name, s.size) == upperName) {
            s.value = value;  // a later one of the same name wins
            return;
        }
    }
}

const TMemIniFile::Slot* TMemIniFile::Find(std::int32_t owner, std::string_view upperName) const {
    std::uint32_t hash = HashName(owner, upperName);
    size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (!s.name) return nullptr;
        if (s.hash == hash && s.owner == owner && std::string_view(s.name, s.size) == upperName) return &s;
    }
}

std::int32_t TMemIniFile::FindSection(std::string_view section) const {
    std::string scratch;
    const Slot* s = Find(kSectionNames, UpperName(section, scratch));
    return s ? s->value : -1;
}

const IniLine* TMemIniFile::FindKeyIn(std::int32_t section, std::string_view key) const {
    if (section < 0) return nullptr;
    std::string scratch;
    const Slot* k = Find(section, UpperName(key, scratch));
    return k ? &lines_[static_cast<size_t>(k->value)] : nullptr;
}

const IniLine* TMemIniFile::FindKey(std::string_view section, std::string_view key) const {
    return FindKeyIn(FindSection(section), key);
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
