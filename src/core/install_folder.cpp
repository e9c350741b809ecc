#include "core/install_folder.h"

#include <string>

#include "core/codepage.h"

namespace tamsork {
namespace {

char FoldAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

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
    if (p.size() == 2 && p[1] == ':') p += '\\';
    return p;
}

bool IsInsideFolder(const Path& path, const Path& folder) {
    Path f = WithoutTrailingSeparator(folder), p = WithoutTrailingSeparator(path);
    if (f.empty()) return false;
    if (!IsSeparator(f.back())) f += '\\';
    if (!IsSeparator(p.back())) p += '\\';
    return p.size() >= f.size() && SameName(std::string_view(p).substr(0, f.size()), f);
}

Path NearestExistingFolder(const Path& folder, FolderProbe& probe) {
    Path p = WithoutTrailingSeparator(folder);
    while (!p.empty()) {
        if (probe.FolderExists(p)) return p;
        if (IsSeparator(p.back())) return Path();  // a root that doesn't exist
        size_t cut = p.find_last_of("\\/");
        if (cut == Path::npos) return Path();
        p = WithoutTrailingSeparator(p.substr(0, cut + 1));
    }
    return Path();
}

PickedFolder JudgePickedFolder(const FormFields& fields, const Path& folder, const Path& programFolder,
                               FileSystem& files) {
    PickedFolder j;
    j.updateFolder = IsInsideFolder(programFolder, folder) && IsInsideFolder(folder, programFolder);
    for (int i = 0; i < fields.FileCount; ++i) {
        const Path name = Utf8From932(fields.FileName[i]);
        if (!files.FileExists(programFolder + "\\" + name)) continue;
        ++j.considered;
        if (files.FileExists(TargetPrefix(folder, Utf8From932(fields.FilePath[i])) + name)) ++j.present;
    }
    j.accepted = !j.updateFolder && j.present >= 1 && 2 * j.present >= j.considered;
    return j;
}

DisplayText RefusalText(const PickedFolder& j, const Path& folder) {
    DisplayText t;
    t.Utf8("このフォルダーはゲームのインストール先ではないようです。\n").Utf8(folder).Utf8("\n");
    if (j.updateFolder) {
        t.Utf8("これはアップデートのフォルダー（tamsork.exe のあるフォルダー）です。");
    } else if (j.considered == 0) {
        t.Utf8("アップデートの新しいファイルが tamsork.exe と同じフォルダーにないため、確かめられません。"
               "zip ファイルをすべて展開し直してから、もう一度起動してください。");
        return t;
    } else {
        t.Utf8("アップデートするファイル ")
            .Utf8(std::to_string(j.considered))
            .Utf8(" 個のうち、このフォルダーにあるのは ")
            .Utf8(std::to_string(j.present))
            .Utf8(" 個です。");
    }
    t.Utf8("ゲームの実行ファイルがあるフォルダーを選び直してください。");
    return t;
}

DisplayText PickerTitle() { return DisplayText().Utf8("ゲームのインストール先のフォルダーを選んでください"); }

}  // namespace tamsork
