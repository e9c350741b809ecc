// The file list ([FILES]) and the list of removals ([DELETE]): NAME keys
// the lists never reach, the places of their entries, the new files and
// their backups, and targets named twice.
#include <charconv>
#include <climits>
#include <map>
#include <utility>

#include "check_rules.h"
#include "core/config.h"
#include "core/name_case.h"
#include "core/path.h"

namespace tamsork {
namespace {

// The value of NAMEk or PATHk (key) as a place inside the install (and the
// update) folder. False when a finding was made for it.
bool CheckPlace(Rules& rules, const IniLine* line, std::string_view key, int k) {
    if (!line || line->value.empty()) return true;
    std::string_view v = line->value;
    bool path = key == "PATH";
    bool sound = true;
    if (Rules::Quoted(v)) {
        rules.Add(Text::kQuotesPlace, line->number,
                  {O(key), N(k), O(rules.Word(path ? Text::kFolderNameWord : Text::kFileNameWord)),
                   O(rules.Word(path ? Text::kQuotesFolderLost : Text::kQuotesFileLost)), O(key), N(k),
                   A(Rules::Unquoted(v))});
        sound = false;
    }
    if (path && v.find('{') != std::string_view::npos && v.find('}') != std::string_view::npos) {
        rules.Add(Text::kPathConstant, line->number, {N(k), A(v), N(k)});
        return false;
    }
    std::vector<std::string_view> parts = rules.Components(v);
    bool drive = v.size() >= 2 && v[1] == ':' && ((v[0] >= 'A' && v[0] <= 'Z') || (v[0] >= 'a' && v[0] <= 'z'));
    bool unc = parts.size() >= 3 && parts[0].empty() && parts[1].empty();
    if (drive || unc) {
        Arg what = O(rules.Word(drive ? Text::kDrivePathWord : Text::kUncPathWord));
        if (path)
            rules.Add(Text::kPathAbsolute, line->number, {N(k), A(v), what, N(k)});
        else
            rules.Add(Text::kNameAbsolute, line->number, {N(k), A(v), what});
        return false;
    }
    for (std::string_view part : parts)
        if (part == "..") {
            rules.Add(Text::kPathParent, line->number, {O(key), N(k), A(v)});
            return false;
        }
    return sound;
}

// NAME keys of a list's section that the list never reaches; end is the
// number of the NAME that ended it.
void CheckNameKeys(Rules& rules, const TMemIniFile& ini, std::int32_t section, int end, bool files) {
    const IniSection& sec = ini.Sections()[static_cast<size_t>(section)];
    Arg list = O(rules.Word(files ? Text::kFileListWord : Text::kDeleteListWord));
    for (auto i = sec.firstLine; i < sec.endLine; ++i) {
        const IniLine& line = ini.Lines()[static_cast<size_t>(i)];
        if (line.kind != IniLine::Kind::Key) continue;
        AnsiString name = rules.cp.Upper(line.name);
        if (name.compare(0, 4, "NAME") != 0) continue;
        std::string_view digits = std::string_view(name).substr(4);
        long long k = 0;
        auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), k);
        bool number = !digits.empty() && digits.front() != '0' && ec == std::errc() &&
                      ptr == digits.data() + digits.size();
        if (!number && ec == std::errc::result_out_of_range && digits.front() != '0' &&
            digits.find_first_not_of("0123456789") == std::string_view::npos) {
            number = true;
            k = LLONG_MAX;
        }
        if (!number) {
            rules.Add(Text::kNameUnread, line.number, {A(line.name)});
        } else if (k > kMaxFiles) {
            rules.Add(Text::kNameOver1000, line.number, {A(line.name)});
        } else if (k > end) {
            std::int32_t ender = Rules::LineOf(ini, section, "NAME", end);
            if (ender > 0)
                rules.Add(Text::kNameGapEmpty, line.number, {A(line.name), N(end), N(ender), list});
            else
                rules.Add(Text::kNameGapMissing, line.number, {A(line.name), N(end), list});
        }
    }
}

// Each file target once, and each folder of [DELETE] once, across both
// lists: the first line that names it, by its key, and whether that line
// is in [FILES]. A folder removed and a file made of its name is a change
// of type, not a target named twice.
class Targets {
public:
    explicit Targets(Rules& rules) : rules_(rules) {}

    // The entry k of a list (key: "NAME" in [FILES], "[DELETE] NAME").
    void Once(std::string_view path, std::string_view name, std::int32_t line, std::string_view key, int k,
              bool folder = false) {
        bool listed = key == "NAME";
        std::string target = Key(path, name);
        if (listed) made_.emplace_back(target, line);
        auto [seen, first] = (folder ? folders_ : targets_).emplace(target, std::pair{line, listed});
        if (first) return;
        std::string named = std::string(path) + std::string(name);
        if (listed != seen->second.second) {
            rules_.Add(Text::kDupTargetBoth, line,
                       {O(key), N(k), A(named), N(seen->second.first),
                        O(rules_.Word(listed ? Text::kRemovalWord : Text::kFileListEntryWord))});
        } else {
            std::string_view noun = rules_.Word(folder ? Text::kFolderWord : Text::kFileWord);
            rules_.Add(Text::kDupTarget, line, {O(key), N(k), O(noun), A(named), N(seen->second.first), O(noun), O(noun)});
        }
    }

    // A folder that the update removes and puts a file into stays.
    void CheckKeptFolders() {
        for (const auto& [target, line] : made_)
            for (size_t cut = target.find('\\'); cut != std::string::npos; cut = target.find('\\', cut + 1))
                if (auto gone = folders_.find(target.substr(0, cut)); gone != folders_.end())
                    rules_.Add(Text::kFolderKept, gone->second.first, {N(line)});
    }

private:
    // A target as Windows compares it: "/" as "\", no empty parts, each
    // letter upper-cased as the file system does (full-width ones too).
    std::string Key(std::string_view path, std::string_view name) const {
        return UpperName(rules_.ManifestPath(std::string(path) + "\\" + std::string(name)));
    }

    Rules& rules_;
    std::map<std::string, std::pair<std::int32_t, bool>> targets_, folders_;
    std::vector<std::pair<std::string, std::int32_t>> made_;  // [FILES] targets and their lines
};

// Entry i ships as deltas only (check_deltas.cpp): no new file is missing.
bool ByDeltas(const CheckReport& r, std::size_t i) { return i < r.byDeltas.size() && r.byDeltas[i]; }

// The entries of the file list.
void CheckFiles(Rules& rules, const TMemIniFile& ini, std::int32_t files, Targets& targets) {
    const FormFields& f = rules.fields;
    const CheckReport& r = rules.report;
    for (int k = 1; k <= f.FileCount; ++k) {
        auto i = static_cast<size_t>(k - 1);
        const AnsiString& name = f.FileName[i];
        const AnsiString& from = f.FileFrom[i];
        const AnsiString& path = f.FilePath[i];
        char key[16];
        const IniLine* nameLine = ini.FindKeyIn(files, ListKey(key, "NAME", k));
        std::int32_t nameAt = nameLine ? nameLine->number : 0;
        std::int32_t fromAt = Rules::LineOf(ini, files, "FROM", k);
        if (fromAt == 0) fromAt = nameAt;
        if (!from.empty() && rules.OutsideFolder(from))
            rules.Add(Text::kFromOutside, fromAt, {N(k), A(from), N(k), A(path + name)});
        else if (!from.empty() && !r.present[i] && !ByDeltas(r, i))
            rules.Add(Text::kFromMissing, fromAt, {N(k), A(from)});
        else if (from.empty() && !rules.HasFolderPart(name) &&
                 (rules.cp.Upper(name) == "README.TXT" || rules.cp.Upper(name) == "INIT.INI"))
            rules.Add(Text::kOwnFile, nameAt, {N(k), A(name), N(k), A(name), A(name), N(k), A(path), A(name)});
        else if (!r.present[i] && !ByDeltas(r, i))
            rules.Add(Text::kFileMissing, nameAt, {A(name), N(k)});

        CheckPlace(rules, nameLine, "NAME", k);
        const IniLine* pathLine = ini.FindKeyIn(files, ListKey(key, "PATH", k));
        bool pathSound = CheckPlace(rules, pathLine, "PATH", k);
        // A "/" at the end works: Windows takes it as a separator.
        if (pathSound && !path.empty() && !EndsWithBackslash(path, rules.cp) && path.back() != '/')
            rules.Add(Text::kPathBackslash, pathLine ? pathLine->number : nameAt,
                      {N(k), A(path), A(path + name), N(k), A(path)});

        const IniLine* backup = ini.FindKeyIn(files, ListKey(key, "BACKUP", k));
        if (f.FileBackup[i] && rules.HasFolderPart(name)) {
            size_t cut = EndOfLastSeparator(name, "\\/", rules.cp);
            rules.Add(Text::kBackupSubfolder, backup ? backup->number : nameAt,
                      {N(k), A(name), A(name), A(rules.Components(name).front()), N(k), A(path + name.substr(0, cut)),
                       N(k), A(name.substr(cut))});
        }
        targets.Once(path, name, nameAt, "NAME", k);
        std::int32_t value;
        if (backup && !backup->value.empty() && !ParseIniInteger(backup->value, value))
            rules.Add(Text::kBackupNotInteger, backup->number, {N(k), A(backup->value)});
    }
}

// The list of [DELETE]: places as in [FILES], each target once.
void CheckDeletes(Rules& rules, const TMemIniFile& ini, std::int32_t deletes, Targets& targets) {
    const FormFields& f = rules.fields;
    for (int k = 1; k <= f.DeleteCount; ++k) {
        auto i = static_cast<size_t>(k - 1);
        char key[16];
        const IniLine* nameLine = ini.FindKeyIn(deletes, ListKey(key, "NAME", k));
        const IniLine* pathLine = ini.FindKeyIn(deletes, ListKey(key, "PATH", k));
        std::int32_t nameAt = nameLine ? nameLine->number : 0;
        const AnsiString& path = f.DeletePath[i];
        const AnsiString& name = f.DeleteName[i];
        bool folder = f.DeleteFolder[i];
        CheckPlace(rules, nameLine, "NAME", k);
        if (CheckPlace(rules, pathLine, "PATH", k) && !path.empty() && !EndsWithBackslash(path, rules.cp) &&
            path.back() != '/')
            rules.Add(Text::kDeletePathBackslash, pathLine ? pathLine->number : nameAt,
                      {N(k), A(path), A(path + name), N(k), A(path)});
        targets.Once(path, name, nameAt, "[DELETE] NAME", k, folder);
        std::string base = Utf8From932(name.substr(EndOfLastSeparator(name, "\\/", rules.cp)));
        if (!folder && IsUninstallerFile(base)) rules.Add(Text::kDeleteUninstaller, nameAt, {N(k), A(path + name)});
        if (folder && !name.empty() && (EndsWithBackslash(name, rules.cp) || name.back() == '/'))
            rules.Add(Text::kFolderBackslash, nameAt, {N(k), A(name), N(k), N(k)});
    }
}

}  // namespace

void CheckFileList(Rules& rules, const TMemIniFile& ini) {
    std::int32_t files = ini.FindSection("FILES");
    std::int32_t deletes = ini.FindSection("DELETE");
    Targets targets(rules);
    if (deletes >= 0) CheckNameKeys(rules, ini, deletes, rules.fields.DeleteCount + 1, false);
    if (files < 0) {
        CheckDeletes(rules, ini, deletes, targets);
        return;
    }
    CheckNameKeys(rules, ini, files, rules.fields.FileCount + 1, true);
    CheckFiles(rules, ini, files, targets);
    CheckDeletes(rules, ini, deletes, targets);
    targets.CheckKeptFolders();
}

}  // namespace tamsork
