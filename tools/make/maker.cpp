/*
 * Turns a new build and one or more old builds into an update folder. MakeUpdateFolder first
 * checks the request alone: the folders exist, the output lies outside them and is empty, texts
 * and build names fit init.ini and the manifest, --keep patterns stay inside the install, and
 * --record files parse. Maker then reads every build, checks the records, plans what ships and
 * what goes, checks names and fills the manifest. Only after Maker finds nothing wrong are the
 * tool, the deltas that pay, init.ini, readme.txt, the manifest, the shipped files and the new
 * build's record written. A failed write takes back what was written.
 */
#include "maker.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <initializer_list>
#include <map>
#include <set>
#include <system_error>

#include "core/fields.h"
#include "core/sha256.h"
#include "delta_choice.h"
#include "delta_writer.h"
#include "file_hash.h"
#include "keep_pattern.h"
#include "made_record.h"
#include "names.h"
#include "sjis.h"

namespace tamsork {
namespace {

namespace fs = std::filesystem;

std::string U(const fs::path& p) {
    std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// A file of a build with its hash, taken when first asked for.
struct Found {
    // Keeps the build's own spelling and source path, even where the key has another case.
    BuildItem item;
    // Stays empty until Sha first needs it, so a file never compared is never read. "-" marks a
    // file that could not be read.
    std::string sha256;
};

struct Build {
    std::string name;
    // Keyed by NameKey, so names that are one on Windows meet at one key.
    std::map<std::string, Found> files;        // by NameKey
    std::map<std::string, BuildItem> folders;  // by NameKey
};

class Maker {
public:
    // Keeps references only: the request, the system, the plan and the records must outlive the
    // Maker.
    Maker(const MakeRequest& request, BuildFolders& system, Language language, MakePlan& plan,
          const std::vector<std::pair<std::string, BuildRecord>>& records)
        : request_(request), system_(system), lang_(language), plan_(plan), records_(records) {}

    std::vector<DisplayText> problems;

    // Reads the builds and fills the plan; false with problems said.
    bool Compare() {
        new_.name = request_.version;
        Read(request_.newTree, new_);
        olds_.resize(request_.olds.size());
        for (size_t i = 0; i < olds_.size(); ++i) {
            olds_[i].name = request_.olds[i].name;
            Read(request_.olds[i].tree, olds_[i]);
        }
        // A record is checked against a build read whole.
        if (problems.empty()) CheckRecords();
        // Every reason is said at once: the names too when a build could
        // not be read whole.
        Plan();
        // Plan and CheckNames run even after problems, so one run reports them all. FillManifest,
        // which hashes every new file, runs only on a plan without problems.
        CheckNames();
        if (!problems.empty()) return false;
        FillManifest();
        return problems.empty();
    }

private:
    // Strips final separators but keeps a root. "/" stays (one character) and "C:\" stays (three
    // characters with ":" second), while "D:\b\new\" becomes "D:\b\new".
    std::string Root(std::string root) const {
        while (root.size() > 1 && (root.back() == '/' || root.back() == system_.Separator()) &&
               !(root.size() == 3 && root[1] == ':'))
            root.pop_back();
        return root;
    }

    // Lists a build's tree and turns each reading problem into a message. It stores folders and
    // files by NameKey, leaving out uninstaller files and entries that are neither file nor
    // folder.
    void Read(const std::string& root, Build& build) {
        BuildTree tree;
        std::vector<BuildProblem> found;
        ReadBuildTree(system_, Root(root), tree, found);
        for (const BuildProblem& p : found) {
            switch (p.kind) {
            case BuildProblem::Kind::LinkOutside:
                problems.push_back(Say(lang_,
                                       "{} はビルドの外 ({}) を指すリンクです。リンクをやめて、ファイルそのものを置いてください。",
                                       "{} is a link leading out of the build (to {}): put the files themselves there.",
                                       {p.path, p.detail}));
                break;
            case BuildProblem::Kind::LinkDangling:
                problems.push_back(Say(lang_, "{} は行き先のないリンクです。消すか、行き先を直してください。",
                                       "{} is a link that leads nowhere: remove it or mend its target.", {p.path}));
                break;
            case BuildProblem::Kind::LinkLoop:
                problems.push_back(Say(lang_,
                                       "{} はそれを含むフォルダー ({}) を指すリンクです (たどると終わりません)。リンクを消してください。",
                                       "{} is a link to a folder that holds it ({}), which never ends: remove the link.",
                                       {p.path, p.detail}));
                break;
            default:
                problems.push_back(p.detail.empty()
                                       ? Say(lang_, "フォルダーがありません: {}", "no such folder: {}", {p.path})
                                       : Say(lang_, "フォルダーを読めません: {} ({})", "cannot read the folder {} ({})",
                                             {p.path, p.detail}));
                break;
            }
        }
        // Shared by folders and files, so a file and a folder whose names are one on Windows are
        // reported too, with the first source seen named beside the second.
        std::map<std::string, std::string> seen;  // key -> the path that has it
        auto once = [&](const BuildItem& item) {
            std::string key = NameKey(item.parts);
            auto [at, first] = seen.emplace(key, item.source);
            if (!first)
                problems.push_back(Say(lang_, "{} と {} は Windows では同じ名前です。どちらかの名前を変えてください。",
                                       "{} and {} are one name on Windows: rename one of them.",
                                       {at->second, item.source}));
            return first;
        };
        for (const BuildItem& folder : tree.folders)
            if (once(folder)) build.folders.emplace(NameKey(folder.parts), folder);
        for (const BuildItem& file : tree.files) {
            // The uninstaller test comes before the duplicate test, so such files are neither
            // stored nor reported as duplicates.
            if (IsUninstallerFile(file.parts.back())) {
                Leave(LeftOut::Why::Uninstaller, file.parts);
                continue;
            }
            if (once(file)) build.files.emplace(NameKey(file.parts), Found{file, {}});
        }
        for (const BuildItem& other : tree.others) Leave(LeftOut::Why::NotAFile, other.parts);
    }

    // Each old build that a record names is as the record has it.
    void CheckRecords() {
        for (const auto& [file, record] : records_) {
            auto old = std::find_if(olds_.begin(), olds_.end(), [&](const Build& b) { return b.name == record.version; });
            // A record whose version no --old names is noted as unused, not refused.
            if (old == olds_.end()) {
                plan_.unusedRecords.push_back(record.version);
                continue;
            }
            std::vector<ManifestFile> files;
            for (auto& [key, f] : old->files)
                files.push_back({Joined(f.item.parts, f.item.parts.size(), '\\'), f.item.size, Sha(f)});
            std::vector<RecordDifference> differences = DifferencesFromRecord(record, files, 3);
            if (differences.empty()) {
                plan_.checkedOlds.push_back(record.version);
                continue;
            }
            std::string named;
            for (const RecordDifference& d : differences) {
                std::string_view why;
                switch (d.why) {
                case RecordDifference::Why::Missing: why = lang_ == Language::English ? "missing" : "ありません"; break;
                case RecordDifference::Why::Extra: why = lang_ == Language::English ? "not in the record" : "記録にありません"; break;
                case RecordDifference::Why::Size: why = lang_ == Language::English ? "another size" : "大きさが違います"; break;
                case RecordDifference::Why::Content: why = lang_ == Language::English ? "other contents" : "内容が違います"; break;
                }
                named += (named.empty() ? "" : lang_ == Language::English ? ", " : "、") + d.path + " (" + std::string(why) + ")";
            }
            // olds_ follows the order of request_.olds, so the same index gives the folder to
            // name.
            const std::string& tree = request_.olds[static_cast<size_t>(old - olds_.begin())].tree;
            problems.push_back(Say(lang_,
                                   "--old {}={} は、版 {} の記録 {} のとおりではありません: {}。フォルダーを確かめてください。",
                                   "--old {}={} is not build {} as its record {} has it: {}. Check the folder.",
                                   {record.version, tree, record.version, file, named}));
        }
    }

    void Leave(LeftOut::Why why, const std::vector<std::string>& parts) {
        // left_ holds (reason, key) pairs, so a file left out of several builds is listed once per
        // reason.
        if (left_.insert({static_cast<int>(why), NameKey(parts)}).second)
            plan_.leftOut.push_back({why, Joined(parts, parts.size(), '\\')});
    }

    // Hashes once. A read failure, or a size other than the listing's, stores "-", so the file is
    // reported once and not read again.
    const std::string& Sha(Found& f) {
        if (f.sha256.empty()) {
            std::uintmax_t size = 0;
            if (!HashFile(SystemPath(f.item.source), size, f.sha256) || size != f.item.size) {
                f.sha256 = "-";
                problems.push_back(Say(lang_, "ファイルを読めません: {}", "cannot read the file {}", {f.item.source}));
            }
        }
        return f.sha256;
    }

    // Sizes are compared first, so files of different sizes are not hashed here.
    bool Same(Found& a, Found& b) { return a.item.size == b.item.size && Sha(a) == Sha(b); }

    // --keep names the file of parts; used_ notes which pattern did.
    bool Kept(const std::vector<std::string>& parts) {
        bool kept = false;
        for (size_t i = 0; i < request_.keep.size(); ++i)
            if (KeepPatternNames(request_.keep[i], parts)) kept = used_[i] = true;
        return kept;
    }

    // Sorts each new file into shipped or relied on, counting per old build. It then collects
    // removals, and the folders to make or to leave out.
    void Plan() {
        plan_.olds.clear();
        for (const Build& old : olds_) plan_.olds.push_back({old.name});
        used_.assign(request_.keep.size(), false);
        std::set<std::string> filled;  // the folders of the new build that hold a file
        for (auto& [key, file] : new_.files) {
            // Marks each folder above the file: {A, B, f} marks the keys of "A" and "A\B".
            for (size_t n = 1; n < file.item.parts.size(); ++n) filled.insert(NameKey(file.item.parts, n));
            // A kept file ships always, to be put where an install lacks it.
            bool kept = Kept(file.item.parts);
            bool ship = kept, newFolder = false;
            // The key of the file's folder. For a top-level file it is the key of no parts, used
            // only when parts has more than one element.
            std::string folder = NameKey(file.item.parts, file.item.parts.size() - 1);
            std::vector<PlanOld> oldFiles(olds_.size());
            for (size_t i = 0; i < olds_.size(); ++i) {
                auto old = olds_[i].files.find(key);
                if (old == olds_[i].files.end()) {
                    ship = true;
                    ++plan_.olds[i].added;
                } else {
                    // A name that changes in case only is a change: the run
                    // renames it by putting the file in place.
                    oldFiles[i] = {true, old->second.item.parts.back() == file.item.parts.back() && Same(old->second, file),
                                   old->second.item.source};
                    if (!oldFiles[i].same) {
                        ship = true;
                        ++plan_.olds[i].changed;
                    }
                }
                // Set when any old build lacks the file's folder; init.ini then carries NEWFOLDER
                // for the file.
                newFolder = newFolder || (file.item.parts.size() > 1 && !olds_[i].folders.count(folder));
            }
            if (ship) {
                plan_.shipped.push_back({file.item.parts, file.item.size, file.item.source, newFolder, kept, std::move(oldFiles)});
                plan_.bytes += file.item.size;
                // kept is a bool, so this adds 0 or 1.
                plan_.kept += kept;
            } else {
                ++plan_.relied;
                // Only with one old build: an unchanged file that looks like settings or saves is
                // named for a --keep warning.
                if (olds_.size() == 1 && LooksRewritten(file.item.parts))
                    plan_.looksRewritten.push_back(Joined(file.item.parts, file.item.parts.size(), '\\'));
            }
        }
        std::map<std::string, PlanItem> files, folders;
        for (size_t i = 0; i < olds_.size(); ++i) {
            // A kept file that the new build lacks is the player's: it stays.
            for (const auto& [key, file] : olds_[i].files)
                if (!new_.files.count(key) && !Kept(file.item.parts)) {
                    files.emplace(key, PlanItem{file.item.parts, 0, {}, false, false, {}});
                    ++plan_.olds[i].removed;
                }
            for (const auto& [key, folder] : olds_[i].folders)
                if (!new_.folders.count(key)) folders.emplace(key, PlanItem{folder.parts, 0, {}, false, false, {}});
        }
        for (size_t i = 0; i < request_.keep.size(); ++i)
            if (!used_[i]) plan_.keepUnused.push_back(request_.keep[i]);
        for (auto& [key, item] : files) plan_.removedFiles.push_back(std::move(item));
        for (auto& [key, item] : folders) plan_.removedFolders.push_back(std::move(item));
        // Deepest folders come first, so subfolders are removed before the folder holding them.
        // stable_sort keeps key order within one depth.
        std::stable_sort(plan_.removedFolders.begin(), plan_.removedFolders.end(),
                         [](const PlanItem& a, const PlanItem& b) { return a.parts.size() > b.parts.size(); });
        // A new folder with no file below it: the run makes it where it is
        // missing (the manifest lists it). A folder whose name changes in
        // case only keeps the installed spelling: the run renames files.
        for (const auto& [key, folder] : new_.folders) {
            // A folder to make is one in the new build, with no file below it, that at least one
            // old build lacks.
            if (!filled.count(key) &&
                std::any_of(olds_.begin(), olds_.end(), [&](const Build& old) { return !old.folders.count(key); }))
                plan_.madeFolders.push_back(Joined(folder.parts, folder.parts.size(), '\\'));
            // Any old build that spells the folder differently leaves it out as FolderCase.
            for (const Build& old : olds_)
                if (auto at = old.folders.find(key); at != old.folders.end() && at->second.parts.back() != folder.parts.back())
                    Leave(LeftOut::Why::FolderCase, folder.parts);
        }
    }

    // Every name in init.ini must be written there as it is; every name of
    // the new build must be one that Windows takes.
    void CheckNames() {
        // A path, "/" between its parts (no name holds one) -> its name and
        // whether it goes into init.ini.
        std::map<std::string, std::pair<std::string, bool>> names;
        // Adds each leading run of parts under its "/"-joined path, with its last part as the
        // name. The flag is ORed, so a name used anywhere in init.ini gets the stricter check.
        // {Data, Map.bin} adds "Data" and "Data/Map.bin".
        auto add = [&](const std::vector<std::string>& parts, bool ini) {
            for (size_t n = 1; n <= parts.size(); ++n) {
                auto& [name, inIni] = names[Joined(parts, n, '/')];
                name = parts[n - 1];
                inIni = inIni || ini;
            }
        };
        for (const auto& [key, file] : new_.files) add(file.item.parts, false);
        for (const auto& [key, folder] : new_.folders) add(folder.parts, false);
        for (const auto* list : {&plan_.shipped, &plan_.removedFiles, &plan_.removedFolders})
            for (const PlanItem& item : *list) add(item.parts, true);
        for (const auto& [key, entry] : names) {
            const auto& [name, ini] = entry;
            std::string path = key;
            std::replace(path.begin(), path.end(), '/', '\\');
            std::string c;
            // Names bound for init.ini go through IniNameFault, which also returns the offending
            // character in c. Other names only need to be names Windows takes.
            NameFault fault = ini ? IniNameFault(name, c) : WindowsNameFault(name);
            switch (fault) {
            case NameFault::Windows:
                problems.push_back(Say(lang_,
                                       "「{}」は Windows で使えない名前です (\\ / : * ? \" < > | と制御文字、末尾の空白と「.」、"
                                       "CON や NUL などの装置名は使えません)。名前を変えてください。",
                                       "\"{}\" is no name Windows takes (no \\ / : * ? \" < > | or control characters, no "
                                       "space or \".\" at its end, no device name such as CON or NUL): rename it.",
                                       {path}));
                break;
            case NameFault::Decomposed:
                problems.push_back(Say(lang_,
                                       "「{}」の「{}」は濁点などが分かれた形 (NFD、macOS が名前を書く形) です。Windows では"
                                       "別の名前になり、init.ini にも書けません。合わせた形 (NFC) の名前にしてください。",
                                       "\"{}\" holds \"{}\", a combining mark (the decomposed form NFD that macOS writes): "
                                       "for Windows it is another name, and init.ini can't hold it. Rename it in the "
                                       "composed form (NFC).",
                                       {path, c}));
                break;
            case NameFault::ShiftJis:
                problems.push_back(Say(lang_,
                                       "「{}」の「{}」は Shift-JIS にない文字なので、init.ini に書けません。Shift-JIS に"
                                       "ある文字だけの名前にしてください。",
                                       "\"{}\" holds \"{}\", which Shift-JIS lacks, so it can't be written in init.ini: "
                                       "name it with characters that Shift-JIS has.",
                                       {path, c}));
                break;
            case NameFault::Spaces:
                problems.push_back(Say(lang_,
                                       "「{}」は空白で始まるため、init.ini に書けません (値の前の空白は読まれません)。"
                                       "名前を変えてください。",
                                       "\"{}\" starts with a space, which init.ini can't hold (the space before a value "
                                       "is not read): rename it.",
                                       {path}));
                break;
            case NameFault::None:
                break;
            }
        }
        // Folders count against the [DELETE] limit together with files.
        size_t deletes = plan_.removedFiles.size() + plan_.removedFolders.size();
        if (plan_.shipped.size() > static_cast<size_t>(kMaxFiles) || deletes > static_cast<size_t>(kMaxFiles))
            TooMany();
        // There is nothing to do when every shipped file is a kept one and nothing is removed,
        // since kept files ship even when unchanged.
        if (plan_.shipped.size() == plan_.kept && deletes == 0)
            problems.push_back(Say(lang_, "古い版と新しい版に違いがありません。アップデートは作りません。",
                                   "the old and the new builds hold the same files: no update made."));
    }

    // The refusal of more than one update can hold, with the split that
    // makes updates of it that work one after another: the removals first,
    // a file that takes the place of a removed one no earlier than its
    // removal.
    void TooMany() {
        // Removals fill steps of limit first. A shipped file touching no removed name may start at
        // step 0; one that does goes no earlier than the last removal step.
        const size_t limit = static_cast<size_t>(kMaxFiles);
        std::vector<const PlanItem*> deletes;
        for (const auto* list : {&plan_.removedFiles, &plan_.removedFolders})
            for (const PlanItem& item : *list) deletes.push_back(&item);
        std::set<std::string> removed;
        for (const PlanItem* item : deletes) removed.insert(NameKey(item->parts));
        std::vector<const PlanItem*> ships, after;
        for (const PlanItem& item : plan_.shipped) {
            bool replaces = false;
            // replaces is true when the file's own key, or the key of any folder above it, is
            // being removed.
            for (size_t n = 1; n <= item.parts.size(); ++n) replaces = replaces || removed.count(NameKey(item.parts, n));
            (replaces ? after : ships).push_back(&item);
        }
        // The index of the last removal step: 2500 removals with a limit of 1000 give 2499 / 1000
        // = 2, so steps 0 to 2.
        size_t lastDelete = deletes.empty() ? 0 : (deletes.size() - 1) / limit;
        std::vector<std::vector<const PlanItem*>> shipParts, deleteParts(lastDelete + 1);
        for (size_t i = 0; i < deletes.size(); ++i) deleteParts[i / limit].push_back(deletes[i]);
        // Opens steps up to earliest, then adds the item to the last step, starting a new step
        // once it holds limit items. An item therefore never lands before earliest.
        auto place = [&](const PlanItem* item, size_t earliest) {
            if (shipParts.size() <= earliest) shipParts.resize(earliest + 1);
            if (shipParts.back().size() == limit) shipParts.emplace_back();
            shipParts.back().push_back(item);
        };
        for (const PlanItem* item : ships) place(item, 0);
        // 1500 files touching no removed name, and no removals, fill step 0 with 1000 and step 1
        // with 500; deleteParts is then padded to 2.
        for (const PlanItem* item : after) place(item, lastDelete);
        // Both lists are padded to one count, so every step prints a [FILES] part and a [DELETE]
        // part, with empty ones shown as "0".
        size_t parts = std::max(shipParts.size(), deleteParts.size());
        shipParts.resize(parts);
        deleteParts.resize(parts);
        problems.push_back(Say(lang_,
                               "変更が多すぎます (送るファイル {} 件、削除 {} 件)。tamsork が一つのアップデートで扱えるのは "
                               "[FILES] 1000 件と [DELETE] 1000 件までです。次の {} 回に分け、古い版から順に途中の版を作って、"
                               "一回ずつ tamsork-make にかけてください:",
                               "too many changes (files to ship: {}, removals: {}): one update of tamsork holds at most 1000 "
                               "[FILES] and 1000 [DELETE] entries. Split it into these {} steps, making a build between "
                               "each, and give each step to tamsork-make on its own:",
                               {std::to_string(plan_.shipped.size()), std::to_string(deletes.size()),
                                std::to_string(parts)}));
        auto range = [&](const std::vector<const PlanItem*>& items) {
            if (items.empty()) return std::string("0");
            std::string first = Joined(items.front()->parts, items.front()->parts.size(), '\\');
            std::string last = Joined(items.back()->parts, items.back()->parts.size(), '\\');
            return std::to_string(items.size()) + " (" + first + (items.size() > 1 ? " … " + last : "") + ")";
        };
        for (size_t k = 0; k < parts; ++k)
            problems.push_back(Say(lang_, "  {} 回目: [FILES] {}、[DELETE] {}", "  step {}: [FILES] {}, [DELETE] {}",
                                   {std::to_string(k + 1), range(shipParts[k]), range(deleteParts[k])}));
    }

    void FillManifest() {
        Manifest& m = plan_.manifest;
        // Starts the manifest afresh: the new version, the accepted old names, every folder and
        // file of the new build with its hash, the kept files, and "old" lines.
        m = Manifest();
        m.version = request_.version;
        for (const Build& old : olds_) m.accepts.push_back(old.name);
        for (const auto& [key, folder] : new_.folders) m.folders.push_back({{}, Joined(folder.parts, folder.parts.size(), '\\') + "\\"});
        for (auto& [key, file] : new_.files)
            m.files.push_back({Joined(file.item.parts, file.item.parts.size(), '\\'), file.item.size, Sha(file)});
        // A kept file is never compared: no "old" line.
        std::vector<std::string> touched;
        for (const auto* list : {&plan_.shipped, &plan_.removedFiles})
            for (const PlanItem& item : *list)
                if (!item.kept) touched.push_back(NameKey(item.parts));
        for (const PlanItem& item : plan_.shipped)
            if (item.kept) m.keep.push_back(Joined(item.parts, item.parts.size(), '\\'));
        // Sorted keys of the files the update replaces or removes. For each key, every old build
        // holding that file adds its spelling, size and hash, so the lines group by file, then by
        // --old order.
        std::sort(touched.begin(), touched.end());
        for (const std::string& key : touched)
            for (Build& old : olds_)
                if (auto at = old.files.find(key); at != old.files.end())
                    m.old.push_back({old.name, {Joined(at->second.item.parts, at->second.item.parts.size(), '\\'),
                                                at->second.item.size, Sha(at->second)}});
        // Each old build's folders that the new build lacks, listed build by build.
        for (const Build& old : olds_)
            for (const auto& [key, folder] : old.folders)
                if (!new_.folders.count(key))
                    m.oldFolders.push_back({old.name, Joined(folder.parts, folder.parts.size(), '\\') + "\\"});
    }

    const MakeRequest& request_;
    BuildFolders& system_;
    Language lang_;
    MakePlan& plan_;
    Build new_;
    std::vector<Build> olds_;
    std::set<std::pair<int, std::string>> left_;
    std::vector<bool> used_;  // per --keep pattern: it named a file
    const std::vector<std::pair<std::string, BuildRecord>>& records_;  // (file, record) of --record
};

// True when inner is outer or lies inside it (either may not exist yet).
bool Inside(const fs::path& inner, const fs::path& outer) {
    std::error_code ec;
    // weakly_canonical resolves the existing part of inner and keeps the rest, then the loop
    // climbs parent by parent. An existing ancestor equivalent to outer means inside. The loop
    // stops at the root, whose parent is itself, or on an error.
    for (fs::path p = fs::weakly_canonical(inner, ec); !ec; p = p.parent_path()) {
        if (fs::exists(p, ec) && fs::equivalent(p, outer, ec)) return true;
        if (p == p.parent_path()) break;
    }
    return false;
}

// Each text in Shift-JIS, and none that init.ini can't carry: the reader
// trims spaces and ends a line at CR or LF.
bool Writable(const std::string& utf8, std::string& sjis) {
    if (!EncodeShiftJis(utf8, sjis)) return false;
    for (char c : sjis)
        if (c == '\r' || c == '\n' || c == '\0') return false;
    // Spaces or tabs at either end are refused, since the reader trims them; an empty text passes.
    return sjis.empty() || (sjis.front() != ' ' && sjis.back() != ' ' && sjis.front() != '\t' && sjis.back() != '\t');
}

// A build's name in the manifest: one line's last field but one.
bool GoodVersionName(const std::string& name) {
    // "1.2 beta" passes, while " 1.2", "#1" and "1.2\t" fail.
    if (name.empty() || name.front() == '#' || name.front() == ' ' || name.back() == ' ') return false;
    return std::none_of(name.begin(), name.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; });
}

void Line(std::string& out, std::string_view key, int k, std::string_view value) {
    // Line(out, "NAME", 3, "a.bin") appends "NAME3=a.bin\n".
    out.append(key).append(std::to_string(k)).append("=").append(value).append("\n");
}

// The PATHk and NAMEk lines of an item.
void Place(std::string& out, int k, const std::vector<std::string>& parts) {
    // {Data, Sub, a.bin} as item 2 gives "NAME2=a.bin" and "PATH2=Data\Sub\"; a top-level file
    // gets no PATH line.
    Line(out, "NAME", k, parts.back());
    if (parts.size() > 1) Line(out, "PATH", k, Joined(parts, parts.size() - 1, '\\') + "\\");
}


// Makes the deltas of each shipped file worth trying, one per old build
// whose file differs, under out; ships them instead of the whole file where
// they pay (the file leaves the plan's shipped list, its deltas go into
// the manifest), removes them where they don't. False with error (English)
// when a file can't be read or written.
bool MakeDeltas(const MakeRequest& request, MakePlan& plan, const fs::path& out, std::string& error) {
    // Collects what still ships whole; at the end it replaces plan.shipped.
    std::vector<PlanItem> whole;
    for (PlanItem& f : plan.shipped) {
        // every means each old build has the file; DeltasWorthTrying weighs it with the name and
        // the size.
        bool every = std::all_of(f.olds.begin(), f.olds.end(), [](const PlanOld& o) { return o.has; });
        if (f.kept || !DeltasWorthTrying(f.parts.back(), f.size, every)) {
            whole.push_back(std::move(f));
            continue;
        }
        const std::string path = Joined(f.parts, f.parts.size(), '\\');
        DeltaNote note{f.parts, f.size, 0, {}, false};
        std::vector<std::uint64_t> sizes;
        std::vector<fs::path> written;
        std::vector<ManifestDelta> lines;
        // An old build's hash of this file comes from the manifest's "old" lines, so FillManifest
        // must have run first. The result is empty when there is no such line.
        auto sha = [&](const std::string& version) {
            for (const ManifestOld& o : plan.manifest.old)
                if (o.version == version && o.file.path == path) return o.file.sha256;
            return std::string();
        };
        std::string newSha;
        for (const ManifestFile& m : plan.manifest.files)
            if (m.path == path) newSha = m.sha256;
        for (std::size_t i = 0; i < f.olds.size(); ++i) {
            // An old build whose file equals the new one needs no delta.
            if (f.olds[i].same) continue;
            // DeltaFilePath's place, in the system's form.
            fs::path target = out / "deltas" / std::to_string(i + 1) / SystemPath(Joined(f.parts, f.parts.size(), '/'));
            std::error_code ec;
            fs::create_directories(target.parent_path(), ec);
            DeltaMade made;
            // The comma expression sets error and returns false.
            if (ec) return error = U(target.parent_path()) + ": " + ec.message(), false;
            if (!WriteDelta(SystemPath(f.olds[i].source), SystemPath(f.source), target, made, error)) return false;
            written.push_back(target);
            sizes.push_back(made.size);
            note.deltas.emplace_back(request.olds[i].name, made.size);
            lines.push_back({request.olds[i].name, made.size, sha(request.olds[i].name), newSha, path});
        }
        std::uint64_t compressed = 0;
        if (!CompressedSize(SystemPath(f.source), compressed)) return error = "cannot read " + f.source, false;
        note.compressed = compressed;
        // DeltasPay weighs the compressed whole against the deltas' sizes; only when it says yes
        // does the file leave the whole list.
        note.shipped = DeltasPay(compressed, sizes);
        if (note.shipped) {
            // The file's bytes leave the total and the deltas' bytes join deltaBytes. byDeltas
            // keeps the file for init.ini's [FILES].
            plan.bytes -= f.size;
            for (std::uint64_t n : sizes) plan.deltaBytes += n;
            for (ManifestDelta& d : lines) plan.manifest.deltas.push_back(std::move(d));
            plan.byDeltas.push_back(f);
        } else {
            // Deltas that don't pay are deleted; their folders are cleared below.
            for (const fs::path& p : written) {
                std::error_code ec;
                fs::remove(p, ec);
            }
            whole.push_back(std::move(f));
        }
        plan.deltaNotes.push_back(std::move(note));
    }
    plan.shipped = std::move(whole);
    // The folders of deltas that did not pay, now empty.
    std::error_code ec;
    const fs::path deltas = out / "deltas";
    // With no delta kept, the whole deltas folder goes. Otherwise empty folders go deepest first,
    // since reverse order puts a folder's children before it.
    if (plan.manifest.deltas.empty()) {
        fs::remove_all(deltas, ec);
    } else {
        std::vector<fs::path> folders;
        for (fs::recursive_directory_iterator it(deltas, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_directory()) folders.push_back(it->path());
        std::sort(folders.rbegin(), folders.rend());
        for (const fs::path& p : folders)
            if (fs::is_empty(p, ec)) fs::remove(p, ec);
    }
    return true;
}

}  // namespace

std::string FilledSampleReadme(std::string sample, const std::string& title, const std::string& version) {
    constexpr std::string_view kTitle = "サンプルゲーム アップデート 1.1", kVersion = "バージョン 1.1";
    auto replace = [&](std::string_view from, const std::string& to) {
        // The search resumes after the inserted text, so a replacement that contains the sample
        // text is not replaced again.
        for (size_t at = sample.find(from); at != std::string::npos; at = sample.find(from, at + to.size()))
            sample.replace(at, from.size(), to);
    };
    // With an empty title and version "2.0", the title becomes "サンプルゲーム アップデート 2.0".
    replace(kTitle, title.empty() ? "サンプルゲーム アップデート " + version : title);
    replace(kVersion, "バージョン " + version);
    return sample;
}

std::string UndoubledAppId(std::string id) {
    // "{{ABC}" becomes "{ABC}"; any other id is returned unchanged.
    if (id.compare(0, 2, "{{") == 0) id.erase(0, 1);
    return id;
}

std::string InitIniText(const MakeRequest& request, const MakePlan& plan) {
    std::string out = "; tamsork-make で作ったアップデートの設定です。\n";
    out += "[INIT]\n";
    out += "TITLE=" + request.title + "\n";
    out += "TEXT=" + request.text + "\n";
    out += "APPNAME=" + UndoubledAppId(request.appId) + "\n";
    out += std::string("MANIFEST=") + kManifestName + "\n";
    out += "\n[FILES]\n";
    // k numbers entries from 1 within each section.
    int k = 0;
    // The whole files and those shipped as deltas, in the order of their names.
    std::vector<const PlanItem*> files;
    for (const auto* list : {&plan.shipped, &plan.byDeltas})
        for (const PlanItem& file : *list) files.push_back(&file);
    // Merges whole files and delta files in NameKey order; both kinds get the same FROM lines.
    std::stable_sort(files.begin(), files.end(), [](const PlanItem* a, const PlanItem* b) {
        return NameKey(a->parts, a->parts.size()) < NameKey(b->parts, b->parts.size());
    });
    for (const PlanItem* each : files) {
        const PlanItem& file = *each;
        Place(out, ++k, file.parts);
        // FROM points into the update's kGameFolder, at the file's own path.
        Line(out, "FROM", k, std::string(kGameFolder) + "\\" + Joined(file.parts, file.parts.size(), '\\'));
        if (file.newFolder) Line(out, "NEWFOLDER", k, "1");
    }
    if (!plan.removedFiles.empty() || !plan.removedFolders.empty()) {
        out += "\n[DELETE]\n";
        // Files come first, then folders, numbered on; the folders keep Plan's deepest-first
        // order.
        k = 0;
        for (const PlanItem& file : plan.removedFiles) Place(out, ++k, file.parts);
        for (const PlanItem& folder : plan.removedFolders) {
            Place(out, ++k, folder.parts);
            Line(out, "FOLDER", k, "1");
        }
    }
    return out;
}

std::vector<DisplayText> MakeUpdateFolder(const MakeRequest& request, BuildFolders& system, Language language,
                                          MakePlan& plan) {
    // Each check of the request ends the call with its one problem.
    auto one = [](DisplayText text) { return std::vector<DisplayText>{std::move(text)}; };
    std::error_code ec;
    const fs::path newRoot = SystemPath(request.newTree), out = SystemPath(request.out);
    std::vector<fs::path> roots{newRoot};
    for (const OldBuild& old : request.olds) roots.push_back(SystemPath(old.tree));
    for (const fs::path& root : roots)
        if (!fs::is_directory(root, ec))
            return one(Say(language, "フォルダーがありません: {}", "no such folder: {}", {U(root)}));
    for (const fs::path& root : roots)
        if (Inside(out, root))
            return one(Say(language, "出力先 {} が比べるフォルダーの中にあります。別の場所を指定してください。",
                           "the output folder {} lies inside a build being compared: give another place.", {U(out)}));
    // An existing output must be an empty folder; one that does not exist yet is made later.
    if (fs::exists(out, ec) && (!fs::is_directory(out, ec) || !fs::is_empty(out, ec)))
        return one(Say(language, "出力先 {} が空ではありません。空のフォルダーか、まだないフォルダーを指定してください。",
                       "the output folder {} is not empty: give an empty folder or one that does not exist yet.",
                       {U(out)}));
    if (!fs::is_regular_file(SystemPath(request.exe), ec))
        return one(Say(language, "tamsork.exe がありません: {} (--exe で場所を指定してください)",
                       "no tamsork.exe at {} (give its place with --exe)", {request.exe}));
    std::string sjis;
    if (UndoubledAppId(request.appId).empty()) return one(Say(language, "--appid が空です。", "--appid is empty."));
    // sjis is scratch: only whether each text encodes and fits init.ini matters here.
    for (const std::string* text : {&request.appId, &request.title, &request.text})
        if (!Writable(*text, sjis))
            return one(Say(language,
                           "「{}」は init.ini に書けません (Shift-JIS にない文字か、改行、前後の空白があります)。",
                           "\"{}\" can't be written in init.ini (a character that Shift-JIS lacks, a line break, or a "
                           "space before or after it).",
                           {*text}));
    std::set<std::string> names;
    // Seeded with the new version, so an old build named like the new one counts as given twice.
    for (const std::string* name : {&request.version}) names.insert(*name);
    for (const OldBuild& old : request.olds) {
        if (!GoodVersionName(old.name))
            return one(Say(language, "版の名前「{}」は使えません (空、タブ、改行、前後の空白、先頭の「#」は使えません)。",
                           "the build name \"{}\" can't be used (empty, a tab, a line break, a space at either end or "
                           "a \"#\" at its front).",
                           {old.name}));
        if (!names.insert(old.name).second)
            return one(Say(language, "版の名前「{}」が二度あります。版ごとに別の名前を付けてください。",
                           "the build name \"{}\" is given twice: give each build a name of its own.", {old.name}));
    }
    if (!GoodVersionName(request.version))
        return one(Say(language, "版の名前「{}」は使えません (空、タブ、改行、前後の空白、先頭の「#」は使えません)。",
                       "the build name \"{}\" can't be used (empty, a tab, a line break, a space at either end or a "
                       "\"#\" at its front).",
                       {request.version}));

    for (const std::string& pattern : request.keep)
        if (!GoodKeepPattern(pattern))
            return one(Say(language,
                           "--keep {} はインストール先の中のファイルを指していません (空、「..」、ドライブ、先頭の「\\」は使えません)。",
                           "--keep {} names no file below the install (empty, \"..\", a drive or a leading \"\\\" can't be used).",
                           {pattern}));

    std::vector<std::pair<std::string, BuildRecord>> records;
    for (const std::string& file : request.records) {
        std::ifstream in(SystemPath(file), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), error;
        BuildRecord record;
        // A stream that stopped before its end is a read failure; reaching the end is not.
        if (!in.good() && !in.eof())
            return one(Say(language, "記録を読めません: {}", "cannot read the record {}", {file}));
        if (!ParseBuildRecord(text, record, error))
            return one(Say(language, "{} は版の記録ではありません ({})", "{} is no build record ({})", {file, error}));
        records.emplace_back(file, std::move(record));
    }

    // The plan starts empty, so a reused plan carries nothing over.
    plan = MakePlan();
    Maker maker(request, system, language, plan, records);
    if (!maker.Compare()) return std::move(maker.problems);

    // made says whether this call creates out. A failure then removes out itself; otherwise it
    // removes only out's contents, since out was empty before.
    bool made = !fs::exists(out, ec);
    auto failed = [&](const fs::path& what, const std::error_code& why) {
        std::error_code ignored;
        if (made) {
            fs::remove_all(out, ignored);
        } else {
            for (fs::directory_iterator it(out, ignored), end; !ignored && it != end; it.increment(ignored))
                fs::remove_all(it->path(), ignored);
        }
        return one(Say(language, "書き込めません: {} ({})", "cannot write {} ({})", {U(what), why.message()}));
    };
    fs::create_directories(out, ec);
    if (ec) return failed(out, ec);
    fs::copy_file(SystemPath(request.exe), out / "tamsork.exe", ec);
    if (ec) return failed(out / "tamsork.exe", ec);
    if (request.deltas) {
        std::string why;
        if (!MakeDeltas(request, plan, out, why)) {
            // failed is called only to clean up; the delta error replaces its message.
            failed(out, ec);
            return one(Say(language, "差分を作れません: {}", "cannot make the deltas: {}", {why}));
        }
    }
    // Written: the tool, its readme, init.ini, the manifest and the files.
    // On a failure what was written goes again.
    std::string ini, readme, manifest = ManifestText(plan.manifest);
    std::string iniText = InitIniText(request, plan), readmeText = request.readme;
    for (auto [text, bytes] : {std::pair{&iniText, &ini}, std::pair{&readmeText, &readme}}) {
        std::string crlf;
        // Each LF becomes CRLF before the Shift-JIS encoding.
        for (char c : *text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        if (!EncodeShiftJis(crlf, *bytes))
            return failed(out / "init.ini", std::make_error_code(std::errc::illegal_byte_sequence));
    }
    // The record of both as written, by which the checker notices a later
    // hand edit.
    std::string iniSha = Sha256Of(ini), manifestSha = Sha256Of(manifest);
    // An empty hash fails the whole write.
    if (iniSha.empty() || manifestSha.empty())
        return failed(out / kManifestName, std::make_error_code(std::errc::function_not_supported));
    manifest += MadeRecordLine(iniSha, manifestSha);
    for (auto [name, bytes] : {std::pair{"init.ini", &ini}, std::pair{"readme.txt", &readme},
                               std::pair{kManifestName, &manifest}}) {
        std::ofstream file(out / name, std::ios::binary);
        file.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
        file.close();
        // Closing first lets the stream state catch a failed flush as well as a failed write.
        if (!file) return failed(out / name, std::make_error_code(std::errc::io_error));
    }
    for (const PlanItem& f : plan.shipped) {
        // Each whole file goes under kGameFolder at its own path, the place that FROM names in
        // init.ini.
        fs::path target = out / kGameFolder / SystemPath(Joined(f.parts, f.parts.size(), '/'));
        fs::create_directories(target.parent_path(), ec);
        if (!ec) fs::copy_file(SystemPath(f.source), target, ec);
        if (ec) return failed(target, ec);
    }
    // Last, beside the update: the new build's record, for the next update.
    plan.record = BuildRecordPath(request.out);
    const std::string record = BuildRecordText({request.version, plan.manifest.files});
    std::ofstream file(SystemPath(plan.record), std::ios::binary | std::ios::trunc);
    file.write(record.data(), static_cast<std::streamsize>(record.size()));
    file.close();
    // A record that fails to write is deleted, and the whole update goes with it.
    if (!file) {
        std::error_code ignored;
        fs::remove(SystemPath(plan.record), ignored);
        return failed(SystemPath(plan.record), std::make_error_code(std::errc::io_error));
    }
    return {};
}

}  // namespace tamsork
