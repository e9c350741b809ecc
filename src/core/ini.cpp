/*
 * Parses INI text once into an open-addressing index whose slots hold only text offsets. The
 * constructor cuts the bytes, builds an ASCII upper-casing table, and Parse sends every header and
 * key line from ForEachLine into Insert under an owner: kSectionNames for headers, the section's
 * index for keys. Lookups upper-case the asked name, probe with Find, and read the matched line
 * again from the text through NameAt or EntryAt. Lines() and Sections() run the same ForEachLine
 * and ClassifyLine again on their first call, so their section indices agree with those of
 * headers_.
 */
#include "core/ini.h"

#include <algorithm>
#include <cstring>

namespace tamsork {
namespace {

// Trim without a copy: bytes of 0x20 or less go from both ends.
std::string_view TrimView(std::string_view s) {
    size_t begin = 0, end = s.size();
    while (begin < end && static_cast<unsigned char>(s[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(s[end - 1]) <= 0x20) --end;
    return s.substr(begin, end - begin);
}

// Any other byte gives -1, which ParseIniInteger takes as invalid text.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The owner is folded into the seed, so the same name in two sections, or a key spelled like a
// section, lands in different places; callers pass the name already upper-cased, so case does not
// change the hash.
std::uint32_t HashName(std::int32_t owner, std::string_view name) {
    std::uint32_t h = 2166136261u ^ static_cast<std::uint32_t>(owner);  // FNV-1a
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    // Mix the high bits into the low ones, which pick the slot.
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    return h;
}

// One line of the text as the reading rules see it. A line that is blank or
// a comment is Skip. inSection: a header came before it.
struct LineParts {
    enum class Kind : std::uint8_t { Skip, Header, Key, Text, Orphan };
    Kind kind;
    std::string_view text, name, value;
};

// The header test comes before the "=" search, so "[a]=b]" is a header; "[" alone is no header as
// its last byte is not "]"; "[]" is a header with an empty name; "=1" is a key with an empty name.
LineParts ClassifyLine(std::string_view line, bool inSection) {
    using Kind = LineParts::Kind;
    std::string_view t = TrimView(line);
    if (t.empty() || t.front() == ';') return {Kind::Skip, {}, {}, {}};
    if (t.front() == '[' && t.back() == ']') return {Kind::Header, t, TrimView(t.substr(1, t.size() - 2)), {}};
    if (!inSection) return {Kind::Orphan, t, {}, {}};
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return {Kind::Text, t, {}, {}};
    return {Kind::Key, t, TrimView(t.substr(0, eq)), TrimView(t.substr(eq + 1))};
}

// Calls visit(parts, number) for every line of text, numbered from 1; a
// lone CR, a lone LF and CR LF each end a line.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
    const char* p = text.data();
    const char* end = p + text.size();
    std::int32_t number = 0;
    bool inSection = false;
    while (p < end) {
        const char* stop = p;
        while (stop < end && *stop != '\r' && *stop != '\n') ++stop;
        LineParts parts = ClassifyLine(std::string_view(p, static_cast<size_t>(stop - p)), inSection);
        // Skipped lines are counted too, so number stays the file's own line number.
        ++number;
        if (parts.kind != LineParts::Kind::Skip) {
            // inSection only turns true, at the first header; every later line that is not a
            // header is then a Key or Text.
            inSection = inSection || parts.kind == LineParts::Kind::Header;
            visit(parts, number);
        }
        // CR LF is taken as one end, so "a\r\nb" is two lines while "a\n\rb" is three, the middle
        // one empty and skipped; a last line without any end is still visited.
        if (stop < end && *stop == '\r' && stop + 1 < end && stop[1] == '\n') ++stop;
        p = stop + 1;
    }
}

// The last possible offset, 0xFFFFFFFD, plus one still fits, and a slot value of 0 never names a
// line, which Grow uses to skip empty slots.
constexpr size_t kMaxText = 0xFFFFFFFEu;  // slots hold offset + 1 in 32 bits

}  // namespace

TMemIniFile::TMemIniFile(std::string bytes, const CodePage& cp) : cp_(cp), text_(std::move(bytes)) {
    // Bytes after the first NUL are never read: "a=1\0b=2" holds only a=1.
    size_t nul = text_.find('\0');
    if (nul != std::string::npos) text_.resize(nul);
    if (text_.size() > kMaxText) text_.resize(kMaxText);

    std::string ascii;
    // Byte 0 is left out, so asciiUpper_[0] stays 0 and maps NUL to itself.
    for (int b = 1; b < 128; ++b) ascii += static_cast<char>(b);
    asciiTable_ = true;
    // If any byte below 0x80 is a lead byte, asciiTable_ stays false and UpperName sends every
    // name through cp_.Upper.
    for (char c : ascii) asciiTable_ = asciiTable_ && !cp_.IsLeadByte(static_cast<unsigned char>(c));
    if (asciiTable_) {
        AnsiString upper = cp_.Upper(ascii);
        // upper[i] is the upper-casing of byte i + 1, so the table is indexed by the byte itself.
        for (size_t i = 0; i < upper.size(); ++i) asciiUpper_[i + 1] = upper[i];
    }
    Parse();
}

void TMemIniFile::Parse() {
    // Sixteen is a power of two, as Find's mask needs; Insert doubles both tables as they fill.
    slots_.assign(16, 0);
    tags_.assign(16, 0);
    ForEachLine(text_, [this](const LineParts& line, std::int32_t) {
        // The offset is that of the trimmed line, the same start that Lines() gives its views,
        // which FindKeyIn relies on to match a slot to its line.
        const Slot at = static_cast<Slot>(line.text.data() - text_.data()) + 1;
        if (line.kind == LineParts::Kind::Header) {
            headers_.push_back(at - 1);
            // A repeated section name takes the later header's slot, so its earlier keys, indexed
            // under the earlier section's number, are no longer found by name: with "[A] x=1" then
            // "[A] y=2", ReadString("A", "x", d) gives d.
            Insert(kSectionNames, line.name, at);
        } else if (line.kind == LineParts::Kind::Key) {
            // A Key only comes after a header, so headers_.size() - 1 is the current section's
            // index and never -1.
            Insert(static_cast<std::int32_t>(headers_.size()) - 1, line.name, at);
        }
    });
}

// headers_ is in text order, so upper_bound finds the first header past offset: with headers at 0
// and 20, offsets 20 and 25 both give 1, and an offset before the first header gives -1.
std::int32_t TMemIniFile::SectionAt(std::uint32_t offset) const {
    auto after = std::upper_bound(headers_.begin(), headers_.end(), offset);
    return static_cast<std::int32_t>(after - headers_.begin()) - 1;
}

TMemIniFile::Entry TMemIniFile::EntryAt(Slot at) const {
    const std::uint32_t begin = at - 1;
    // Never -1 here: every slot is a header or a key line, and both lie at or after a header.
    const std::int32_t section = SectionAt(begin);
    const bool header = headers_[static_cast<size_t>(section)] == begin;
    const char* line = text_.data() + begin;
    const char* end = text_.data() + text_.size();
    const char* stop = line;
    while (stop < end && *stop != '\r' && *stop != '\n') ++stop;
    // Classified again with inSection true to split name and value; blanks before the line end are
    // trimmed off again.
    LineParts parts = ClassifyLine(std::string_view(line, static_cast<size_t>(stop - line)), true);
    return {header ? kSectionNames : section, section, parts.name, parts.value};
}

TMemIniFile::Named TMemIniFile::NameAt(Slot at) const {
    const std::uint32_t begin = at - 1;
    // A line starting with "[" may still be a key, as "[x=1" is, so only the full classification
    // of EntryAt decides.
    if (text_[begin] == '[') {
        Entry e = EntryAt(at);
        return {e.owner, e.name};
    }
    // A key, as a header starts with "[": its name ends at the line's first
    // "=", and the rest of the line need not be read.
    const char* line = text_.data() + begin;
    // memchr scans to the end of the text, not of the line, but a key line always holds an "="
    // before its end.
    const char* eq = static_cast<const char*>(std::memchr(line, '=', text_.size() - begin));
    return {SectionAt(begin), TrimView(std::string_view(line, static_cast<size_t>(eq - line)))};
}

std::string_view TMemIniFile::UpperName(std::string_view name, std::string& scratch) const {
    if (asciiTable_) {
        size_t i = 0;
        while (i < name.size() && static_cast<unsigned char>(name[i]) < 0x80 &&
               asciiUpper_[static_cast<unsigned char>(name[i])] == name[i])
            ++i;
        // A name the table leaves unchanged, such as "INIT", is returned as is, without a copy.
        if (i == name.size()) return name;  // nothing to change
        size_t j = i;
        while (j < name.size() && static_cast<unsigned char>(name[j]) < 0x80) ++j;
        // Only bytes below 0x80: "Init" stops at i = 1, and scratch becomes "INIT" with just the
        // bytes from i on changed.
        if (j == name.size()) {
            scratch.assign(name);
            for (; i < scratch.size(); ++i) scratch[i] = asciiUpper_[static_cast<unsigned char>(scratch[i])];
            return scratch;
        }
    }
    // A byte of 0x80 or more may start a double-byte character, so the whole name goes through the
    // code page.
    scratch = cp_.Upper(name);
    // The returned view may point into scratch, which has to outlive the caller's use of it.
    return scratch == name ? name : std::string_view(scratch);
}

bool TMemIniFile::SameUpperName(std::string_view name, std::string_view upperName, std::string& scratch) const {
    if (name.size() != upperName.size()) return false;  // upper-casing keeps the length
    if (asciiTable_) {
        size_t i = 0;
        while (i < name.size() && static_cast<unsigned char>(name[i]) < 0x80 &&
               asciiUpper_[static_cast<unsigned char>(name[i])] == upperName[i])
            ++i;
        if (i == name.size()) return true;
        // A differing ASCII byte is a sure mismatch; a byte of 0x80 or more ends the fast path,
        // and the whole name is compared through UpperName.
        if (static_cast<unsigned char>(name[i]) < 0x80) return false;
    }
    return UpperName(name, scratch) == upperName;
}

// A slot's tag: a used mark and seven bits of the hash that the slot's
// place does not use, so that most slots of other names are passed over
// without reading the text.
std::uint8_t TagOf(std::uint32_t hash) { return static_cast<std::uint8_t>(0x80u | hash >> 25); }

size_t TMemIniFile::Find(std::int32_t owner, std::string_view upperName) const {
    const std::uint32_t hash = HashName(owner, upperName);
    const std::uint8_t tag = TagOf(hash);
    const size_t mask = slots_.size() - 1;
    std::string scratch;
    // Linear probing from the low bits of the hash; the loop always ends because Insert keeps the
    // table at most 3/4 full, so a free slot exists.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        if (tags_[i] == 0) return i;
        // A different tag rules the slot out without reading its line from the text.
        if (tags_[i] != tag) continue;
        Named n = NameAt(slots_[i]);
        if (n.owner == owner && SameUpperName(n.name, upperName, scratch)) return i;
    }
}

void TMemIniFile::Insert(std::int32_t owner, std::string_view name, Slot at) {
    std::string scratch;
    std::string_view upper = UpperName(name, scratch);
    size_t i = Find(owner, upper);
    if (tags_[i] == 0) {
        // used_ grows only for a new name; replacing a duplicate keeps the count.
        ++used_;
        tags_[i] = TagOf(HashName(owner, upper));
    }
    slots_[i] = at;  // a later one of the same name wins
    // With 16 slots the 13th new name gives 52 > 48, and the table doubles to 32.
    if (used_ * 4 > slots_.size() * 3) Grow();
}

void TMemIniFile::Grow() {
    // Hashes are not kept, so each entry's name is read again from the text and hashed again; the
    // old entries are distinct, so each takes the first free slot without comparing names.
    std::vector<Slot> old(slots_.size() * 2, 0);
    old.swap(slots_);
    tags_.assign(slots_.size(), 0);
    const size_t mask = slots_.size() - 1;
    std::string scratch;
    for (Slot at : old) {
        if (at == 0) continue;
        Named n = NameAt(at);
        const std::uint32_t hash = HashName(n.owner, UpperName(n.name, scratch));
        size_t i = hash & mask;
        while (tags_[i] != 0) i = (i + 1) & mask;
        slots_[i] = at;
        tags_[i] = TagOf(hash);
    }
}

const TMemIniFile::Slot* TMemIniFile::FindSlot(std::string_view section, std::string_view key) const {
    // The callers ask for many keys of one section in a row.
    if (!lastSectionValid_ || lastSection_ != section) {
        std::string scratch;
        size_t s = Find(kSectionNames, UpperName(section, scratch));
        // SectionAt of the header's own offset is its section index; -2 marks an absent section.
        // The cache compares the section as asked, so "init" after "INIT" looks it up again and
        // finds the same index.
        lastSectionIndex_ = tags_[s] == 0 ? -2 : SectionAt(slots_[s] - 1);
        lastSection_.assign(section);
        lastSectionValid_ = true;
    }
    if (lastSectionIndex_ == -2) return nullptr;
    std::string scratch;
    size_t k = Find(lastSectionIndex_, UpperName(key, scratch));
    // The pointer stays valid, since slots_ no longer changes after the constructor.
    return tags_[k] == 0 ? nullptr : &slots_[k];
}

std::int32_t TMemIniFile::FindSection(std::string_view section) const {
    std::string scratch;
    size_t s = Find(kSectionNames, UpperName(section, scratch));
    return tags_[s] == 0 ? -1 : SectionAt(slots_[s] - 1);
}

const IniLine* TMemIniFile::FindKeyIn(std::int32_t section, std::string_view key) const {
    // An owner of -1 would search the section names themselves, so a key spelled like a section
    // would be found; it is refused here instead.
    if (section < 0) return nullptr;
    std::string scratch;
    size_t k = Find(section, UpperName(key, scratch));
    if (tags_[k] == 0) return nullptr;
    // The line that starts at the slot's offset; Lines() are in the order
    // of the text.
    const char* at = text_.data() + (slots_[k] - 1);
    const std::vector<IniLine>& lines = Lines();
    // Slots and IniLine views both start at the trimmed line, so lower_bound lands on the key's
    // exact line; section indices agree because headers_ and Sections() number the same headers in
    // text order.
    auto line = std::lower_bound(lines.begin(), lines.end(), at,
                                 [](const IniLine& l, const char* p) { return l.text.data() < p; });
    return &*line;
}

const IniLine* TMemIniFile::FindKey(std::string_view section, std::string_view key) const {
    return FindKeyIn(FindSection(section), key);
}

AnsiString TMemIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    const Slot* s = FindSlot(section, key);
    // A present key with an empty value gives an empty string, not def.
    return AnsiString(s ? EntryAt(*s).value : def);
}

std::int32_t TMemIniFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const {
    const Slot* s = FindSlot(section, key);
    std::int32_t value;
    return s && ParseIniInteger(EntryAt(*s).value, value) ? value : def;
}

void TMemIniFile::MakeLines() const {
    if (linesMade_) return;
    // Set before the walk, so any later call returns the vectors as made, even when both are
    // empty.
    linesMade_ = true;
    ForEachLine(text_, [this](const LineParts& line, std::int32_t number) {
        // The section before this line: -1 until the first header.
        auto current = static_cast<std::int32_t>(sections_.size()) - 1;
        auto here = static_cast<std::int32_t>(lines_.size());
        switch (line.kind) {
            case LineParts::Kind::Header:
                // firstLine and endLine both start at the header's index; endLine is set after the
                // walk.
                sections_.push_back({line.name, number, here, here});
                lines_.push_back({IniLine::Kind::Header, number, current + 1, line.text, line.name, {}});
                break;
            case LineParts::Kind::Key:
                lines_.push_back({IniLine::Kind::Key, number, current, line.text, line.name, line.value});
                break;
            case LineParts::Kind::Text:
                lines_.push_back({IniLine::Kind::Text, number, current, line.text, {}, {}});
                break;
            case LineParts::Kind::Orphan:
                lines_.push_back({IniLine::Kind::Orphan, number, -1, line.text, {}, {}});
                break;
            case LineParts::Kind::Skip:
                break;
        }
    });
    // Each section ends where the next header begins, the last at the end: lines H, K, H, T give
    // sections [0, 2) and [2, 4).
    for (size_t s = 0; s < sections_.size(); ++s)
        sections_[s].endLine = s + 1 < sections_.size() ? sections_[s + 1].firstLine
                                                        : static_cast<std::int32_t>(lines_.size());
}

const std::vector<IniLine>& TMemIniFile::Lines() const {
    MakeLines();
    return lines_;
}

const std::vector<IniSection>& TMemIniFile::Sections() const {
    MakeLines();
    return sections_;
}

bool ParseIniInteger(std::string_view text, std::int32_t& result) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

    bool hex = false;
    // "x10" and "0x10" both give 16; "0" alone fails the two-byte test and stays decimal.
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
            // Leading zeros are not counted: "$000000001" is valid, "$100000000" with nine
            // significant digits is not.
            if (significant > 0 || d != 0) ++significant;
            if (significant > 8) return false;
            value = value << 4 | static_cast<std::uint32_t>(d);
        }
        // So "$FFFFFFFF" gives -1 and "-$1" gives 1.
        result = static_cast<std::int32_t>(value);  // the bits as a signed number; the sign plays no part
        return true;
    }

    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
        // 2147483648 is let through so that "-2147483648" passes; without a sign it is refused
        // below.
        if (value > 2147483648) return false;
    }
    if (negative) value = -value;
    if (value > 2147483647) return false;
    result = static_cast<std::int32_t>(value);
    return true;
}

}  // namespace tamsork
