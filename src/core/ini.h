// The in-memory INI reader: the whole file parsed once, every lookup
// answered from an index.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "codepage.h"
#include "text.h"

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

private:
    struct KeyRef {
        std::int32_t section;
        std::string_view name;  // upper-cased
        bool operator==(const KeyRef&) const = default;
    };
    struct KeyRefHash {
        size_t operator()(const KeyRef& k) const noexcept;
    };

    void Parse();
    void AddLine(std::string_view line, std::int32_t number);
    std::string_view Upper(std::string_view name);
    const IniLine* FindKey(std::string_view section, std::string_view key) const;

    const CodePage& cp_;
    std::string text_;
    std::string upperNames_;  // upper-cased names; reserved once, so views stay valid
    std::vector<IniLine> lines_;
    std::vector<IniSection> sections_;
    std::unordered_map<std::string_view, std::int32_t> sectionIndex_;  // upper name -> last section
    std::unordered_map<KeyRef, std::int32_t, KeyRefHash> keyIndex_;    // -> index of its last line
};

// The integer rules of ReadInteger applied to a value: true and result set
// when text is a valid integer.
bool ParseIniInteger(std::string_view text, std::int32_t& result);

}  // namespace tamsork
