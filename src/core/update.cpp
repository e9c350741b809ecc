#include "core/update.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "core/confine.h"
#include "core/path.h"
#include "core/staging.h"

namespace tamsork {
namespace {

// About two seconds of tries for a hold that may pass.
constexpr int kTries = 20;
constexpr int kPause = 100;  // milliseconds between tries

DisplayText Question(const AnsiString& name) {
    return Format("%sのバックアップを取りますか？", name).Utf8("\n").Utf8("*アンインストーラーでは削除されません。");
}

const char kNotDone[] = "アップデートは行われませんでした。";
const char kHeading[] = "次のファイルをアップデートできませんでした。";
const char kNothingChanged[] = "ファイルは何も変更されていません。";

// Bytes in MB (MiB), rounded up, at least 1.
std::uint64_t Megabytes(std::uint64_t bytes) {
    std::uint64_t mib = (bytes + (1u << 20) - 1) >> 20;
    return mib == 0 ? 1 : mib;
}

// One line of the report: the entry's name (code page 932 as init.ini
// writes it, or a name taken from a path) and why.
struct Failure {
    DisplayText name;
    DisplayText reason;
};

Failure EntryFailure(const AnsiString& name, DisplayText reason) {
    return {DisplayText().Ansi(name), std::move(reason)};
}

// One file the run replaces, creates or removes: an entry's installed file,
// the backup of one, or a file of the list of files to remove.
struct Change {
    AnsiString name;    // the entry's FileName, for the report
    Path source;  // copied from
    Path target;
    Path staged;  // its complete copy beside target; empty: in place
    Path kept;    // where the original is kept; empty: target was absent
    bool backup = false;   // the backup of an entry's installed file
    bool remove = false;   // the target goes, kept until the update stands
    bool existed = false;
    bool touched = false;  // MoveAside or PutInPlace was tried
};

template <class Op>
Outcome Retried(UpdateFiles& files, const KeepAlive& keepAlive, Op op) {
    Outcome o = op();
    for (int i = 1; i < kTries && !o.Ok() && o.retry; ++i) {
        keepAlive();
        files.Wait(kPause);
        o = op();
    }
    return o;
}

// The journal: a first line "undo" (the run is putting files in place: a
// killed run is undone) or "done" (the update stands: only the kept
// originals are left to remove), then one line per change, its kind first:
// "folder\t<folder>\n" for each folder the run makes, shallow ones first,
// then "file\t<kept>\t<target>\n" for each file, kept empty when the target
// was absent (a file removed is kept as a file replaced is). Paths hold
// neither tabs nor line breaks.
constexpr char kUndo[] = "undo";
constexpr char kDoneMark[] = "done";
constexpr char kFileLine[] = "file";
constexpr char kFolderLine[] = "folder";

std::string JournalText(const std::vector<Path>& folders, const std::vector<Change>& changes, const char* state) {
    std::string text = std::string(state) + "\n";
    for (const Path& f : folders) text += std::string(kFolderLine) + "\t" + f + "\n";
    for (const Change& c : changes) text += std::string(kFileLine) + "\t" + c.kept + "\t" + c.target + "\n";
    return text;
}

struct JournalLine {
    Path kept, target;
};

struct Journal {
    bool ours = true;  // every line read as one that we write
    bool done = false;
    std::vector<Path> folders;
    std::vector<JournalLine> lines;
};

Journal ParseJournal(std::string_view text) {
    Journal journal;
    bool first = true;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (first) {
            journal.done = line == kDoneMark;
            if (!journal.done && line != kUndo) journal.ours = false;
            first = false;
            continue;
        }
        size_t tab1 = line.find('\t');
        if (tab1 != std::string_view::npos && line.substr(0, tab1) == kFolderLine) {
            std::string_view folder = line.substr(tab1 + 1);
            if (folder.empty() || folder.find('\t') != std::string_view::npos || folder.back() != '\\' ||
                !journal.lines.empty())
                journal.ours = false;
            else
                journal.folders.push_back(Path(folder));
            continue;
        }
        size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string_view::npos || line.substr(0, tab1) != kFileLine ||
            line.find('\t', tab2 + 1) != std::string_view::npos || tab2 + 1 >= line.size()) {
            journal.ours = false;
            continue;
        }
        journal.lines.push_back({Path(line.substr(tab1 + 1, tab2 - tab1 - 1)), Path(line.substr(tab2 + 1))});
    }
    if (first) journal.ours = false;  // empty
    return journal;
}

bool SameAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// True when path is root followed by a confined, already normal sub-path
// that names something (not root itself).
bool InsideFolder(const Path& path, const Path& root) {
    if (path.size() <= root.size() || !SameAsciiCase(std::string_view(path).substr(0, root.size()), root)) return false;
    Path normal;
    return Confine(std::string_view(path).substr(root.size()), normal) == Escape::kNone &&
           normal == path.substr(root.size());
}

// True when every line of journal is one this run may play back: its target
// inside the install folder (root), its kept name one of ours in the staging
// folder or in one of its sub-folders.
bool JournalIsOurs(const Journal& journal, const Path& root, const Path& staging) {
    if (!journal.ours) return false;
    for (const Path& folder : journal.folders)
        if (!InsideFolder(folder, root) || SameAsciiCase(std::string_view(folder).substr(0, staging.size()), staging))
            return false;
    for (const JournalLine& line : journal.lines) {
        if (!InsideFolder(line.target, root)) return false;
        if (SameAsciiCase(std::string_view(line.target).substr(0, staging.size()), staging)) return false;
        if (line.kept.empty()) continue;
        if (line.kept.size() <= staging.size() ||
            !SameAsciiCase(std::string_view(line.kept).substr(0, staging.size()), staging))
            return false;
        // "<name>" or "<sub-folder>\<name>", both of our forms.
        std::string_view rest = std::string_view(line.kept).substr(staging.size());
        size_t cut = rest.find('\\');
        if (cut != std::string_view::npos && !IsStagingSubFolderName(rest.substr(0, cut))) return false;
        if (!IsRunFileName(cut == std::string_view::npos ? rest : rest.substr(cut + 1))) return false;
    }
    return true;
}

// The heading, the install folder once (every line's file lies in it)
// unless install is empty, a line per failure ("name: reason", or the
// reason alone for a failure of no file).
DisplayText Report(const std::vector<Failure>& failures, const char* heading, bool nothingChanged,
                   const Path& install) {
    DisplayText report;
    report.Utf8(heading);
    if (!install.empty()) report.Utf8("\nインストール先: ").Utf8(install);
    for (const Failure& f : failures) {
        report.Utf8("\n");
        if (!f.name.Empty()) report.Append(f.name).Utf8(": ");
        report.Append(f.reason);
    }
    if (nothingChanged) report.Utf8("\n").Utf8(kNothingChanged);
    return report;
}

// The volume's name as the folder on it spells it, where the folder begins
// with it but for the case of ASCII letters (the files name volumes in upper
// case, to compare them); else as given.
Path VolumeAsSpelt(const Path& volume, const Path& folder) {
    if (folder.size() < volume.size()) return volume;
    for (size_t i = 0; i < volume.size(); ++i) {
        char a = volume[i], b = folder[i];
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
        if (a != b) return volume;
    }
    return folder.substr(0, volume.size());
}

// A volume without the space that the run needs there: the drive and the
// space, not a file.
DisplayText SpaceText(const Outcome& o, const Path& volume, std::uint64_t bytes) {
    if (o.trouble != Trouble::kDiskFull) return ReasonText(o, volume);
    DisplayText t;
    t.Utf8("ドライブ ").Utf8(volume).Utf8(" の空き容量が足りません。このアップデートには、このドライブに ")
        .Utf8(std::to_string(Megabytes(bytes)))
        .Utf8(" MB の空きが必要です。あと ")
        .Utf8(std::to_string(Megabytes(o.shortBy)))
        .Utf8(" MB 以上の空きを作ってから、もう一度「アップデート」を押してください。");
    return t;
}

DisplayText JournalFailureText(const Outcome& o) {
    return DisplayText().Utf8("アップデートの記録を書き込めませんでした: ").Append(ReasonText(o, Path()));
}

class Run {
public:
    Run(const FormFields& fields, UpdateFiles& files, UpdateView& view)
        : fields_(fields), files_(files), view_(view), keepAlive_([this] { view_.HandlePendingMessages(); }) {}

    void Go();
    // Puts back what was changed; false when some file could not be put
    // back (the journal then stays, for the next run).
    bool RollBack(std::vector<Failure>* unrestored);

    // Lets the staging folder go (see UpdateFiles::CloseStaging).
    void Close();

private:
    bool Confined();
    bool Pin();
    bool Recover();
    bool Check();
    bool StageAll();
    bool PutAll();
    // Ends a run that was not done: the staging folder let go, the status
    // line and the buttons, then report in the box.
    void NotDone(const DisplayText& report);
    void Fail(const std::vector<Failure>& failures);
    void FailAndRollBack(std::vector<Failure> failures);

    const FormFields& fields_;
    UpdateFiles& files_;
    UpdateView& view_;
    KeepAlive keepAlive_;

    std::vector<Path> installed_, backup_, fresh_;
    std::vector<Path> removed_;   // the files to remove, confined
    std::vector<Path> folders_;   // folders to make, shallow ones first
    std::vector<Path> made_;      // of those, the ones made so far
    std::vector<Change> removals_;  // the files to remove that are there
    // Adds the folders from root_ down to folder (with its separator) that
    // don't exist to folders_; false when folder exists.
    bool NewFolders(const Path& folder);
    std::vector<Path> freshName_;  // the new file's name, confined, in the program folder
    std::vector<bool> copied_;  // the entry's new file goes in
    std::vector<Change> changes_;
    bool journalWritten_ = false;
    Path root_, staging_;  // the install folder with its separator, the staging folder
    bool opened_ = false;  // OpenStaging was called
};

void Run::Close() {
    if (!opened_) return;
    opened_ = false;
    files_.CloseStaging();
}

void Run::NotDone(const DisplayText& report) {
    // Everything of the run is put away before the player is told, so that
    // what the box says holds while it is open.
    Close();
    view_.SetStatus(DisplayText().Utf8(kNotDone));
    view_.SetRunning(false);
    view_.SetUpdateEnabled(true);
    view_.ReportFailures(report);
}

void Run::Fail(const std::vector<Failure>& failures) { NotDone(Report(failures, kHeading, true, fields_.AppPath)); }

void Run::FailAndRollBack(std::vector<Failure> failures) {
    std::vector<Failure> unrestored;
    if (RollBack(&unrestored)) {
        Fail(failures);
        return;
    }
    DisplayText report = Report(failures, kHeading, false, fields_.AppPath);
    report.Utf8("\n\n").Append(Report(unrestored, "次のファイルを元に戻せませんでした。もう一度「アップデート」を押すと元に戻します。",
                                      false, Path()));
    NotDone(report);
}

bool Run::RollBack(std::vector<Failure>* unrestored) {
    bool all = true;
    if (!changes_.empty()) {
        Path ignored;
        files_.FinishStaging(keepAlive_, ignored);  // no copy is still being written
    }
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) {
        Change& c = *it;
        if (c.touched) {
            Outcome o = Retried(files_, keepAlive_, [&] { return files_.Restore(c.kept, c.target); });
            if (!o.Ok()) {
                all = false;
                if (unrestored) unrestored->push_back(EntryFailure(c.name, ReasonText(o, FolderOf(c.target))));
            }
        }
        if (!c.staged.empty()) Retried(files_, keepAlive_, [&] { return files_.Remove(c.staged); });
    }
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
        Outcome o = Retried(files_, keepAlive_, [&] { return files_.RemoveFolder(*it); });
        if (!o.Ok()) {
            all = false;
            if (unrestored) unrestored->push_back({DisplayText().Utf8(*it), ReasonText(o, *it)});
        }
    }
    if (all) made_.clear();
    if (all && journalWritten_) {
        Retried(files_, keepAlive_, [&] { return files_.RemoveJournal(fields_.AppPath); });
        journalWritten_ = false;
    }
    changes_.clear();
    return all;
}

// Reads every target, backup and new file as Windows will; one that leads
// out of its folder ends the run before anything is asked or changed.
bool Run::Confined() {
    std::vector<Failure> failures;
    for (int i = 0; i < fields_.FileCount; ++i) {
        const Path name = Utf8From932(fields_.FileName[i]);
        const Path path = Utf8From932(fields_.FilePath[i]);
        Path installed, backup, fresh;
        Escape e = Confine(path + name, installed);
        if (e == Escape::kNone) e = Confine(path + "backup." + name, backup);
        if (e != Escape::kNone) {
            failures.push_back(EntryFailure(fields_.FileName[i], EscapeText(e, fields_.AppPath)));
            continue;
        }
        const AnsiString& from = fields_.FileFrom[i];
        e = Confine(from.empty() ? name : Utf8From932(from), fresh);
        if (e != Escape::kNone) {
            failures.push_back(EntryFailure(fields_.FileName[i], EscapeText(e, files_.ProgramFolder())));
            continue;
        }
        installed_[i] = root_ + installed;
        backup_[i] = root_ + backup;
        freshName_[i] = fresh;
    }
    for (int k = 0; k < fields_.DeleteCount; ++k) {
        Path removed;
        Escape e = Confine(Utf8From932(fields_.DeletePath[k]) + Utf8From932(fields_.DeleteName[k]), removed);
        if (e != Escape::kNone) {
            failures.push_back(EntryFailure(fields_.DeleteName[k], EscapeText(e, fields_.AppPath)));
            continue;
        }
        removed_[k] = root_ + removed;
    }
    if (failures.empty()) return true;
    Fail(failures);
    return false;
}

// Opens the staging folder and pins it, the install folder and every target
// folder. A missing install folder is left to the check to report.
bool Run::Pin() {
    if (!files_.FolderExists(fields_.AppPath)) return true;
    opened_ = true;
    Outcome o = files_.OpenStaging(fields_.AppPath);
    if (!o.Ok()) {
        DisplayText reason = o.trouble == Trouble::kLink ? EscapeText(Escape::kLink, fields_.AppPath)
                                                          : ReasonText(o, root_);
        Fail({{DisplayText().Utf8(staging_), reason}});
        return false;
    }
    std::vector<Failure> failures;
    std::set<Path> folders;
    // Each folder once; a refusal names the first entry that needs it.
    auto pin = [&](const Path& folder, const AnsiString& name) {
        if (!folders.insert(folder).second) return;
        Outcome r = files_.PinFolder(fields_.AppPath, folder);
        if (r.Ok()) return;
        failures.push_back(EntryFailure(
            name, r.trouble == Trouble::kLink ? EscapeText(Escape::kLink, fields_.AppPath) : ReasonText(r, folder)));
    };
    for (int i = 0; i < fields_.FileCount; ++i)
        for (const Path* p : {&installed_[i], &backup_[i]}) pin(FolderOf(*p), fields_.FileName[i]);
    for (int k = 0; k < fields_.DeleteCount; ++k) pin(FolderOf(removed_[k]), fields_.DeleteName[k]);
    if (failures.empty()) return true;
    Fail(failures);
    return false;
}

// Plays back the journal of a killed run, where it is provably ours, and
// removes leftovers.
bool Run::Recover() {
    if (!opened_) return true;  // no install folder: the check says so
    std::string text;
    if (files_.ReadJournal(fields_.AppPath, text)) {
        Journal journal = ParseJournal(text);
        if (!JournalIsOurs(journal, root_, staging_)) {
            // Not played back: it names what we would never write.
            view_.ReportFailures(DisplayText()
                                     .Utf8("作業用のフォルダー（")
                                     .Utf8(staging_)
                                     .Utf8("）に、このツールが書いたものとは確かめられない記録がありました。"
                                           "その記録は使わずに削除しました。ファイルは何も変更していません。"
                                           "「OK」を押すと、このままアップデートを続けます。"));
            journal.lines.clear();
            journal.done = true;
        }
        std::vector<Failure> unrestored;
        for (const JournalLine& line : journal.lines) {
            if (journal.done) {
                if (!line.kept.empty())
                    Retried(files_, keepAlive_, [&] { return files_.RemoveKept(line.kept, keepAlive_); });
                continue;
            }
            Outcome o = Retried(files_, keepAlive_, [&] { return files_.Restore(line.kept, line.target); });
            if (!o.Ok()) {
                Path folder = FolderOf(line.target);
                unrestored.push_back({DisplayText().Utf8(line.target.substr(folder.size())), ReasonText(o, folder)});
            }
        }
        if (!journal.done) {
            for (auto it = journal.folders.rbegin(); it != journal.folders.rend(); ++it) {
                Outcome o = Retried(files_, keepAlive_, [&] { return files_.RemoveFolder(*it); });
                if (!o.Ok()) unrestored.push_back({DisplayText().Utf8(*it), ReasonText(o, *it)});
            }
        }
        if (!unrestored.empty()) {
            NotDone(Report(unrestored, "前回のアップデートが途中で止まり、次のファイルを元に戻せませんでした。", false,
                           fields_.AppPath));
            return false;
        }
        Retried(files_, keepAlive_, [&] { return files_.RemoveJournal(fields_.AppPath); });
    }
    // The staging folder, the install folder and every target folder, all
    // pinned.
    files_.RemoveLeftovers(staging_);
    std::set<Path> folders{root_};
    files_.RemoveLeftovers(root_);
    for (int i = 0; i < fields_.FileCount; ++i) {
        for (const Path* p : {&installed_[i], &backup_[i]}) {
            Path folder = FolderOf(*p);
            if (folders.insert(folder).second) files_.RemoveLeftovers(folder);
        }
    }
    return true;
}

bool Run::Check() {
    if (!files_.FolderExists(fields_.AppPath)) {
        NotDone(DisplayText()
                    .Utf8("ゲームのインストール先のフォルダーが見つかりません。\n")
                    .Utf8(fields_.AppPath)
                    .Utf8("\nゲームがインストールされているか、ドライブがつながっているかを確かめてから、"
                          "もう一度「アップデート」を押してください。")
                    .Utf8("\n")
                    .Utf8(kNothingChanged));
        return false;
    }
    std::vector<Failure> failures;
    // Bytes that the run writes on each volume, and the first entry there.
    struct Need {
        Path folder;
        AnsiString name;
        std::uint64_t bytes = 0;
    };
    std::map<Path, Need> needs;
    auto need = [&](const Path& folder, const AnsiString& name, std::uint64_t bytes) {
        Need& n = needs[files_.VolumeOf(folder)];
        if (n.folder.empty()) n = {folder, name, 0};
        n.bytes += bytes;
    };
    for (int i = 0; i < fields_.FileCount; ++i) {
        const AnsiString& name = fields_.FileName[i];
        keepAlive_();
        // A missing new file is passed over; an entry already up to date is
        // left alone (asking again and backing up would put the updated
        // file in place of the original's backup).
        if (!files_.FileExists(fresh_[i])) continue;
        bool present = files_.FileExists(installed_[i]);
        if (present && files_.SameContent(fresh_[i], installed_[i], keepAlive_)) continue;
        copied_[i] = true;
        Outcome o = files_.CheckSource(fresh_[i]);
        // The folders of a target that may get new ones and lacks them are
        // made before anything is replaced: nothing is there to check yet.
        if (o.Ok() && fields_.FileNewFolder[i] && NewFolders(FolderOf(installed_[i]))) {
            need(root_, name, files_.SizeOf(fresh_[i]));
            continue;
        }
        if (o.Ok()) o = files_.CheckTarget(installed_[i]);
        if (!o.Ok()) {
            failures.push_back(EntryFailure(name, ReasonText(o, FolderOf(installed_[i]))));
            continue;
        }
        need(FolderOf(installed_[i]), name, files_.SizeOf(fresh_[i]));
        if (fields_.FileBackup[i] && present) need(FolderOf(backup_[i]), name, files_.SizeOf(installed_[i]));
        if (present) {
            Path copies = files_.KeptCopyFolder(installed_[i]);
            if (!copies.empty()) need(copies, name, files_.SizeOf(installed_[i]));
        }
    }
    // A file to remove is checked as a file to replace; one already gone is
    // no error.
    for (int k = 0; k < fields_.DeleteCount; ++k) {
        keepAlive_();
        if (!files_.FileExists(removed_[k])) continue;
        Outcome o = files_.CheckTarget(removed_[k]);
        if (!o.Ok()) {
            failures.push_back(EntryFailure(fields_.DeleteName[k], ReasonText(o, FolderOf(removed_[k]))));
            continue;
        }
        Change c;
        c.name = fields_.DeleteName[k];
        c.target = removed_[k];
        c.remove = true;
        c.existed = true;
        removals_.push_back(std::move(c));
        Path copies = files_.KeptCopyFolder(removed_[k]);
        if (!copies.empty()) need(copies, fields_.DeleteName[k], files_.SizeOf(removed_[k]));
    }
    if (failures.empty()) {
        for (const auto& [volume, n] : needs) {
            Outcome o = files_.CheckSpace(n.folder, n.bytes);
            if (!o.Ok()) failures.push_back({DisplayText(), SpaceText(o, VolumeAsSpelt(volume, n.folder), n.bytes)});
        }
    }
    if (failures.empty()) return true;
    Fail(failures);
    return false;
}

bool Run::NewFolders(const Path& folder) {
    if (files_.FolderExists(folder)) return false;
    std::vector<Path> missing;
    for (Path f = folder; f.size() > root_.size() && !files_.FolderExists(f); f = FolderOf(f.substr(0, f.size() - 1)))
        missing.push_back(f);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (std::find(folders_.begin(), folders_.end(), *it) == folders_.end()) folders_.push_back(*it);
    return true;
}

bool Run::StageAll() {
    for (int i = 0; i < fields_.FileCount; ++i) {
        const AnsiString& name = fields_.FileName[i];
        view_.SetStatus(Format("%sをアップデート中", name));
        keepAlive_();
        if (!copied_[i] && files_.FileExists(fresh_[i])) {  // up to date
            view_.SetProgress(i + 1);
            continue;
        }
        if (fields_.FileBackup[i] && view_.AskBackup(Question(name)) == kAnswerYes &&
            files_.FileExists(installed_[i])) {
            Change c;
            c.name = name;
            c.source = installed_[i];
            c.target = backup_[i];
            c.backup = true;
            c.existed = files_.FileExists(c.target);
            Outcome o = files_.CheckTarget(c.target);
            if (o.Ok()) o = files_.Stage(c.source, c.target, keepAlive_, c.staged);
            if (!o.Ok()) {
                FailAndRollBack({EntryFailure(name, DisplayText().Utf8("バックアップを作成できませんでした: ")
                                                        .Append(ReasonText(o, FolderOf(c.target))))});
                return false;
            }
            changes_.push_back(std::move(c));
        }
        if (copied_[i]) {
            Change c;
            c.name = name;
            c.source = fresh_[i];
            c.target = installed_[i];
            c.existed = files_.FileExists(c.target);
            Outcome o = files_.Stage(c.source, c.target, keepAlive_, c.staged);
            if (!o.Ok()) {
                FailAndRollBack({EntryFailure(name, ReasonText(o, FolderOf(c.target)))});
                return false;
            }
            changes_.push_back(std::move(c));
        }
        view_.SetProgress(i + 1);
    }
    return true;
}

bool Run::PutAll() {
    if (changes_.empty() && removals_.empty() && folders_.empty()) return true;
    if (!changes_.empty()) {
        // Every new file on the disk before any original is replaced.
        Path failed;
        Outcome done = files_.FinishStaging(keepAlive_, failed);
        if (!done.Ok()) {
            const Change* c = &changes_.front();
            for (const Change& each : changes_)
                if (each.target == failed) c = &each;
            DisplayText reason = ReasonText(done, FolderOf(c->target));
            if (c->backup) reason = DisplayText().Utf8("バックアップを作成できませんでした: ").Append(reason);
            FailAndRollBack({EntryFailure(c->name, reason)});
            return false;
        }
    }
    for (Change& c : removals_) changes_.push_back(std::move(c));
    removals_.clear();
    for (Change& c : changes_)
        if (c.existed) c.kept = files_.KeptName(c.target);
    Outcome o = files_.WriteJournal(fields_.AppPath, JournalText(folders_, changes_, kUndo));
    if (!o.Ok()) {
        FailAndRollBack({{DisplayText(), JournalFailureText(o)}});
        return false;
    }
    journalWritten_ = true;
    for (const Path& folder : folders_) {
        o = Retried(files_, keepAlive_, [&] { return files_.MakeFolder(fields_.AppPath, folder); });
        if (!o.Ok()) {
            FailAndRollBack({{DisplayText().Utf8(folder), ReasonText(o, FolderOf(folder.substr(0, folder.size() - 1)))}});
            return false;
        }
        made_.push_back(folder);
    }
    int removed = 0;
    for (Change& c : changes_) {
        c.touched = true;
        o = Outcome{};
        if (c.existed) o = Retried(files_, keepAlive_, [&] { return files_.MoveAside(c.target, c.kept); });
        if (o.Ok() && c.remove) {
            o = Retried(files_, keepAlive_, [&] { return files_.Remove(c.target); });
            if (o.Ok()) view_.SetProgress(fields_.FileCount + ++removed);
        } else if (o.Ok()) {
            o = Retried(files_, keepAlive_, [&] { return files_.PutInPlace(c.source, c.staged, c.target, keepAlive_); });
        }
        if (!o.Ok()) {
            DisplayText reason = ReasonText(o, FolderOf(c.target));
            if (c.backup) reason = DisplayText().Utf8("バックアップを作成できませんでした: ").Append(reason);
            FailAndRollBack({EntryFailure(c.name, reason)});
            return false;
        }
        c.staged.clear();  // it is the target now
    }
    if (fields_.DeleteCount > 0) view_.SetProgress(fields_.FileCount + fields_.DeleteCount);  // those gone already too
    // The moment the update stands.
    o = files_.WriteJournal(fields_.AppPath, JournalText(folders_, changes_, kDoneMark));
    if (!o.Ok()) {
        FailAndRollBack({{DisplayText(), JournalFailureText(o)}});
        return false;
    }
    made_.clear();
    for (const Change& c : changes_)
        if (!c.kept.empty()) Retried(files_, keepAlive_, [&] { return files_.RemoveKept(c.kept, keepAlive_); });
    // A journal that stays says "done": the next run removes it.
    Retried(files_, keepAlive_, [&] { return files_.RemoveJournal(fields_.AppPath); });
    journalWritten_ = false;
    changes_.clear();
    return true;
}

void Run::Go() {
    const int n = fields_.FileCount;
    installed_.resize(n);
    backup_.resize(n);
    fresh_.resize(n);
    freshName_.resize(n);
    removed_.resize(fields_.DeleteCount);
    copied_.assign(n, false);
    root_ = TargetPrefix(fields_.AppPath, Path());
    staging_ = StagingFolderOf(fields_.AppPath);
    view_.SetRunning(true);
    view_.SetProgressRange(0, n + fields_.DeleteCount);
    if (!Confined()) return;
    for (int i = 0; i < n; ++i) fresh_[i] = files_.ProgramFolder() + "\\" + freshName_[i];
    bool done = Pin() && Recover() && Check() && StageAll() && PutAll();
    Close();
    if (!done) return;
    view_.SetStatus(DisplayText().Utf8("完了しました。"));
    view_.SetRunning(false);
    view_.SetUpdateEnabled(false);
}

}  // namespace

DisplayText ReasonText(const Outcome& o, const Path& folder) {
    DisplayText t;
    switch (o.trouble) {
    case Trouble::kNone:
        break;
    case Trouble::kInUse:
        t.Utf8("ほかのプログラムが使用中です。");
        if (!o.program.empty()) t.Utf8("（").Utf8(o.program).Utf8("）");
        t.Utf8("ゲームを終了してから、もう一度「アップデート」を押してください。");
        break;
    case Trouble::kReadOnly:
        t.Utf8("読み取り専用のファイルです。ファイルのプロパティで「読み取り専用」を外してから、もう一度「アップデート」を押してください。");
        break;
    case Trouble::kNoRight:
        t.Utf8("このフォルダーに書き込む権限がありません。tamsork.exe を右クリックし、「管理者として実行」で起動してください。");
        break;
    case Trouble::kNoFolder:
        t.Utf8("フォルダーが見つかりません");
        if (!folder.empty()) t.Utf8("（").Utf8(folder).Utf8("）");
        t.Utf8("。ゲームのインストール先を確かめてください。");
        break;
    case Trouble::kDiskFull:
        // shortBy 0: the disk filled up while the run wrote, by how much
        // can't be known.
        if (o.shortBy == 0) {
            t.Utf8("アップデートの途中でディスクの空き容量がなくなりました。空きを作ってから、もう一度「アップデート」を押してください。");
        } else {
            t.Utf8("ディスクの空き容量が足りません。あと ").Utf8(std::to_string(Megabytes(o.shortBy)))
                .Utf8(" MB 以上の空きを作ってから、もう一度「アップデート」を押してください。");
        }
        break;
    case Trouble::kTooLong:
        t.Utf8("パスが長すぎます。ゲームをもっと短い名前のフォルダーにインストールしてください。");
        break;
    case Trouble::kIsFolder:
        t.Utf8("同じ名前のフォルダーがあります。そのフォルダーを移動してから、もう一度「アップデート」を押してください。");
        break;
    case Trouble::kUnreadable:
        t.Utf8("新しいファイルを読み込めません。アップデートのファイルを展開し直してください。");
        break;
    case Trouble::kLink:
        t.Utf8("フォルダーの代わりにリンク（ジャンクション、シンボリックリンク、マウントポイント）があります。安全のため、リンクの先には書き込みません。");
        break;
    case Trouble::kOther:
        break;
    }
    if (!o.system.empty()) {
        if (t.Empty()) t.Utf8(o.system);
        else t.Utf8("（").Utf8(o.system).Utf8("）");
    } else if (t.Empty()) {
        t.Utf8("不明なエラーです。");
    }
    return t;
}

void RunUpdate(const FormFields& fields, UpdateFiles& files, UpdateView& view, const CodePage&) {
    if (fields.AppPath.empty()) return;
    Run run(fields, files, view);
    try {
        run.Go();
    } catch (...) {
        try {
            run.RollBack(nullptr);
        } catch (...) {
            // The journal stays: the next run puts back what is left.
        }
        try {
            run.Close();
        } catch (...) {
        }
        view.SetRunning(false);
        throw;
    }
}

}  // namespace tamsork
