/*
 * Checks an update folder's init.ini and returns a report. The file is read once: the raw bytes go
 * to the encoding checks and the hash, and the parsed copy fills FormFields through tamsork's own
 * config rules. Every check then writes its findings into the report through one shared Rules
 * object. The findings are sorted only after the last check has run.
 */
#include "checker.h"

#include "check_rules.h"
#include "core/config.h"
#include "core/errors.h"
#include "core/ini.h"
#include "core/lookup.h"
#include "core/sha256.h"

namespace tamsork {

CheckReport CheckUpdateFolder(const Path& programFolder, FileSystem& files, const CodePage& cp,
                              Language language, FileHasher* hasher) {
    CheckReport r;
    r.fields = std::make_unique<FormFields>();
    r.iniPath = programFolder + "\\init.ini";
    if (!files.FileExists(r.iniPath)) {
        r.status = CheckReport::Status::Missing;
        r.error = Say(language, Text::kIniMissing, {O(r.iniPath)});
        return r;
    }
    // Read once: the checks look at the bytes, tamsork's rules and the
    // checks at their one parse, and the checks at what tamsork's rules
    // read of it.
    std::string bytes;
    if (!files.ReadWholeFile(r.iniPath, bytes)) {
        r.status = CheckReport::Status::Unreadable;
        // Only English uses this table's text; any other language takes FileOpenError's message.
        r.error = language == Language::English ? Say(language, Text::kIniUnreadable, {O(r.iniPath)})
                                                : FileOpenError(r.iniPath).Message();
        return r;
    }
    Rules rules(r, cp, language);
    CheckEncoding(rules, bytes);
    // The hash is taken before the bytes are moved into the parser on the next line, which leaves
    // them unusable.
    const std::string iniSha256 = Sha256Of(bytes);
    const TMemIniFile ini(std::move(bytes), cp);
    r.caption = ApplyUpdateConfig(ini, *r.fields);
    const FormFields& f = *r.fields;
    r.keys = UninstallKeys(Utf8From932(Trim(f.AppName)));
    std::int32_t list = ini.FindSection("FILES");
    // NAME keys count from 1, while the field vectors count from 0, so NAME1 is slot 0.
    for (int k = 1; k <= f.FileCount; ++k) {
        auto i = static_cast<size_t>(k - 1);
        const AnsiString& from = f.FileFrom[i];
        // An entry's source is FileFrom, or FileName when FileFrom is empty.
        r.present.push_back(files.FileExists(programFolder + "\\" + Utf8From932(from.empty() ? f.FileName[i] : from)));
        r.nameLines.push_back(Rules::LineOf(ini, list, "NAME", k));
    }
    bool readme = files.FileExists(programFolder + "readme.txt");
    std::string readmeBytes;
    if (readme && files.ReadWholeFile(programFolder + "readme.txt", readmeBytes))
    {
        CheckReadmeEncoding(rules, readmeBytes);
        CheckReadmeSample(rules, readmeBytes);
    }
    CheckManifest(rules, ini, iniSha256, programFolder, files, hasher);
    CheckLines(rules, ini);
    CheckKeys(rules, ini);
    CheckAppName(rules, ini);
    CheckFileList(rules, ini);
    CheckStatusText(rules, ini);
    if (!readme) rules.Add(Text::kNoReadme, 0, {}, "readme.txt");
    if (Trim(f.AppName).empty()) rules.Add(Text::kNoAppName, 0);
    if (f.FileCount == 0 && f.DeleteCount == 0) rules.Add(Text::kNoFiles, 0);
    SortFindings(r.findings);
    return r;
}

// Compares case-blind: "unins000.exe" becomes "UNINS000.EXE", which has 12 characters, the prefix
// and ".EXE", so it gives true.
bool IsUninstallerFile(std::string_view name) {
    std::string upper(name);
    for (char& ch : upper)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    // The minimum of 9 keeps the 5-character prefix and the 4-character extension from
    // overlapping, so "UNINS.EXE" is the shortest name that matches.
    if (upper.size() < 9 || upper.compare(0, 5, "UNINS") != 0) return false;
    std::string_view ext = std::string_view(upper).substr(upper.size() - 4);
    return ext == ".EXE" || ext == ".DAT" || ext == ".MSG";
}

}  // namespace tamsork
