/*
 * Decides which token an update run uses. RunPlaces lists the folders and entries the run touches,
 * with duplicates removed. DecideRunRights asks PlayerRights about each place in that order. An
 * absent place is replaced by the folder above it. The first place the player can't use selects
 * the full token, or a refusal for an entry that only HKCU holds.
 */
#include "core/run_rights.h"

#include <set>
#include <string>
#include <utility>

#include "core/codepage.h"
#include "core/confine.h"
#include "core/staging.h"
#include "core/update_plan.h"
#include "core/update_text.h"

namespace tamsork {
namespace {

// The folder that holds path (a file's, or a folder's ending with its
// separator), with its separator; empty above a drive's root.
Path ParentFolder(const Path& path) {
    if (path.empty()) return Path();
    // A folder's own trailing separator is dropped first, so "C:\G\sub\" gives "C:\G\" and not
    // itself.
    return FolderOf(path.back() == '\\' ? std::string_view(path).substr(0, path.size() - 1) : path);
}

class Places {
public:
    void Add(const Path& path, PlaceUse use) {
        // The key is the path with its use, so one path can appear both as a kFolder and as a
        // kEntry, but never twice as the same one.
        if (seen_.insert({NameKey(path), use}).second) list.push_back({path, use});
    }
    std::vector<RunPlace> list;

private:
    std::set<std::pair<std::string, PlaceUse>> seen_;
};

// The folder (with its separator) as the player is shown it.
Path Shown(const Path& path) {
    return path.size() > 1 && path.back() == '\\' && path[path.size() - 2] != ':' ? path.substr(0, path.size() - 1)
                                                                                 : path;
}

}  // namespace

std::vector<RunPlace> RunPlaces(const FormFields& fields) {
    const Path root = TargetPrefix(fields.AppPath, Path());
    Places places;
    places.Add(root, PlaceUse::kFolder);
    places.Add(StagingFolderOf(fields.AppPath), PlaceUse::kFolder);
    for (int i = 0; i < fields.FileCount; ++i) {
        const Path name = Utf8From932(fields.FileName[i]);
        const Path path = Utf8From932(fields.FilePath[i]);
        Path installed;
        // Entries that Confine finds leading out of the install folder are left out here; each one
        // is refused before this list matters.
        if (Confine(path + name, installed) != Escape::kNone) continue;
        // The target's folder is added before the file, so it is asked first.
        places.Add(ParentFolder(root + installed), PlaceUse::kFolder);
        places.Add(root + installed, PlaceUse::kEntry);
        Path backup;
        // The backup entry is only listed when FileBackup is set and its own name stays inside the
        // install folder.
        if (fields.FileBackup[i] && Confine(path + "backup." + name, backup) == Escape::kNone)
            places.Add(root + backup, PlaceUse::kEntry);
    }
    for (int k = 0; k < fields.DeleteCount; ++k) {
        Path removed;
        if (Confine(Utf8From932(fields.DeletePath[k]) + Utf8From932(fields.DeleteName[k]), removed) != Escape::kNone)
            continue;
        removed = root + removed;
        // The trailing separator makes ParentFolder give the parent of the removed folder, and
        // gives the folder the form a folder path has.
        if (fields.DeleteFolder[k]) removed += "\\";
        places.Add(ParentFolder(removed), PlaceUse::kFolder);
        // For a removed folder, the folder use is listed before its entry use, matching the order
        // the run empties and then removes it.
        if (fields.DeleteFolder[k]) places.Add(removed, PlaceUse::kFolder);  // its files go first
        places.Add(removed, PlaceUse::kEntry);
    }
    return std::move(places.list);
}

RightsDecision DecideRunRights(const FormFields& fields, InstallSource source, bool aboveLimited,
                               PlayerRights& rights) {
    RightsDecision decision;
    // When the process is not above a limited token, nothing is asked, and the default kOwn is
    // returned.
    if (!aboveLimited) return decision;
    const Path root = TargetPrefix(fields.AppPath, Path());
    std::set<std::string> asked;  // folders asked, by NameKey
    for (RunPlace place : RunPlaces(fields)) {
        for (;;) {
            // A folder already asked, possibly while climbing up from an absent one, is not asked
            // again. The loop then moves to the next place.
            if (place.use == PlaceUse::kFolder && !asked.insert(NameKey(place.path)).second) break;
            const PlaceRight right = rights.Ask(place);
            if (right == PlaceRight::kPlayerCan) break;
            if (right == PlaceRight::kAbsent) {
                // An absent file needs its folder only (asked on its own); a
                // folder is made in its parent, up to the install folder.
                if (place.use == PlaceUse::kEntry || NameKey(place.path) == NameKey(root)) break;
                // Climbing goes one level up at a time and stops at the install folder, or once
                // the path is shorter than root.
                place = {ParentFolder(place.path), PlaceUse::kFolder};
                if (place.path.size() < root.size()) break;
                continue;
            }
            decision.place = place.path;
            // A machine entry or a picked folder gets the full token at the first place the player
            // can't reach.
            if (source != InstallSource::kUserEntry) {
                decision.token = RunToken::kFull;
                return decision;
            }
            decision.token = RunToken::kRefused;
            DisplayText reason;
            reason.Utf8("このゲームは、このユーザー専用の登録（HKCU）でだけ見つかりました。この登録はほかのプログラムでも"
                        "書き換えられるため、アップデートは管理者の権限を使わず、ご自分の権限だけで行います。ところが、"
                        "次の場所はご自分の権限では変更できません: ")
                .Utf8(Shown(place.path))
                .Utf8("\nゲームをインストールし直してから、もう一度「アップデート」を押してください。"
                      "それでも同じときは、ゲームの配布元にお問い合わせください。");
            decision.refusal = Report({Failure{DisplayText(), reason}}, kNotDone, true, fields.AppPath);
            return decision;
        }
    }
    // Every place was kPlayerCan, or was settled by climbing, so the restricted copy suffices.
    decision.token = RunToken::kPlayer;
    return decision;
}

DisplayText PlayerTokenFailureText(const Path& install, const std::string& system) {
    DisplayText reason;
    reason.Utf8("管理者の権限を使わずにアップデートする準備ができませんでした。");
    // The system's message is put in brackets, and only when there is one.
    if (!system.empty()) reason.Utf8("（").Utf8(system).Utf8("）");
    reason.Utf8("Windowsを再起動してから、もう一度「アップデート」を押してください。");
    return Report({Failure{DisplayText(), reason}}, kNotDone, true, install);
}

}  // namespace tamsork
