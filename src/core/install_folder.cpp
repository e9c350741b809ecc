/*
 * Decides whether a folder holds the installed game and words the outcome. Paths are compared with
 * ASCII letters folded and trailing separators dropped. JudgeFolder counts the expected files
 * found in the folder, either those of the manifest's best-matching accepted build or the file
 * list's replaced and removed files, and accepts when at least half are there;
 * EntryFolderHoldsTheGame asks less of a folder. NotFoundStatus and RefusalText turn the verdicts
 * into status and refusal texts.
 */
#include "core/install_folder.h"

#include <set>
#include <string>

#include "core/codepage.h"
#include "core/confine.h"

namespace tamsork {
namespace {

char FoldAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Only ASCII letters fold, so "c:\game" matches "C:\GAME" while every other byte must match
// exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

// The checks are ordered: no entry wins over a missing folder, and kNotTrusted comes only for an
// existing folder of a userOnly entry while elevated and without the user's write access.
InstallVerdict JudgeFoundInstall(bool entry, bool userOnly, bool folderExists, bool elevated, bool userCanWrite) {
    if (!entry) return InstallVerdict::kNoEntry;
    if (!folderExists) return InstallVerdict::kFolderMissing;
    if (userOnly && elevated && !userCanWrite) return InstallVerdict::kNotTrusted;
    return InstallVerdict::kFound;
}

DisplayText NotFoundStatus(InstallVerdict verdict) {
    DisplayText t;
    switch (verdict) {
    case InstallVerdict::kFound:
        break;
    case InstallVerdict::kNoEntry:
    // Both show the same text; kFound leaves it empty.
    case InstallVerdict::kNotTrusted:
        t.Utf8("ゲームが見つかりません。「参照...」でゲームのフォルダーを選んでください。");
        break;
    case InstallVerdict::kFolderMissing:
        t.Utf8("ゲームのフォルダーが移動されたようです。「参照...」で選んでください。");
        break;
    }
    return t;
}

Path WithoutTrailingSeparator(const Path& folder) {
    Path p = folder;
    while (!p.empty() && IsSeparator(p.back())) p.pop_back();
    // A bare drive keeps its root: "C:\\" becomes "C:" and then "C:\" again, while "D:\Games\\"
    // becomes "D:\Games".
    if (p.size() == 2 && p[1] == ':') p += '\\';
    return p;
}

bool IsInsideFolder(const Path& path, const Path& folder) {
    Path f = WithoutTrailingSeparator(folder), p = WithoutTrailingSeparator(path);
    if (f.empty()) return false;
    // Both end in one separator before the prefix test, so "C:\Games\x" is not inside "C:\Game",
    // while the folder itself counts as inside.
    if (!IsSeparator(f.back())) f += '\\';
    if (!IsSeparator(p.back())) p += '\\';
    return p.size() >= f.size() && SameName(std::string_view(p).substr(0, f.size()), f);
}

Path NearestExistingFolder(const Path& folder, FolderProbe& probe) {
    Path p = WithoutTrailingSeparator(folder);
    while (!p.empty()) {
        if (probe.FolderExists(p)) return p;
        // A path still ending in a separator here is a drive root, with nowhere above it.
        if (IsSeparator(p.back())) return Path();  // a root that doesn't exist
        size_t cut = p.find_last_of("\\/");
        if (cut == Path::npos) return Path();
        // The cut keeps the separator so that "C:\x" goes up to "C:\", not "C:"; a missing
        // "D:\Games\New\Sub" goes to "D:\Games\New", then "D:\Games".
        p = WithoutTrailingSeparator(p.substr(0, cut + 1));
    }
    return Path();
}

PickedFolder JudgePickedFolder(const FormFields& fields, const Path& folder, const Path& programFolder,
                               FileSystem& files, const Manifest* manifest) {
    // One FileSystem serves as both the update's and the install's.
    return JudgeFolder(fields, folder, programFolder, files, files, manifest);
}

namespace {

std::string Folded(std::string_view path) {
    std::string f(path);
    for (char& c : f) c = FoldAscii(c);
    return f;
}

// The manifest's rule: the accepted build with most of its files there. A
// "file" line without "old" lines is a file of every build unless the
// update ships it (then no build has it).
void JudgeByBuilds(const FormFields& fields, const Manifest& manifest, const Path& folder, FileSystem& install,
                   PickedFolder& j) {
    std::set<std::string> shipped;  // ASCII letters folded, as Windows compares names
    for (const ManifestOld& o : manifest.old) shipped.insert(Folded(o.file.path));
    for (int i = 0; i < fields.FileCount; ++i) {
        Path target;
        // Entries whose target Confine refuses are not added, and may then count as common files.
        if (Confine(Utf8From932(fields.FilePath[i]) + Utf8From932(fields.FileName[i]), target) == Escape::kNone)
            shipped.insert(Folded(target));
    }
    int common = 0;  // the files every accepted build has, there
    int commonCount = 0;
    const Path prefix = TargetPrefix(folder, "");
    for (const ManifestFile& f : manifest.files) {
        if (shipped.count(Folded(f.path))) continue;
        ++commonCount;
        if (install.FileExists(prefix + f.path)) ++common;
    }
    bool first = true;
    for (const std::string& version : manifest.accepts) {
        // Each build adds its own old files to the common ones.
        int considered = commonCount, present = common;
        for (const ManifestOld& o : manifest.old) {
            if (o.version != version) continue;
            ++considered;
            if (install.FileExists(prefix + o.file.path)) ++present;
        }
        // More of its files there, or as many out of fewer.
        if (first || present > j.present || (present == j.present && considered < j.considered)) {
            j.considered = considered;
            j.present = present;
            j.build = version;
            first = false;
        }
    }
}

// The file list's rule: the replaced files and the removed ones.
void JudgeByList(const FormFields& fields, const Path& folder, const Path& programFolder, FileSystem& update,
                 FileSystem& install, PickedFolder& j) {
    int newFiles = 0;
    for (int i = 0; i < fields.FileCount; ++i) {
        const Path name = Utf8From932(fields.FileName[i]);
        const AnsiString& from = fields.FileFrom[i];
        Path fresh;
        // Entries whose source Confine refuses or leaves empty are skipped, as are those whose new
        // file is not in the update folder, so only entries the update can deliver are counted.
        if (Confine(from.empty() ? name : Utf8From932(from), fresh) != Escape::kNone || fresh.empty()) continue;
        if (!update.FileExists(programFolder + "\\" + fresh)) continue;
        ++newFiles;
        ++j.considered;
        if (install.FileExists(TargetPrefix(folder, Utf8From932(fields.FilePath[i])) + name)) ++j.present;
    }
    // With a non-empty list and not one new file found, nothing can be checked, and the folder is
    // refused with a text of its own.
    j.newFilesMissing = fields.FileCount > 0 && newFiles == 0;
    for (int k = 0; k < fields.DeleteCount; ++k) {
        // Folder entries are not counted; only removed files are.
        if (fields.DeleteFolder[k]) continue;
        ++j.considered;
        if (install.FileExists(TargetPrefix(folder, Utf8From932(fields.DeletePath[k])) +
                               Utf8From932(fields.DeleteName[k])))
            ++j.present;
    }
}

}  // namespace

PickedFolder JudgeFolder(const FormFields& fields, const Path& folder, const Path& programFolder, FileSystem& update,
                         FileSystem& install, const Manifest* manifest) {
    PickedFolder j;
    j.updateFolder = IsInsideFolder(folder, programFolder);
    if (manifest)
        JudgeByBuilds(fields, *manifest, folder, install, j);
    else
        JudgeByList(fields, folder, programFolder, update, install, j);
    // At least one file and at least half: 3 of 5 passes (6 >= 5), 2 of 5 does not, and nothing
    // considered never passes.
    j.accepted = !j.updateFolder && !j.newFilesMissing && j.present >= 1 && 2 * j.present >= j.considered;
    return j;
}

bool EntryFolderHoldsTheGame(const FormFields& fields, const Path& folder, const Path& programFolder,
                             FileSystem& update, FolderProbe& install, const Manifest* manifest) {
    if (install.FolderEmpty(folder)) return false;
    PickedFolder j = JudgeFolder(fields, folder, programFolder, update, install, manifest);
    // Looser than accepted: one file present, or nothing to check, is enough; otherwise files
    // named unins000 in the folder decide.
    if (j.considered == 0 || j.present > 0) return true;
    const Path prefix = TargetPrefix(folder, "");
    return install.FileExists(prefix + "unins000.exe") || install.FileExists(prefix + "unins000.dat");
}

DisplayText RefusalText(const PickedFolder& j, const Path& folder) {
    DisplayText t;
    t.Utf8("このフォルダーはゲームのインストール先ではないようです。\n").Utf8(folder).Utf8("\n");
    // The reasons go in order: the update folder, then missing new files, then the counts, named
    // with the build when the manifest picked one.
    if (j.updateFolder) {
        t.Utf8("ここはアップデートのフォルダー（tamsork.exe のあるフォルダー）か、その中のフォルダーです。"
               "アップデートのフォルダーの外にある、ゲームをインストールしたフォルダー（ゲームの実行ファイルがあるフォルダー）を"
               "選んでください。");
        return t;
    }
    if (j.newFilesMissing) {
        t.Utf8("アップデートの新しいファイルが tamsork.exe のあるフォルダーにないため、確かめられません。"
               "zip ファイルをすべて展開し直してから、もう一度起動してください。");
        return t;
    }
    if (j.build.empty())
        t.Utf8("アップデートするファイル ");
    else
        t.Utf8("バージョン ").Utf8(j.build).Utf8(" のゲームのファイル ");
    t.Utf8(std::to_string(j.considered))
        .Utf8(" 個のうち、このフォルダーにあるのは ")
        .Utf8(std::to_string(j.present))
        .Utf8(" 個です。ゲームの実行ファイルがあるフォルダーを選び直してください。");
    return t;
}

DisplayText PickerTitle() { return DisplayText().Utf8("ゲームのインストール先のフォルダーを選んでください"); }

}  // namespace tamsork
