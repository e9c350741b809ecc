// The in-memory INI reader: the whole file parsed once, every lookup
// answered from an index.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/codepage.h"
#include "core/text.h"

namespace tamsork {

// One line of the file that the parse kept (blank lines and comments are
// not kept). Views point into the reader's own copy of the text.
struct IniLine {
    enum class Kind : std::uint8_t {
        Header,    // "[name]": opens a new section
        Key,       // "name=value" inside a section
        Text,      // inside a section, without "=": stored, never found
        Orphan,    // before the first header: ignored
    };
    Kind kind;
    std::int32_t number;     // 1-based line number in the file
    std::int32_t section;    // index into Sections(), -1 before the first header
    std::string_view text;   // the line, trimmed
    std::string_view name;   // Header: the section name; Key: the key name (trimmed, as written)
    std::string_view value;  // Key: the value, trimmed

    // A line that starts with "[" but is no header (a header with a
    // trailing comment, say): its lines then belong to the section before.
    bool LooksLikeHeader() const { return kind != Kind::Header && !text.empty() && text.front() == '['; }
};

struct IniSection {
    std::string_view name;     // trimmed, as written
    std::int32_t headerLine;   // 1-based line number of its header
    std::int32_t firstLine;    // index into Lines() of the header
    std::int32_t endLine;      // index into Lines() one past its last line
};

class TMemIniFile {
public:
    // Parses bytes (the whole file, in the ANSI code page of cp). The text
    // ends at the first NUL byte. Never fails: content is never an error.
    TMemIniFile(std::string bytes, const CodePage& cp);

    TMemIniFile(const TMemIniFile&) = delete;
    TMemIniFile& operator=(const TMemIniFile&) = delete;

    // The value of key in the last section named section (names compared
    // after the code page's upper-casing), from its last occurrence there;
    // def when the section or the key is absent.
    AnsiString ReadString(std::string_view section, std::string_view key, std::string_view def) const;

    // ReadString(section, key, "") as a signed 32-bit integer: decimal
    // within range, or hexadecimal after "$", "x", "X", "0x" or "0X" with at
    // most 8 significant digits as a 32-bit pattern (a sign before it has no
    // effect); def when the text is empty or anything else.
    std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const;

    // What the parse kept, for tools that warn about traps in a file.
    const std::vector<IniLine>& Lines() const { return lines_; }
    const std::vector<IniSection>& Sections() const { return sections_; }

    // Where the lookups above take their answers from, for the same tools:
    // the index into Sections() of the last section named section (-1 when
    // none), and the last line of key in Sections()[section] (null when
    // none, or when section is -1). Names compare as in ReadString.
    std::int32_t FindSection(std::string_view section) const;
    const IniLine* FindKeyIn(std::int32_t section, std::string_view key) const;
    // FindKeyIn(FindSection(section), key): the line ReadString reads.
    const IniLine* FindKey(std::string_view section, std::string_view key) const;

private:
    // The index: open addressing over (owner, upper-cased name). Owner -1
    // holds the section names (value: the last section of that name), owner
    // s >= 0 the key names of section s (value: the index in lines_ of the
    // key's last line).
    struct Slot {
        std::uint32_t hash;
        std::int32_t owner;
        const char* name;  // null: the slot is free
        std::uint32_t size;
        std::int32_t value;
    };
    static constexpr std::int32_t kSectionNames = -1;

    void Parse();
    void AddLine(std::string_view line, std::int32_t number);
    // The code page's upper-casing of a name, without a copy when it
    // changes nothing; into scratch otherwise.
    std::string_view UpperName(std::string_view name, std::string& scratch) const;
    std::string_view KeepUpperName(std::string_view name);
    void Assign(std::int32_t owner, std::string_view upperName, std::int32_t value);
    const Slot* Find(std::int32_t owner, std::string_view upperName) const;

    const CodePage& cp_;
    std::string text_;
    std::string upperNames_;  // upper-cased names; reserved once, so views stay valid
    std::vector<IniLine> lines_;
    std::vector<IniSection> sections_;
    std::vector<Slot> slots_;  // a power of two in size, at most half full; free: name null
    // The upper-casing of the bytes below 0x80, which stand for themselves
    // in every ANSI code page; false when this code page makes one of them a
    // lead byte, and every name then goes through the code page.
    bool asciiTable_ = false;
    char asciiUpper_[128] = {};
};

// The integer rules of ReadInteger applied to a value: true and result set
// when text is a valid integer.
bool ParseIniInteger(std::string_view text, std::int32_t& result);

}  // namespace tamsork
