// The manifest that INIT/MANIFEST names, against init.ini and, with a
// hasher, against the new files beside it.
#include <functional>
#include <map>
#include <set>

#include "check_rules.h"
#include "core/config.h"
#include "core/name_case.h"
#include "core/sha256.h"
#include "made_record.h"

namespace tamsork {
namespace {

// The folders of the new build's files (upper-cased, ending with "\\")
// that an accepted build lacks by the manifest, each with those builds.
// Every file of an accepted build is in the manifest: the same in every
// build (a "file" line without "old" lines that init.ini does not ship,
// shipped: the upper-cased targets of [FILES]), or changed or removed (its
// "old" line). A build has a folder where one of them lies below it; a kept
// file says nothing (it has no "old" lines), nor does an empty folder (the
// manifest does not list old builds' folders), so that an update the maker
// wrote, which knew the builds' folders, is not judged by this (and where
// the maker's record shows it as written, not at all).
std::map<std::string, std::set<std::string>> FoldersLacking(const Manifest& m, const std::set<std::string>& shipped) {
    std::set<std::string> keptPaths, changed = shipped;
    for (const std::string& path : m.keep) keptPaths.insert(UpperName(path));
    for (const ManifestOld& old : m.old) changed.insert(UpperName(old.file.path));
    auto folders = [](const std::string& path, const std::function<void(const std::string&)>& each) {
        for (size_t cut = path.find('\\'); cut != std::string::npos; cut = path.find('\\', cut + 1))
            each(UpperName(path.substr(0, cut + 1)));
    };
    std::set<std::string> inEvery;
    std::map<std::string, std::set<std::string>> inBuild;  // folder -> builds having it
    for (const ManifestFile& file : m.files)
        if (!changed.count(UpperName(file.path)) && !keptPaths.count(UpperName(file.path)))
            folders(file.path, [&](const std::string& folder) { inEvery.insert(folder); });
    for (const ManifestOld& old : m.old)
        folders(old.file.path, [&](const std::string& folder) { inBuild[folder].insert(old.version); });
    std::map<std::string, std::set<std::string>> lacking;
    for (const ManifestFile& file : m.files)
        folders(file.path, [&](const std::string& folder) {
            if (inEvery.count(folder)) return;
            for (const std::string& v : m.accepts)
                if (!inBuild[folder].count(v)) lacking[folder].insert(v);
        });
    return lacking;
}

}  // namespace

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
    bool asMade = false;  // init.ini and the manifest as the maker wrote them
    if (MadeRecord made = FindMadeRecord(text); made.found) {
        std::string rest = Sha256Of(made.rest);
        if (!made.wellFormed || (!rest.empty() && rest != made.manifestSha256))
            rules.Add(Text::kManifestEditedAfterMake, at, {A(f.Manifest)});
        else if (!iniSha256.empty() && iniSha256 != made.iniSha256)
            rules.Add(Text::kIniEditedAfterMake, 0, {A(f.Manifest)});
        else
            asMade = !rest.empty() && !iniSha256.empty();
    }
    std::map<std::string, const ManifestFile*> made;
    for (const ManifestFile& file : r.manifest.files) made.emplace(UpperName(file.path), &file);
    std::set<std::string> kept;
    for (const std::string& path : r.manifest.keep) kept.insert(UpperName(path));
    std::int32_t list = ini.FindSection("FILES"), deletes = ini.FindSection("DELETE");
    std::set<std::string> shipped;
    for (int k = 1; k <= f.FileCount; ++k)
        shipped.insert(UpperName(rules.ManifestPath(f.FilePath[static_cast<size_t>(k - 1)] + f.FileName[static_cast<size_t>(k - 1)])));
    // The maker knew the builds' folders; the manifest alone tells less.
    const std::map<std::string, std::set<std::string>> lacking =
        asMade ? std::map<std::string, std::set<std::string>>() : FoldersLacking(r.manifest, shipped);
    std::map<std::string, bool> touched;  // shipped or removed, by key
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
        if (!f.FileNewFolder[i]) {
            const size_t cut = target.rfind('\\');
            auto missing = cut == std::string::npos ? lacking.end() : lacking.find(UpperName(target.substr(0, cut + 1)));
            if (missing != lacking.end())
                rules.Add(Text::kManifestNoNewFolder, nameAt, {N(k), O(target), O(*missing->second.begin()), N(k)});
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
        if (kept.count(UpperName(target)))
            rules.Add(Text::kManifestDeletesKept, Rules::LineOf(ini, deletes, "NAME", k), {N(k), O(target)});
        else if (made.count(UpperName(target)))
            rules.Add(Text::kManifestRemovesNew, Rules::LineOf(ini, deletes, "NAME", k), {N(k), O(target)});
    }
    for (const std::string& path : r.manifest.keep)
        if (auto t = touched.find(UpperName(path)); t == touched.end() || !t->second)
            rules.Add(Text::kManifestKeptNotShipped, at, {O(path)});
    std::set<std::string> said;
    for (const ManifestOld& old : r.manifest.old)
        if (!touched.count(UpperName(old.file.path)) && said.insert(UpperName(old.file.path)).second)
            rules.Add(Text::kManifestOldUntouched, at, {O(old.file.path)});
}

}  // namespace tamsork
