// The lines of init.ini: what is no key or no header, what is given twice,
// and the sections and keys that tamsork never reads.
#include <charconv>

#include "check_rules.h"
#include "core/fields.h"

namespace tamsork {
namespace {

// True when upperName is prefix and a number 1 to kMaxFiles as tamsork
// writes it.
bool ListKeyNumber(std::string_view upperName, std::string_view prefix) {
    // substr clamps to the name's length, so a name shorter than the prefix simply fails to match
    // here.
    if (upperName.substr(0, prefix.size()) != prefix) return false;
    std::string_view digits = upperName.substr(prefix.size());
    int k = 0;
    // k stays 0 and ec is set when digits is empty or does not start with a digit. A value too
    // large for int leaves ec at result_out_of_range.
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), k);
    // For example, "NAME12" gives k=12 and true. "NAME" fails on empty digits, "NAME012" and
    // "NAME0" fail on the leading '0', and "NAME1A" fails because ptr stops at 'A'.
    return !digits.empty() && digits.front() != '0' && ec == std::errc() && ptr == digits.data() + digits.size() &&
           k <= kMaxFiles;
}

// The section a misspelt name was meant to be, said; empty when none.
std::string_view Suggestion(const Rules& rules, std::string_view name) {
    // The name is upper-cased in the code page first, so "files" and "Files" both match.
    AnsiString upper = rules.cp.Upper(name);
    // "FILE" is tested before "INI", so a name holding both, such as "FILESINI", is offered
    // [FILES].
    if (upper.find("FILE") != std::string::npos) return rules.Word(Text::kSuggestFiles);
    if (upper.find("INI") != std::string::npos) return rules.Word(Text::kSuggestInit);
    return "";
}

// A header line but for the full-width spaces after its "]".
bool EndsWithFullWidthSpaceAfterBracket(const Rules& rules, std::string_view text) {
    // Only the back is trimmed, and bytes of 0x20 or less go with the full-width spaces, so a
    // trailing ASCII blank also makes bare shorter.
    std::string_view bare = rules.WithoutFullWidthSpaces(text, false, true);
    // True only when something was trimmed and what remains ends in "]". For example, "[INIT]"
    // followed by a full-width space gives true, while "[INIT] x" gives false.
    return bare.size() < text.size() && !bare.empty() && bare.back() == ']';
}

}  // namespace

// Makes two passes over the lines: the first gives each malformed line its finding, and the second
// reports the sections and keys that a later one of the same name overrides.
void CheckLines(Rules& rules, const TMemIniFile& ini) {
    const auto& sections = ini.Sections();
    for (const IniLine& line : ini.Lines()) {
        if (line.number == 1 && rules.firstLineReported) continue;
        // A line that looks like a header gets exactly one of the three header findings and never
        // the orphan or no-equals finding.
        if (line.LooksLikeHeader()) {
            if (EndsWithFullWidthSpaceAfterBracket(rules, line.text))
                rules.Add(Text::kHeaderFullWidthSpace, line.number,
                          {A(rules.WithoutFullWidthSpaces(line.text, false, true))});
            else if (line.section >= 0)
                rules.Add(Text::kBadHeaderInSection, line.number,
                          {A(sections[static_cast<size_t>(line.section)].name)});
            else
                rules.Add(Text::kBadHeader, line.number);
            continue;
        }
        // Key lines and header-like lines get nothing in this pass.
        if (line.kind == IniLine::Kind::Orphan)
            rules.Add(Text::kOrphan, line.number);
        else if (line.kind == IniLine::Kind::Text)
            rules.Add(Text::kNoEquals, line.number);
    }

    for (size_t s = 0; s < sections.size(); ++s) {
        auto self = static_cast<std::int32_t>(s);
        std::int32_t lastOfName = ini.FindSection(sections[s].name);
        if (lastOfName == self) continue;
        const IniSection& last = sections[static_cast<size_t>(lastOfName)];
        // Each losing section names the header line of the section that wins.
        rules.Add(Text::kDupSection, sections[s].headerLine, {A(sections[s].name), N(last.headerLine)});
    }
    // Applies the same rule to keys: FindKeyIn's result is the line that is used, and every other
    // key line of that name in that section is reported.
    for (const IniLine& line : ini.Lines()) {
        if (line.kind != IniLine::Kind::Key) continue;
        const IniLine* winner = ini.FindKeyIn(line.section, line.name);
        if (winner == &line) continue;
        rules.Add(Text::kDupKey, line.number,
                  {A(line.name), A(sections[static_cast<size_t>(line.section)].name), N(winner->number)});
    }
}

// Judges only the sections and keys that the lookups actually reach, so a key ignored for another
// reason is not reported twice.
void CheckKeys(Rules& rules, const TMemIniFile& ini) {
    const auto& sections = ini.Sections();
    // Each of the three indices is the last section of its name, the one the lookups use.
    std::int32_t init = ini.FindSection("INIT"), files = ini.FindSection("FILES"), deletes = ini.FindSection("DELETE");
    for (size_t s = 0; s < sections.size(); ++s) {
        auto self = static_cast<std::int32_t>(s);
        // An earlier section of a repeated name is skipped, since its keys are never read and the
        // dup-section finding already covers it.
        if (ini.FindSection(sections[s].name) != self) continue;  // dup-section says it
        if (self != init && self != files && self != deletes) {
            rules.Add(Text::kUnknownSection, sections[s].headerLine,
                      {A(sections[s].name), O(Suggestion(rules, sections[s].name))});
            continue;
        }
        // Once a header-like line appears inside the section, every key after it is left unjudged.
        bool afterBadHeader = false;  // its bad-header finding explains the keys after it
        for (auto i = sections[s].firstLine; i < sections[s].endLine; ++i) {
            const IniLine& line = ini.Lines()[static_cast<size_t>(i)];
            afterBadHeader = afterBadHeader || line.LooksLikeHeader();
            if (line.kind != IniLine::Kind::Key || afterBadHeader) continue;
            AnsiString name = rules.cp.Upper(line.name);
            // Numbered list keys: NAME, PATH, BACKUP, FROM and NEWFOLDER, each followed by a
            // number.
            bool listKey = ListKeyNumber(name, "NAME") || ListKeyNumber(name, "PATH") ||
                           ListKeyNumber(name, "BACKUP") || ListKeyNumber(name, "FROM") ||
                           ListKeyNumber(name, "NEWFOLDER");
            // In [INIT], a list key such as "PATH3" gets the finding that it belongs in [FILES]
            // rather than the unknown-key one.
            if (self == init && name != "TITLE" && name != "TEXT" && name != "APPNAME" && name != "MANIFEST" &&
                name != "REFUSEMODIFIED")
                rules.Add(listKey ? Text::kListKeyInInit : Text::kUnknownInitKey, line.number, {A(line.name)});
            // Any name starting with "NAME" is passed over here, whether its number is valid or
            // not.
            if (self == files && name.compare(0, 4, "NAME") != 0 && !listKey)  // NAME keys: name-unread
                rules.Add(Text::kUnknownFilesKey, line.number, {A(line.name)});
            // [DELETE] reads only NAME, PATH and FOLDER, so BACKUP2 or FROM2 found there is
            // reported as unknown.
            if (self == deletes && name.compare(0, 4, "NAME") != 0 && !ListKeyNumber(name, "PATH") &&
                !ListKeyNumber(name, "FOLDER"))
                rules.Add(Text::kUnknownDeleteKey, line.number, {A(line.name)});
        }
    }
}

}  // namespace tamsork
