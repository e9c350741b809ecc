// The manifest that INIT/MANIFEST names, against init.ini and, with a
// hasher, against the new files beside it.
#include <map>
#include <set>

#include "check_rules.h"
#include "core/config.h"
#include "core/name_case.h"
#include "core/sha256.h"
#include "made_record.h"

namespace tamsork {

void CheckManifest(Rules& rules, const TMemIniFile& ini, const std::string& iniSha256, const Path& programFolder,
                   FileSystem& files, FileHasher* hasher) {
    const FormFields& f = rules.fields;
    CheckReport& r = rules.report;
    const IniLine* line = ini.FindKey("INIT", "MANIFEST");
    std::int32_t at = line ? line->number : 0;
    if (f.Manifest.empty()) {
        if (const IniLine* refuse = ini.FindKey("INIT", "REFUSEMODIFIED"); refuse && f.RefuseModified)
            rules.Add(Text::kRefuseNoManifest, refuse->number);
        return;
    }
    if (rules.OutsideFolder(f.Manifest)) {
        rules.Add(Text::kManifestOutside, at, {A(f.Manifest)});
        return;
    }
    std::string text;
    Path path = programFolder + "\\" + Utf8From932(f.Manifest);
    if (!files.FileExists(path) || !files.ReadWholeFile(path, text)) {
        rules.Add(Text::kManifestMissing, at, {A(f.Manifest)});
        return;
    }
    std::string error;
    if (!ParseManifest(text, r.manifest, error, kManifestFormatDeltas)) {
        rules.Add(Text::kManifestMalformed, at, {A(f.Manifest), O(error)});
        return;
    }
    r.manifestRead = true;
    CheckDeltas(rules, ini, programFolder, files);
    // The maker's record: init.ini and the manifest as it wrote them.
    if (MadeRecord made = FindMadeRecord(text); made.found) {
        std::string rest = Sha256Of(made.rest);
        if (!made.wellFormed || (!rest.empty() && rest != made.manifestSha256))
            rules.Add(Text::kManifestEditedAfterMake, at, {A(f.Manifest)});
        else if (!iniSha256.empty() && iniSha256 != made.iniSha256)
            rules.Add(Text::kIniEditedAfterMake, 0, {A(f.Manifest)});
    }
    std::map<std::string, const ManifestFile*> made;
    for (const ManifestFile& file : r.manifest.files) made.emplace(UpperName(file.path), &file);
    std::map<std::string, bool> touched;  // shipped or removed, by key
    std::int32_t list = ini.FindSection("FILES"), deletes = ini.FindSection("DELETE");
    for (int k = 1; k <= f.FileCount; ++k) {
        auto i = static_cast<size_t>(k - 1);
        std::int32_t nameAt = Rules::LineOf(ini, list, "NAME", k);
        std::string target = rules.ManifestPath(f.FilePath[i] + f.FileName[i]);
        touched[UpperName(target)] = true;
        auto file = made.find(UpperName(target));
        if (file == made.end()) {
            rules.Add(Text::kManifestLacksEntry, nameAt, {N(k), O(target)});
            continue;
        }
        std::uintmax_t size = 0;
        std::string sha;
        const AnsiString& from = f.FileFrom[i];
        if (!hasher || !r.present[i] || rules.OutsideFolder(from)) continue;
        if (!hasher->HashFile(programFolder + "\\" + Utf8From932(from.empty() ? f.FileName[i] : from), size, sha))
            continue;
        if (size != file->second->size || sha != file->second->sha256) {
            std::int32_t fromAt = Rules::LineOf(ini, list, "FROM", k);
            rules.Add(Text::kManifestDiffers, fromAt ? fromAt : nameAt,
                      {O(target), N(static_cast<long long>(size)), N(static_cast<long long>(file->second->size)),
                       O(size != file->second->size ? "" : rules.Word(Text::kOtherContentsWord))});
        }
    }
    for (int k = 1; k <= f.DeleteCount; ++k) {
        auto i = static_cast<size_t>(k - 1);
        if (f.DeleteFolder[i]) continue;
        std::string target = rules.ManifestPath(f.DeletePath[i] + f.DeleteName[i]);
        touched.emplace(UpperName(target), false);
        if (made.count(UpperName(target)))
            rules.Add(Text::kManifestRemovesNew, Rules::LineOf(ini, deletes, "NAME", k), {N(k), O(target)});
    }
    std::set<std::string> said;
    for (const ManifestOld& old : r.manifest.old)
        if (!touched.count(UpperName(old.file.path)) && said.insert(UpperName(old.file.path)).second)
            rules.Add(Text::kManifestOldUntouched, at, {O(old.file.path)});
}

}  // namespace tamsork
