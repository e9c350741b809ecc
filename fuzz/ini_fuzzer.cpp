// Arbitrary bytes as init.ini: the reader, the configuration reading and the
// publishers' checker must neither crash nor misbehave, and every lookup
// must give what a plain reading of the rules gives (a slow reader written
// here from the rules alone, scanning the lines for every lookup).
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checker.h"
#include "core/codepage.h"
#include "core/config.h"
#include "core/ini.h"
#include "require.h"

using namespace tamsork;

namespace {

// The rules read plainly: lines split, and every lookup a scan.
class PlainReader {
public:
    // Keeps only the bytes before the first NUL and turns CR LF and lone CR into LF. It records
    // headers and key lines with their upper-cased names, so each lookup can scan them.
    PlainReader(std::string_view bytes, const CodePage& cp) : cp_(cp) {
        std::string text(bytes.substr(0, bytes.find('\0')));
        std::string unified;  // every line end as LF
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r') {
                unified += '\n';
                // CR LF counts as one line end and a lone CR as one too, so "a\r\rb" gives three
                // lines.
                if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            } else {
                unified += text[i];
            }
        }
        bool inSection = false;
        size_t start = 0;
        while (start < unified.size()) {
            size_t lf = unified.find('\n', start);
            if (lf == std::string::npos) lf = unified.size();
            AnsiString t = Trim(std::string_view(unified).substr(start, lf - start));
            start = lf + 1;
            // Blank lines and lines starting with ';' are dropped; so are lines with no '=' that
            // are not headers.
            if (t.empty() || t[0] == ';') continue;
            // A lone "[" is no header, since its last byte is '[' as well.
            if (t[0] == '[' && t.back() == ']') {
                AnsiString name = Trim(std::string_view(t).substr(1, t.size() - 2));
                lines_.push_back({true, name, cp.Upper(name), ""});
                inSection = true;
            } else if (inSection && t.find('=') != std::string::npos) {
                // The first '=' splits the line: "a=b=c" gives name "a" and value "b=c".
                size_t eq = t.find('=');
                AnsiString name = Trim(std::string_view(t).substr(0, eq));
                lines_.push_back({false, name, cp.Upper(name), Trim(std::string_view(t).substr(eq + 1))});
            }
        }
    }

    // The last header whose upper-cased name matches wins, and within it the last matching key, so
    // "[A] k=1 [a] k=2" gives "2" for section "a".
    std::optional<AnsiString> Find(std::string_view section, std::string_view key) const {
        AnsiString s = cp_.Upper(section), k = cp_.Upper(key);
        std::optional<size_t> header;
        for (size_t i = 0; i < lines_.size(); ++i)
            if (lines_[i].header && lines_[i].upper == s) header = i;
        if (!header) return std::nullopt;
        std::optional<AnsiString> value;
        // The scan stops at the next header; keys under an earlier header of the same name are not
        // consulted.
        for (size_t i = *header + 1; i < lines_.size() && !lines_[i].header; ++i)
            if (lines_[i].upper == k) value = lines_[i].value;
        return value;
    }

    AnsiString ReadString(std::string_view section, std::string_view key, std::string_view def) const {
        return Find(section, key).value_or(AnsiString(def));
    }

    // Header and key names in file order, as written, for use as lookups.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const Line& l : lines_) names.push_back(l.name);
        return names;
    }

private:
    struct Line {
        bool header;
        AnsiString name, upper, value;
    };
    const CodePage& cp_;
    std::vector<Line> lines_;
};

// The integer rules read plainly.
std::optional<std::int32_t> PlainInteger(std::string_view value) {
    // Empty, signed, decimal and hex forms; nullopt when the rules give no value, including for
    // trailing blanks or other bytes.
    std::string s(value);
    // A leading "0x" becomes "$" only before any blank or sign and only with a digit after it;
    // "0x" alone falls to the prefix check below and then fails for want of digits.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s = "$" + s.substr(2);
    std::string_view v = s;
    while (!v.empty() && (v[0] == ' ' || v[0] == '\t')) v.remove_prefix(1);
    bool negative = false;
    if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
        negative = v[0] == '-';
        v.remove_prefix(1);
    }
    size_t prefix = 0;
    if (v.size() >= 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X'))
        prefix = 2;
    else if (!v.empty() && (v[0] == '$' || v[0] == 'x' || v[0] == 'X'))
        prefix = 1;
    std::string_view digits = v.substr(prefix);
    const char* allowed = prefix ? "0123456789abcdefABCDEF" : "0123456789";
    if (digits.empty() || digits.find_first_not_of(allowed) != std::string_view::npos) return std::nullopt;
    while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
    if (prefix) {
        if (digits.size() > 8) return std::nullopt;
        std::uint32_t bits = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), bits, 16);
        // Eight hex digits fit in 32 bits; "$FFFFFFFF" gives -1, and "-$10" gives 16.
        return static_cast<std::int32_t>(bits);  // the sign has no effect
    }
    // Ten digits cannot overflow long long, and the range check below then rejects "9999999999"
    // and "2147483648" but keeps "-2147483648".
    if (digits.size() > 10) return std::nullopt;
    long long n = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (negative) n = -n;
    if (n < INT32_MIN || n > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(n);
}

// Serves the input as the one readable file. FileExists also answers true for every path whose
// length is a multiple of 3, which ReadWholeFile still refuses. bytes_ is a view, so the input
// must outlive the object.
class OneFile final : public FileSystem {
public:
    OneFile(std::string path, std::string_view bytes) : path_(std::move(path)), bytes_(bytes) {}
    bool FileExists(const AnsiString& path) override { return path == path_ || path.size() % 3 == 0; }
    bool ReadWholeFile(const AnsiString& path, std::string& content) override {
        if (path != path_) return false;
        content.assign(bytes_);
        return true;
    }

private:
    std::string path_;
    std::string_view bytes_;
};

// Holds TMemIniFile's line table to its rules. Line numbers rise, kept lines are trimmed and
// neither blank nor comments, each kind keeps its shape, and sections cover the lines from the
// first header to the end without gaps.
void CheckLines(const TMemIniFile& ini) {
    const auto& lines = ini.Lines();
    const auto& sections = ini.Sections();
    // Starting at 0 makes the first line number at least 1.
    std::int32_t previous = 0;
    // Reading every byte of every view lets a sanitizer catch a view that points outside the
    // stored text.
    unsigned sum = 0;  // touch every byte of every view
    for (size_t i = 0; i < lines.size(); ++i) {
        const IniLine& l = lines[i];
        Require(l.number > previous, "line numbers rise");
        previous = l.number;
        for (std::string_view v : {l.text, l.name, l.value})
            for (char c : v) sum += static_cast<unsigned char>(c);
        Require(!l.text.empty() && l.text[0] != ';', "kept lines are neither blank nor comments");
        Require(static_cast<unsigned char>(l.text.front()) > 0x20 && static_cast<unsigned char>(l.text.back()) > 0x20,
                "kept lines are trimmed");
        switch (l.kind) {
            case IniLine::Kind::Header:
                Require(l.section >= 0 && static_cast<size_t>(l.section) < sections.size() &&
                            sections[static_cast<size_t>(l.section)].firstLine == static_cast<std::int32_t>(i),
                        "a header opens its section");
                Require(l.text.front() == '[' && l.text.back() == ']', "a header is bracketed");
                break;
            case IniLine::Kind::Orphan:
                Require(l.section == -1 && (sections.empty() || sections[0].firstLine > static_cast<std::int32_t>(i)),
                        "orphans come before the first header");
                break;
            case IniLine::Kind::Key: {
                size_t eq = l.text.find('=');
                Require(eq != std::string_view::npos && l.name == Trim(l.text.substr(0, eq)) &&
                            l.value == Trim(l.text.substr(eq + 1)),
                        "a key is split at its first =");
                break;
            }
            case IniLine::Kind::Text:
                Require(l.text.find('=') == std::string_view::npos, "a text line has no =");
                break;
        }
        // Orphans have section -1, so only the other kinds index the section table.
        if (l.kind != IniLine::Kind::Orphan) {
            const IniSection& s = sections[static_cast<size_t>(l.section)];
            Require(s.firstLine <= static_cast<std::int32_t>(i) && static_cast<std::int32_t>(i) < s.endLine,
                    "a line lies within its section");
        }
    }
    for (size_t s = 0; s + 1 < sections.size(); ++s)
        Require(sections[s].endLine == sections[s + 1].firstLine, "sections follow each other");
    if (!sections.empty())
        Require(sections.back().endLine == static_cast<std::int32_t>(lines.size()), "the last section ends the file");
    // Makes the sum observable so the byte reads cannot be dropped.
    if (sum == 1) std::fputc(0, stderr);  // keeps the sum alive
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const CodePage& cp = CodePage932();
    // The ini gets its own copy of the bytes while PlainReader reads the fuzzer's view, and both
    // use code page 932 for names.
    const TMemIniFile ini{std::string(bytes), cp};
    const PlainReader plain(bytes, cp);
    CheckLines(ini);

    // Lookups of the names in the file, of their lower-case forms, and of
    // pieces of the input.
    std::vector<std::string> names = plain.Names();
    // At most 24 names, doubled by their lower-case forms to 48. Up to ten pieces of the input, at
    // offsets 0, 7, ..., 63 and each size % 11 bytes long, may be empty.
    if (names.size() > 24) names.resize(24);
    for (size_t n = names.size(), i = 0; i < n; ++i) {
        std::string lower = names[i];
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        names.push_back(lower);
    }
    for (size_t at = 0; at < size && at < 64; at += 7) names.emplace_back(bytes.substr(at, size % 11));
    names.emplace_back("");
    for (const std::string& section : names) {
        // Keys step by 1 + names.size() / 8 to bound the work: with 59 names the step is 8, so
        // keys 0, 8, ..., 56 are tried.
        for (size_t k = 0; k < names.size(); k += 1 + names.size() / 8) {
            const std::string& key = names[k];
            // A default unlike the empty string tells a missing key from an empty value.
            Require(ini.ReadString(section, key, "\x01" "def") == plain.ReadString(section, key, "\x01" "def"),
                    "ReadString agrees with the plain reading");
            // -7 stands for both a missing key and a value the integer rules reject, as
            // ReadInteger must.
            std::int32_t plainInteger = -7;
            if (auto v = plain.Find(section, key))
                if (auto n = PlainInteger(*v)) plainInteger = *n;
            Require(ini.ReadInteger(section, key, -7) == plainInteger, "ReadInteger agrees with the plain reading");
        }
    }
    for (size_t at = 0; at < size && at < 256; at += 5) {
        // Pieces of 1 to 16 bytes, by the low four bits of the byte at each fifth offset, clipped
        // at the end of the input.
        std::string_view piece = bytes.substr(at, 1 + (data[at] & 15));
        std::int32_t value = 0;
        std::optional<std::int32_t> expected = PlainInteger(piece);
        Require(ParseIniInteger(piece, value) == expected.has_value() && (!expected || value == *expected),
                "ParseIniInteger agrees with the plain rules");
    }

    // The configuration as tamsork reads it.
    const AnsiString folder = "C:\\Update\\";
    OneFile files(folder + "\\init.ini", bytes);
    auto fields = std::make_unique<FormFields>();
    // Reads the INIT and FILES sections through OneFile; each field is then held to the plain
    // reading.
    AnsiString caption = ReadUpdateConfig(*fields, folder, files, cp);
    Require(caption == plain.ReadString("INIT", "TITLE", ""), "the caption");
    Require(fields->AppName == plain.ReadString("INIT", "APPNAME", ""), "the application id");
    Require(fields->InitText == DisplayText().Ansi(plain.ReadString("INIT", "TEXT", "")), "the status text");
    Require(fields->FileCount >= 0 && fields->FileCount <= kMaxFiles, "the file count");
    // Checks entries 1 to FileCount and the one after them, whose name must be empty. When
    // FileCount equals kMaxFiles, no terminating entry is checked. With NAME1 and NAME2 set and
    // NAME3 missing, FileCount is 2 and k runs 1 to 3.
    for (int k = 1; k <= fields->FileCount + 1 && k <= kMaxFiles; ++k) {
        auto i = static_cast<size_t>(k - 1);
        std::string n = std::to_string(k);
        AnsiString name = plain.ReadString("FILES", "NAME" + n, "");
        Require(fields->FileName[i] == name, "the file names");
        Require(name.empty() == (k == fields->FileCount + 1), "the first empty name ends the list");
        Require(fields->FilePath[i] == plain.ReadString("FILES", "PATH" + n, ""), "the paths");
        auto backup = plain.Find("FILES", "BACKUP" + n);
        std::optional<std::int32_t> flag = backup ? PlainInteger(*backup) : std::nullopt;
        // A missing or unparsable BACKUP counts as 0, and any other value as true, so "$FFFFFFFF"
        // is true.
        Require(fields->FileBackup[i] == (flag.value_or(0) != 0), "the backup flags");
    }

    // The checker on the same file, in either language.
    {
        // The input's length parity picks the language, so both reports get exercised.
        Language language = size % 2 ? Language::English : Language::Japanese;
        CheckReport report = CheckUpdateFolder(folder, files, cp, language);
        // The checker must read the same file that ReadUpdateConfig just read and find the same
        // number of files.
        Require(report.status == CheckReport::Status::Read, "the checker reads the file");
        Require(report.fields->FileCount == fields->FileCount, "the checker sees the same list");
        for (const Finding& f : report.findings) Require(f.line >= 0 && !f.code.empty(), "findings are well formed");
        Require(!FormatReport(report, folder, language).empty(), "the report");
    }
    return 0;
}
