// The rules of tamsork-check, each over what tamsork read of init.ini
// (the report's fields) and the lines of its one parse; shared by the
// files that hold them (check_*.cpp). Not for callers of the checker:
// they use checker.h.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "check_text.h"
#include "checker.h"
#include "core/ini.h"

namespace tamsork {

// What every rule works with: the report it adds its findings to, the code
// page the file is read in, the language of the findings, and the pieces
// of text the rules look at alike.
class Rules {
public:
    Rules(CheckReport& report, const CodePage& cp, Language language)
        : report(report), fields(*report.fields), cp(cp), language(language) {}

    CheckReport& report;
    const FormFields& fields;
    const CodePage& cp;
    const Language language;
    bool firstLineReported = false;  // the encoding's finding stands on line 1

    // A finding of the text's code, on line (0: the whole file) of file.
    void Add(Text text, std::int32_t line, std::initializer_list<Arg> args = {}, std::string_view file = "init.ini");
    // The text in the findings' language.
    DisplayText Say(Text text, std::initializer_list<Arg> args = {}) const;
    std::string_view Word(Text text) const;

    // The characters of text, each a view of its one or two bytes.
    std::vector<std::string_view> Characters(std::string_view text) const;
    // The parts of a path between its separators ("\" or "/" of their own).
    std::vector<std::string_view> Components(std::string_view path) const;
    bool HasFolderPart(std::string_view name) const { return Components(name).size() > 1; }
    // True where the code page has the full-width space (932).
    bool FullWidth() const { return cp.IsLeadByte(0x81); }
    // text without the full-width spaces (and bytes of 0x20 or less) at its
    // front, its back or both, found in one walk over its characters.
    std::string_view WithoutFullWidthSpaces(std::string_view text, bool front, bool back) const;
    // A value that starts or ends with a quotation mark, and without them.
    static bool Quoted(std::string_view v);
    static std::string_view Unquoted(std::string_view v);
    // A target as the manifest writes it: UTF-8, "\" between its parts.
    std::string ManifestPath(std::string_view ansi) const;
    // A FROM or MANIFEST value that leaves the update folder: a drive, a
    // leading separator or "..".
    bool OutsideFolder(std::string_view v) const;
    // The line of key k of section (FindKeyIn), its number; 0 when absent.
    static std::int32_t LineOf(const TMemIniFile& ini, std::int32_t section, std::string_view prefix, int k);
};

// The bytes of init.ini before the parse: UTF-16, a byte-order mark, UTF-8
// without one, a NUL byte.
void CheckEncoding(Rules& rules, const std::string& bytes);
// readme.txt's bytes: the readme is shown as Shift-JIS text.
void CheckReadmeEncoding(Rules& rules, std::string_view bytes);
// readme.txt (bytes) still the sample of the release package: its note to
// the publisher or its example address.
inline constexpr std::string_view kSampleReadmeNote = "（この文章は見本です。ゲームに合わせて書き換えてください。）";
inline constexpr std::string_view kSampleReadmeAddress = "support@example.com";
void CheckReadmeSample(Rules& rules, std::string_view bytes);
// Where the first non-ASCII byte of b stands when b was saved as UTF-8
// rather than Shift-JIS; npos otherwise.
size_t SavedAsUtf8(std::string_view b);

// Lines that are no key or no header, sections and keys given twice.
void CheckLines(Rules& rules, const TMemIniFile& ini);
// Keys and sections that tamsork never reads.
void CheckKeys(Rules& rules, const TMemIniFile& ini);
// APPNAME as the .iss or the registry shows it, but not as tamsork looks
// for it.
void CheckAppName(Rules& rules, const TMemIniFile& ini);
// The file list and the list of [DELETE]: NAME keys never reached, places,
// new files, backups, targets named twice.
void CheckFileList(Rules& rules, const TMemIniFile& ini);
// INIT/TEXT as the status line shows it.
void CheckStatusText(Rules& rules, const TMemIniFile& ini);
// The manifest that INIT/MANIFEST names, against init.ini and, with a
// hasher, against the files beside it, and both against the maker's record
// (made_record.h; iniSha256: of init.ini's bytes, empty where the system
// can't hash); fills the report's manifest.
// The manifest's deltas (check_deltas.cpp); called by CheckManifest once
// the manifest is read.
void CheckDeltas(Rules& rules, const TMemIniFile& ini, const Path& programFolder, FileSystem& files);
void CheckManifest(Rules& rules, const TMemIniFile& ini, const std::string& iniSha256, const Path& programFolder,
                   FileSystem& files, FileHasher* hasher);

// The findings in the order of their lines, whole-file ones last.
void SortFindings(std::vector<Finding>& findings);

}  // namespace tamsork
