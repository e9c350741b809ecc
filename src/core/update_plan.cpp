/*
 * Checks the update's entries as a whole before anything changes. NameKey gives every path one
 * comparison key, which both Clashes and EmptyOnceRemoved use to match entries. Clashes matches
 * [FILES] targets against [DELETE] targets, and EmptyOnceRemoved walks a folder recursively.
 * MissingSources picks the entries whose absence points to an incomplete update folder, and
 * MissingSourcesText reports those names.
 */
#include "core/update_plan.h"

#include <map>
#include <string>

#include "core/name_case.h"

namespace tamsork {
namespace {

// The most missing names a report lists one by one.
constexpr size_t kNamesShown = 10;

}  // namespace

std::string NameKey(const Path& path) {
    std::string_view p = path;
    // Dropping one trailing separator gives "A\B\" and "A\B" the same key.
    if (!p.empty() && p.back() == '\\') p.remove_suffix(1);
    return UpperName(p);
}

std::vector<Failure> Clashes(const FormFields& fields, const std::vector<Path>& installed,
                             const std::vector<Path>& removed) {
    std::map<std::string, int> targets;  // key: the first [FILES] entry naming it
    for (int i = 0; i < static_cast<int>(installed.size()); ++i) targets.emplace(NameKey(installed[i]), i);
    std::vector<Failure> failures;
    for (int k = 0; k < static_cast<int>(removed.size()); ++k) {
        // An empty target is passed over too, as is an entry flagged by DeleteFolder even without
        // a trailing separator.
        if (fields.DeleteFolder[k] || removed[k].empty() || removed[k].back() == '\\') continue;
        auto found = targets.find(NameKey(removed[k]));
        if (found == targets.end()) continue;
        const int i = found->second;
        DisplayText reason;
        reason.Utf8("init.ini の [FILES] の NAME")
            .Utf8(std::to_string(i + 1))
            .Utf8("（")
            .Ansi(fields.FileName[i])
            .Utf8("）と [DELETE] の NAME")
            .Utf8(std::to_string(k + 1))
            .Utf8("（")
            .Ansi(fields.DeleteName[k])
            .Utf8("）が同じファイルを指しています。新しいファイルを置いてすぐに削除することになるため、"
                  "アップデートを中止しました。アップデートの配布元に知らせてください。");
        failures.push_back(EntryFailure(fields.FileName[i], std::move(reason)));
    }
    return failures;
}

std::vector<AnsiString> MissingSources(const FormFields& fields, const std::vector<bool>& exists) {
    bool any = false;
    for (bool e : exists) any = any || e;
    std::vector<AnsiString> names;
    for (int i = 0; i < fields.FileCount; ++i) {
        // Once any new file is present, a missing entry without FROM is excused. For example,
        // exists = {false, true, false} and FileFrom = {"", "", "x"} list only "x". exists must
        // hold at least FileCount values.
        if (exists[i] || (any && fields.FileFrom[i].empty())) continue;
        names.push_back(fields.FileFrom[i].empty() ? fields.FileName[i] : fields.FileFrom[i]);
    }
    return names;
}

DisplayText MissingSourcesText(const std::vector<AnsiString>& names, const Path& updateFolder) {
    DisplayText t;
    t.Utf8("アップデートのファイルが見つかりません。");
    Path folder = updateFolder;
    while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    t.Utf8("\nアップデートのフォルダー: ").Utf8(folder);
    // For example, 13 names show 10 and then a line counting the other 3.
    for (size_t i = 0; i < names.size() && i < kNamesShown; ++i) t.Utf8("\n").Ansi(names[i]);
    if (names.size() > kNamesShown)
        t.Utf8("\nほか ").Utf8(std::to_string(names.size() - kNamesShown)).Utf8(" 個のファイル");
    t.Utf8("\nzip ファイルの一部だけが展開されているようです。zip ファイルをすべて展開し直してから、"
           "もう一度「アップデート」を押してください。")
        .Utf8("\n")
        .Utf8(kNothingChanged);
    return t;
}

bool EmptyOnceRemoved(UpdateFiles& files, const Path& folder, const std::set<std::string>& going,
                      const std::set<std::string>& folders) {
    std::vector<Path> entries;
    if (!files.ListFolder(folder, entries)) return false;
    for (const Path& entry : entries) {
        const bool isFolder = !entry.empty() && entry.back() == '\\';
        const std::string key = NameKey(entry);
        // A subfolder counts as gone only if it is listed in folders and is itself empty once
        // removed; a file only if listed in going. Any other entry keeps the folder non-empty.
        if (isFolder ? !folders.count(key) || !EmptyOnceRemoved(files, entry, going, folders) : !going.count(key))
            return false;
    }
    return true;
}

}  // namespace tamsork
