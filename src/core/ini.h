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

// One line of the file (blank lines and comments are left out). Views point
// into the reader's own copy of the text.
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
    // ends at the first NUL byte, and at 4 GiB - 2 bytes at the most. Never
    // fails: content is never an error.
    //
    // Memory: the text itself, 5 bytes per slot of the index (one slot per
    // section name and key, at most about three times as many slots while
    // it grows), and 4 bytes per section; nothing per line. Lines() and Sections() are made on
    // their first call.
    TMemIniFile(std::string bytes, const CodePage& cp);

    TMemIniFile(const TMemIniFile&) = delete;
    TMemIniFile& operator=(const TMemIniFile&) = delete;

    // The lookups below keep a little state of their own (the last section
    // asked for, the lines once made): one reader is for one thread at a
    // time.

    // The value of key in the last section named section (names compared
    // after the code page's upper-casing), from its last occurrence there;
    // def when the section or the key is absent.
    AnsiString ReadString(std::string_view section, std::string_view key, std::string_view def) const;

    // ReadString(section, key, "") as a signed 32-bit integer: decimal
    // within range, or hexadecimal after "$", "x", "X", "0x" or "0X" with at
    // most 8 significant digits as a 32-bit pattern (a sign before it has no
    // effect); def when the text is empty or anything else.
    std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const;

    // What the parse kept, for tools that warn about traps in a file. Made
    // from the text on the first call of either (not thread-safe), then
    // kept; views point into the reader's text.
    const std::vector<IniLine>& Lines() const;
    const std::vector<IniSection>& Sections() const;

    // Where the lookups above take their answers from, for the same tools:
    // the index into Sections() of the last section named section (-1 when
    // none), and the last line of key in Sections()[section] (null when
    // none, or when section is -1). Names compare as in ReadString.
    std::int32_t FindSection(std::string_view section) const;
    const IniLine* FindKeyIn(std::int32_t section, std::string_view key) const;
    // FindKeyIn(FindSection(section), key): the line ReadString reads.
    const IniLine* FindKey(std::string_view section, std::string_view key) const;

private:
    // The index: open addressing over (owner, upper-cased name), each slot
    // the text offset + 1 of a trimmed header or key line, with a one-byte
    // tag beside it. The
    // name, its owner and its value are read again from the text when
    // needed: a header's slot stands for the section names (the last
    // section of that name), a key's slot for a key of its section (its
    // last line there).
    using Slot = std::uint32_t;
    static constexpr std::int32_t kSectionNames = -1;

    // A header or key line at a slot, read again from the text.
    struct Entry {
        std::int32_t owner;      // kSectionNames for a header, else the key's section
        std::int32_t section;    // a header: its section
        std::string_view name;   // as written
        std::string_view value;  // a key: its value, trimmed
    };

    // The owner and name of a header or key line at a slot.
    struct Named {
        std::int32_t owner;
        std::string_view name;
    };

    void Parse();
    void Insert(std::int32_t owner, std::string_view name, Slot at);
    void Grow();
    Entry EntryAt(Slot at) const;
    Named NameAt(Slot at) const;  // as EntryAt, reading less of the line
    // The section whose header is at offset, or the one that holds it.
    std::int32_t SectionAt(std::uint32_t offset) const;
    // The code page's upper-casing of a name, without a copy when it
    // changes nothing; into scratch otherwise.
    std::string_view UpperName(std::string_view name, std::string& scratch) const;
    // The place of (owner, upperName), or of the free slot where it would go.
    size_t Find(std::int32_t owner, std::string_view upperName) const;
    // True when the upper-casing of name is upperName.
    bool SameUpperName(std::string_view name, std::string_view upperName, std::string& scratch) const;
    // The slot of key in the last section named section; null when none.
    const Slot* FindSlot(std::string_view section, std::string_view key) const;
    void MakeLines() const;

    const CodePage& cp_;
    std::string text_;
    std::vector<std::uint32_t> headers_;  // text offset of each section's trimmed header
    std::vector<Slot> slots_;             // a power of two in size, at most 3/4 full
    std::vector<std::uint8_t> tags_;      // per slot: 0 free, else a used mark and hash bits
    size_t used_ = 0;                     // slots in use
    // The upper-casing of the bytes below 0x80, which stand for themselves
    // in every ANSI code page; false when this code page makes one of them a
    // lead byte, and every name then goes through the code page.
    bool asciiTable_ = false;
    char asciiUpper_[128] = {};
    // The section of the last lookup, as asked for, and its index (-2: none).
    mutable bool lastSectionValid_ = false;
    mutable std::string lastSection_;
    mutable std::int32_t lastSectionIndex_ = -2;
    // Lines() and Sections(), once asked for.
    mutable bool linesMade_ = false;
    mutable std::vector<IniLine> lines_;
    mutable std::vector<IniSection> sections_;
};

// The integer rules of ReadInteger applied to a value: true and result set
// when text is a valid integer.
bool ParseIniInteger(std::string_view text, std::int32_t& result);

}  // namespace tamsork
