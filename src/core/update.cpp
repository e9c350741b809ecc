#include "core/update.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "core/confine.h"
#include "core/delta_text.h"
#include "core/journal.h"
#include "core/manifest_check.h"
#include "core/name_case.h"
#include "core/path.h"
#include "core/staging.h"
#include "core/update_plan.h"
#include "core/update_recovery.h"
#include "core/update_runner.h"
#include "core/update_steps.h"
#include "core/update_text.h"

namespace tamsork {
namespace {

// The paths of one entry of [FILES], confined.
struct Entry {
    Path installed;  // its target
    Path backup;     // the target's backup beside it
    Path freshName;  // the new file's name below the program folder
    Path fresh;      // the new file
    bool copied = false;  // the new file goes in
    // Present, of the new file's size and spelt as listed: compared with it
    // on a writer before its copy is written (StageUnlessSame).
    bool compareLater = false;
    UpdateFiles::TargetPlan plan;  // how its target is replaced (the check's)
    // With a manifest: the deltas the update ships for it whose files are
    // there, and whether its whole new file is there too.
    std::vector<const ManifestDelta*> deltas;
    std::vector<Path> deltaFiles;  // each one's file in the update folder
    std::vector<Path> deltaNames;  // the same below it (DeltaFilePath)
    bool whole = true;
    // The deltas staged onto the installed file: those of the old builds
    // whose file has its size (the check's); none where it is copied whole.
    std::vector<UpdateFiles::DeltaSource> tried;
    std::vector<Path> triedNames;  // their names in the update folder, as DeltaFilePath gives them
    // The bytes the run writes for it (the check's): its new file, and its
    // backup where one may be asked for.
    std::uint64_t newBytes = 0, backupBytes = 0;
};

// The progress bar's range: the bytes written, scaled (a bar's range is an
// int, a run's bytes may be far more).
constexpr int kBarEnd = 10000;

class Run {
public:
    Run(const FormFields& fields, UpdateFiles& files, UpdateView& view)
        : fields_(fields), files_(files), view_(view), keepAlive_([this] {
              ShowProgress();
              view_.HandlePendingMessages();
          }),
          context_{files, keepAlive_, nullptr, Path()} {}

    void Go();
    // Puts back what was changed; false when some file could not be put
    // back (the journal then stays, for the next run).
    bool RollBack(std::vector<Failure>* unrestored);

    // Lets the staging folder go (see UpdateFiles::CloseStaging).
    void Close();
    // After the player was told the update is done: the kept originals
    // removed, the journal and the staging folder let go, in the background
    // where the update stood, else the staging folder closed.
    void Finish();

private:
    bool Confined();
    bool ReadManifest();
    // The entries as a whole: no target both written and removed, no new
    // file missing from an incomplete update folder (where no manifest is
    // there to tell).
    bool Consistent();
    bool Pin();
    bool Recover();
    // Checks every entry and builds the steps of the files to remove and
    // the folders to remove and make.
    bool Check();
    // With a manifest: the install is one the update accepts; what is
    // already new is left alone.
    bool CheckManifest();
    bool UpToDate(const Path& target) const;
    // True where the file at target is spelt as target is (a name that
    // differs in case only is renamed by putting the new file in place).
    bool SpeltAsListed(const Path& target);
    // The size of the old file a delta applies to (its "old" line's).
    std::uint64_t OldSize(const ManifestDelta& delta) const;
    // The builds of the deltas of e.
    std::vector<std::string> DeltaVersions(const Entry& e) const;
    // The bytes of e's new file: its "file" line's where it is made from a
    // delta, else the file's in the update folder.
    std::uint64_t NewSize(const Entry& e);
    // True where the bytes last written for target are those of its "file"
    // line (a run with a manifest only).
    bool WrittenAsListed(const Path& target);
    // Asks the backup questions and adds a put of every backup and new file,
    // its copy staged.
    bool StageAll();
    // Finds, with the manifest, the deltas of each entry.
    void FindDeltas();
    // Waits for every staged copy (FinishStaging); false, rolled back,
    // where one failed.
    bool Staged();
    // Judges what each delta made, once staged: a target already new loses
    // its put; a delta applied onto a known old file must have made the new
    // one; otherwise the whole new file is staged where the update ships
    // it (restaged), and the run is refused where not. False, rolled back,
    // then.
    bool SettleDeltas(bool& restaged);
    // Every target is already as the new build has it, and no folder is to
    // be made.
    bool AllNew() const;
    bool PutAll();
    // The path of an entry below the install folder (folder\name), as the
    // status and the report name it; the confined one where it is known.
    DisplayText Listed(int i) const;
    DisplayText Removed(int k) const;
    DisplayText Below(const Path& confined, const AnsiString& name, const AnsiString& path) const;
    // The bar by the bytes written so far (the writers' count and passed_),
    // and the status naming the file being written.
    void ShowProgress();
    void ShowFile(int entry);
    void MoveBar(std::uint64_t bytes);
    void FillBar();
    // Ends a run that was not done: the staging folder let go, the status
    // line and the buttons, then report in the box.
    void NotDone(const DisplayText& report);
    void Fail(const std::vector<Failure>& failures);
    void FailAndRollBack(std::vector<Failure> failures);
    // folder, cut before the first of its parts that is a file (one that
    // becomes a folder, or a folder of the old build that became one): what
    // can be pinned now.
    Path Pinnable(const Path& folder);
    // Adds the folders from root_ down to folder (with its separator) that
    // don't exist to folders_; false when folder exists. blocked: a missing
    // folder whose name a file holds that stays (nothing is added then).
    bool NewFolders(const Path& folder, Path& blocked);
    // Fills goneFolders_: the folders of [DELETE] that are there and will be
    // empty once the files of [DELETE] are gone, none that a new file goes
    // into; deepest first.
    void FindGoneFolders();
    // Fills going_ from the files of [DELETE] that are there now.
    void FindGoing();

    const FormFields& fields_;
    UpdateFiles& files_;
    UpdateView& view_;
    KeepAlive keepAlive_;
    StepContext context_;

    std::vector<Entry> entries_;   // one per entry of [FILES]
    std::vector<Path> removed_;    // one per entry of [DELETE], confined; a folder ends with its separator
    std::set<std::string> going_;  // NameKey of every file of [DELETE] that is there
    std::vector<Path> goneFolders_;  // the folders of [DELETE] that will be empty, deepest first
    std::vector<Path> folders_;      // folders to make, shallow ones first
    // The folders SpeltAsListed listed: what they hold, as it is spelt and
    // upper-cased.
    struct Listing {
        std::set<Path> spelt;
        std::set<std::string> upper;
    };
    std::map<Path, Listing> listed_;
    // What changes the install, in the order it is done: the files of
    // [DELETE], its folders, the new folders, then the backups and new files.
    StepList steps_;
    std::vector<PutFile*> puts_;  // the puts of steps_
    std::vector<std::pair<PutFile*, int>> compared_;  // the puts staged by StageUnlessSame, and their entries
    std::vector<std::pair<PutFile*, int>> deltaPuts_;  // the puts staged from a delta, and their entries
    bool stood_ = false;      // the journal says done
    std::vector<Path> kept_;  // the kept originals to remove once it does
    Path root_, staging_;  // the install folder with its separator, the staging folder
    bool opened_ = false;  // OpenStaging was called
    DisplayText recovered_;  // what the recovery of a killed run changed, for the box
    // The manifest of the update, where init.ini names one.
    bool hasManifest_ = false;
    Manifest manifest_;
    NewFiles newFiles_;  // its "file" lines by path
    Path manifestName_;
    ManifestCheck verdict_;
    bool allNew_ = false;  // every target is already as the new build has it
    // The progress: the bytes of every new file and backup to write; those
    // counted done without the writers (backups not made, copies written
    // in place once put); the bar's position and the file the status names.
    std::uint64_t total_ = 0, passed_ = 0;
    int bar_ = 0;
    int shownFile_ = -1;          // the entry the status names
    std::map<Path, int> shownAs_;  // each staged copy's target: its entry
    std::map<const Step*, std::uint64_t> writtenAtPut_;  // the puts that write their copy in place, and its bytes
    std::set<std::string> hashLater_;  // UpperName of verdict_.hashLater's paths
};

DisplayText Run::Below(const Path& confined, const AnsiString& name, const AnsiString& path) const {
    // Not confined (it leads out): the path and name as written.
    if (confined.empty()) return DisplayText().Ansi(path + name);
    Path below = confined.substr(root_.size());
    const bool folder = !below.empty() && below.back() == '\\';
    if (folder) below.pop_back();
    // The name as init.ini writes it where it is the path's last part, the
    // folder as the path it is.
    const Path decoded = Utf8From932(name);
    DisplayText shown;
    if (below.size() >= decoded.size() && below.compare(below.size() - decoded.size(), decoded.size(), decoded) == 0)
        shown.Utf8(below.substr(0, below.size() - decoded.size())).Ansi(name);
    else
        shown.Utf8(below);
    return folder ? shown.Utf8("\\") : shown;
}

DisplayText Run::Listed(int i) const { return Below(entries_[i].installed, fields_.FileName[i], fields_.FilePath[i]); }

DisplayText Run::Removed(int k) const { return Below(removed_[k], fields_.DeleteName[k], fields_.DeletePath[k]); }

void Run::ShowProgress() {
    if (total_ == 0) return;
    Path writing;
    const std::uint64_t written = files_.BytesWritten(writing);
    auto shown = shownAs_.find(writing);
    if (shown != shownAs_.end()) ShowFile(shown->second);
    MoveBar(written + passed_);
}

void Run::ShowFile(int entry) {
    if (entry == shownFile_) return;
    shownFile_ = entry;
    view_.SetStatus(UpdatingText(Listed(entry)));
}

void Run::MoveBar(std::uint64_t bytes) {
    if (total_ == 0) return;
    const int at = bytes >= total_ ? kBarEnd
                                   : static_cast<int>(static_cast<double>(bytes) / static_cast<double>(total_) * kBarEnd);
    if (at <= bar_) return;
    bar_ = at;
    view_.SetProgress(at);
}

void Run::FillBar() {
    if (bar_ == kBarEnd) return;
    bar_ = kBarEnd;
    view_.SetProgress(kBarEnd);
}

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
    // What the recovery before the run changed is said instead of "nothing".
    view_.ReportFailures(recovered_.Empty() ? report : ChangedInstead(report, recovered_));
}

void Run::Fail(const std::vector<Failure>& failures) { NotDone(Report(failures, kHeading, true, fields_.AppPath)); }

void Run::FailAndRollBack(std::vector<Failure> failures) {
    const bool changed = steps_.Changed();
    std::vector<Failure> unrestored;
    if (RollBack(&unrestored)) {
        DisplayText report = Report(failures, kHeading, !changed, fields_.AppPath);
        NotDone(changed ? report.Utf8("\n").Utf8(kAllRestored) : report);
        return;
    }
    DisplayText report = Report(failures, kHeading, false, fields_.AppPath);
    report.Utf8("\n\n").Append(Report(unrestored, kNotRestoredHeading, false, Path()));
    NotDone(report);
}

bool Run::RollBack(std::vector<Failure>* unrestored) {
    if (!puts_.empty()) {
        Path ignored;
        files_.FinishStaging(keepAlive_, ignored);  // no copy is still being written
    }
    puts_.clear();
    return steps_.Undo(context_, unrestored);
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
            failures.push_back(EntryFailure(Listed(i), EscapeText(e, fields_.AppPath)));
            continue;
        }
        const AnsiString& from = fields_.FileFrom[i];
        e = Confine(from.empty() ? name : Utf8From932(from), fresh);
        if (e != Escape::kNone) {
            failures.push_back(EntryFailure(Listed(i), EscapeText(e, files_.ProgramFolder())));
            continue;
        }
        entries_[i].installed = root_ + installed;
        entries_[i].backup = root_ + backup;
        entries_[i].freshName = fresh;
    }
    for (int k = 0; k < fields_.DeleteCount; ++k) {
        Path removed;
        Escape e = Confine(Utf8From932(fields_.DeletePath[k]) + Utf8From932(fields_.DeleteName[k]), removed);
        if (e != Escape::kNone) {
            failures.push_back(EntryFailure(Removed(k), EscapeText(e, fields_.AppPath)));
            continue;
        }
        removed_[k] = root_ + removed;
        if (fields_.DeleteFolder[k]) removed_[k] += "\\";
    }
    if (failures.empty()) return true;
    Fail(failures);
    return false;
}

bool Run::Consistent() {
    std::vector<Path> installed;
    for (const Entry& e : entries_) installed.push_back(e.installed);
    std::vector<Failure> clashes = Clashes(fields_, installed, removed_);
    if (!clashes.empty()) {
        Fail(clashes);
        return false;
    }
    // A manifest that is there names the missing files in its own check.
    if (!fields_.Manifest.empty() && files_.FileExists(files_.ProgramFolder() + "\\" + Utf8From932(fields_.Manifest)))
        return true;
    std::vector<bool> exists(fields_.FileCount);
    for (int i = 0; i < fields_.FileCount; ++i) exists[i] = files_.FileExists(entries_[i].fresh);
    std::vector<AnsiString> missing = MissingSources(fields_, exists);
    if (missing.empty()) return true;
    NotDone(MissingSourcesText(missing, files_.ProgramFolder()));
    return false;
}

Path Run::Pinnable(const Path& folder) {
    for (size_t at = folder.find('\\', root_.size()); at != Path::npos; at = folder.find('\\', at + 1))
        if (files_.FileExists(folder.substr(0, at))) return folder.substr(0, folder.rfind('\\', at - 1) + 1);
    return folder;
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
    auto pin = [&](const Path& wanted, const DisplayText& name) {
        const Path folder = Pinnable(wanted);
        if (!folders.insert(folder).second) return;
        Outcome r = files_.PinFolder(folder);
        if (r.Ok()) return;
        failures.push_back(EntryFailure(
            name, r.trouble == Trouble::kLink ? EscapeText(Escape::kLink, fields_.AppPath) : ReasonText(r, folder)));
    };
    for (int i = 0; i < fields_.FileCount; ++i)
        for (const Path* p : {&entries_[i].installed, &entries_[i].backup}) pin(FolderOf(*p), Listed(i));
    for (int k = 0; k < fields_.DeleteCount; ++k)
        pin(fields_.DeleteFolder[k] ? removed_[k] : FolderOf(removed_[k]), Removed(k));
    if (failures.empty()) return true;
    Fail(failures);
    return false;
}

// Plays back the journal of a killed run, where it is provably ours, and
// removes leftovers.
bool Run::Recover() {
    if (!opened_) return true;  // no install folder: the check says so
    Recovered r = PlayBackJournal(context_, root_, staging_, [&] { view_.ReportFailures(UnprovenJournalText(staging_)); });
    if (r.what == Recovered::kStuck || r.what == Recovered::kRefused) {
        const bool refused = r.what == Recovered::kRefused;
        NotDone(Report(r.unrestored, refused ? kJournalRefusedHeading : kNotRecoveredHeading, refused,
                       fields_.AppPath));
        return false;
    }
    if (r.changed) recovered_.Utf8(r.what == Recovered::kFinished ? kRecoveredFinished : kRecoveredPutBack);
    // The staging folder, the install folder and every target folder, all
    // pinned.
    files_.RemoveLeftovers(staging_);
    std::set<Path> folders{root_};
    files_.RemoveLeftovers(root_);
    for (int i = 0; i < fields_.FileCount; ++i) {
        for (const Path* p : {&entries_[i].installed, &entries_[i].backup}) {
            Path folder = FolderOf(*p);
            if (folders.insert(folder).second) files_.RemoveLeftovers(folder);
        }
    }
    return true;
}

bool Run::Check() {
    if (!files_.FolderExists(fields_.AppPath)) {
        NotDone(NoInstallFolderText(fields_.AppPath));
        return false;
    }
    if (hasManifest_ && !CheckManifest()) return false;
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
    FindGoing();  // after the recovery, which may have put some back
    FindGoneFolders();
    std::set<std::string> gone;
    for (const Path& f : goneFolders_) gone.insert(NameKey(f));
    for (int i = 0; i < fields_.FileCount; ++i) {
        const AnsiString& name = fields_.FileName[i];
        const DisplayText listed = Listed(i);
        Entry& e = entries_[i];
        keepAlive_();
        // A missing new file is passed over; an entry already up to date is
        // left alone (asking again and backing up would put the updated
        // file in place of the original's backup).
        if (!files_.FileExists(e.fresh) && e.deltas.empty()) continue;
        // A folder in place of the file: one of the old build that the
        // update removes first is no folder by then; any other stays, and
        // the player is told what to do with it.
        if (files_.FolderExists(e.installed)) {
            const bool removed = std::any_of(removed_.begin(), removed_.end(), [&](const Path& r) {
                return !r.empty() && r.back() == '\\' && NameKey(r) == NameKey(e.installed);
            });
            if (!gone.count(NameKey(e.installed))) {
                failures.push_back(EntryFailure(listed, FolderInTheWayText(e.installed, removed)));
                continue;
            }
            e.copied = true;
            Outcome o = files_.CheckSource(e.fresh);
            if (!e.whole) failures.push_back(EntryFailure(listed, DeltaNoMatchText(DeltaVersions(e))));
            else if (!o.Ok()) failures.push_back(EntryFailure(listed, ReasonText(o, FolderOf(e.installed))));
            else need(root_, name, e.newBytes = files_.SizeOf(e.fresh));
            continue;
        }
        bool present = files_.FileExists(e.installed);
        bool opened = false;  // the new file was opened for reading just now
        if (present && !hasManifest_ && !fields_.FileBackup[i]) {
            // No question hangs on it: the bytes are compared on a writer,
            // before the copy is written, where the sizes and the spelling
            // say they may be equal.
            e.compareLater = files_.SizeOf(e.fresh) == files_.SizeOf(e.installed) && SpeltAsListed(e.installed);
        } else if (present && (hasManifest_ ? UpToDate(e.installed)
                                            : files_.SameContent(e.fresh, e.installed, keepAlive_, opened) &&
                                                  SpeltAsListed(e.installed))) {
            continue;
        }
        e.copied = true;
        // Shipped as deltas: those of the builds whose file has its size
        // are tried; none, and no whole file, refuses it.
        if (!e.deltas.empty()) {
            const std::uint64_t size = present ? files_.SizeOf(e.installed) : 0;
            for (std::size_t k = 0; k < e.deltas.size(); ++k)
                if (present && OldSize(*e.deltas[k]) == size) {
                    e.tried.push_back({e.deltaFiles[k], e.deltas[k]->oldSha256});
                    e.triedNames.push_back(e.deltaNames[k]);
                }
            if (e.tried.empty() && !e.whole) {
                failures.push_back(EntryFailure(listed, DeltaNoMatchText(DeltaVersions(e))));
                continue;
            }
        }
        Outcome o = opened || !e.whole ? Outcome() : files_.CheckSource(e.fresh);
        // The folders of a target that may get new ones and lacks them are
        // made before anything is replaced: nothing is there to check yet,
        // but the name of each must be free by then.
        Path blocked;
        if (o.Ok() && fields_.FileNewFolder[i] && NewFolders(FolderOf(e.installed), blocked)) {
            if (!blocked.empty()) failures.push_back(EntryFailure(listed, FileInTheWayText(blocked)));
            else need(root_, name, e.newBytes = NewSize(e));
            continue;
        }
        if (o.Ok()) o = files_.CheckTarget(e.installed, e.plan);
        // One that can't be replaced now, or is written over in place, is
        // compared here: left alone where it is new already.
        if (e.compareLater && (!o.Ok() || e.plan.inPlace)) {
            e.compareLater = false;
            if (files_.SameContent(e.fresh, e.installed, keepAlive_, opened)) {
                e.copied = false;
                continue;
            }
        }
        if (!o.Ok()) {
            failures.push_back(EntryFailure(listed, ReasonText(o, FolderOf(e.installed))));
            continue;
        }
        // A delta is applied into a staged copy: none where the file is
        // written over in place.
        if (e.plan.inPlace && !e.tried.empty()) {
            if (!e.whole) {
                failures.push_back(EntryFailure(listed, DisplayText().Utf8(kDeltaNeedsRoom)));
                continue;
            }
            e.tried.clear();
            e.triedNames.clear();
        }
        need(FolderOf(e.installed), name, e.newBytes = NewSize(e));
        if (fields_.FileBackup[i] && present) need(FolderOf(e.backup), name, e.backupBytes = files_.SizeOf(e.installed));
        if (present && !e.plan.keptCopyFolder.empty()) need(e.plan.keptCopyFolder, name, files_.SizeOf(e.installed));
    }
    // The empty folders of the new build that are missing, made as the
    // folders of new files are.
    for (const std::string& path : verdict_.foldersToMake) {
        const Path folder = root_ + path;
        Path blocked;
        Outcome o = files_.PinFolder(Pinnable(folder));
        if (!o.Ok()) failures.push_back({DisplayText().Utf8(path), ReasonText(o, root_)});
        else if (NewFolders(folder, blocked) && !blocked.empty())
            failures.push_back({DisplayText().Utf8(path), FileInTheWayText(blocked)});
    }
    // A file to remove is checked as a file to replace; one already gone is
    // no error.
    for (int k = 0; k < fields_.DeleteCount; ++k) {
        keepAlive_();
        if (fields_.DeleteFolder[k] || !files_.FileExists(removed_[k])) continue;
        UpdateFiles::TargetPlan plan;
        Outcome o = files_.CheckTarget(removed_[k], plan);
        if (!o.Ok()) {
            failures.push_back(EntryFailure(Removed(k), ReasonText(o, FolderOf(removed_[k]))));
            continue;
        }
        steps_.Add(std::make_unique<RemoveFile>(Removed(k), removed_[k], plan.inPlace));
        if (!plan.keptCopyFolder.empty()) need(plan.keptCopyFolder, fields_.DeleteName[k], files_.SizeOf(removed_[k]));
    }
    if (failures.empty()) {
        for (const auto& [volume, n] : needs) {
            Outcome o = files_.CheckSpace(n.folder, n.bytes);
            if (!o.Ok()) failures.push_back({DisplayText(), SpaceText(o, VolumeAsSpelt(volume, n.folder), n.bytes)});
        }
    }
    if (!failures.empty()) {
        Fail(failures);
        return false;
    }
    for (const Path& folder : goneFolders_) steps_.Add(std::make_unique<RemoveFolder>(folder));
    for (const Path& folder : folders_) steps_.Add(std::make_unique<MakeFolder>(folder));
    return true;
}

bool Run::ReadManifest() {
    if (fields_.Manifest.empty()) return true;
    manifestName_ = Utf8From932(fields_.Manifest);
    ManifestTrouble trouble;
    if (!LoadManifest(manifestName_, files_.ProgramFolder(), files_, manifest_, trouble)) {
        NotDone(ManifestUnusableText(manifestName_, trouble));
        return false;
    }
    hasManifest_ = true;
    newFiles_ = NewFiles(manifest_);
    context_.asListed = [this](const Path& target) { return WrittenAsListed(target); };
    context_.manifestName = manifestName_;
    files_.HashWhatIsWritten();
    return true;
}

bool Run::CheckManifest() {
    std::vector<ManifestTarget> targets;
    for (int i = 0; i < fields_.FileCount; ++i) {
        ManifestTarget t;
        t.path = entries_[i].installed.substr(root_.size());
        t.hasSource = files_.FileExists(entries_[i].fresh) || !entries_[i].deltas.empty();
        t.makesFolders = fields_.FileNewFolder[i];
        t.deltas = !entries_[i].deltas.empty();
        if (entries_[i].whole) t.source = entries_[i].fresh;
        t.tellOnly = !fields_.RefuseModified;
        targets.push_back(std::move(t));
    }
    for (int k = 0; k < fields_.DeleteCount; ++k) {
        ManifestTarget t;
        t.path = removed_[k].substr(root_.size());
        t.removed = true;
        t.folder = fields_.DeleteFolder[k];
        targets.push_back(std::move(t));
    }
    verdict_ = CheckInstall(manifest_, root_, targets, files_, keepAlive_);
    if (!verdict_.hashLater.empty()) {
        // Left for later only where no refusal can hang on it: the install
        // looks newer than the update with none of them as an old build has
        // it, or not even so.
        ManifestCheck worst = verdict_;
        for (const ManifestCheck::LateHash& late : worst.hashLater)
            worst.modified.push_back({late.path, ManifestFault::kContent});
        if (LooksNewer(manifest_, targets, worst, root_, files_)) {
            for (const ManifestCheck::LateHash& late : verdict_.hashLater)
                JudgeLateHash(manifest_, late, files_.HashOf(root_ + late.path, keepAlive_), verdict_);
            verdict_.hashLater.clear();
        }
    }
    for (const ManifestCheck::LateHash& late : verdict_.hashLater) hashLater_.insert(UpperName(late.path));
    // A new file cut short (or grown) in the download is told before any
    // question, by its size alone.
    for (int i = 0; i < fields_.FileCount; ++i) {
        const ManifestFile* listed = newFiles_.At(targets[i].path);
        if (!listed || !targets[i].hasSource || !entries_[i].whole || UpToDate(entries_[i].installed)) continue;
        if (files_.SizeOf(entries_[i].fresh) != listed->size)
            verdict_.broken.push_back({targets[i].path, ManifestFault::kSize});
    }
    if (!verdict_.broken.empty()) {
        NotDone(BrokenUpdateText(manifestName_, verdict_.broken));
        return false;
    }
    // An installed file the check would not read is named, and nothing
    // more is told of it.
    std::vector<ManifestFinding> linked;
    for (const ManifestFinding& f : verdict_.wrong)
        if (f.finding == ManifestFault::kLinked) linked.push_back(f);
    if (!linked.empty()) {
        NotDone(LinkedInstallText(linked, fields_.AppPath));
        return false;
    }
    // Newer than the update: nothing of it is put over a later build.
    if (LooksNewer(manifest_, targets, verdict_, root_, files_)) {
        NotDone(NewerThanUpdateText(manifest_, verdict_, fields_.AppPath));
        return false;
    }
    if (!verdict_.wrong.empty()) {
        NotDone(NotAcceptedText(manifest_, verdict_.wrong, fields_.AppPath));
        return false;
    }
    if (!verdict_.modified.empty() && fields_.RefuseModified) {
        NotDone(ModifiedRefusedText(manifest_, verdict_.modified, fields_.AppPath));
        return false;
    }
    // A file as new but named in another case is renamed: not up to date.
    for (const ManifestTarget& t : targets)
        if (!t.removed && UpToDate(root_ + t.path) && !SpeltAsListed(root_ + t.path))
            verdict_.upToDate.erase(UpperName(t.path));
    allNew_ = AllNew();
    return true;
}

std::uint64_t Run::OldSize(const ManifestDelta& delta) const {
    for (const ManifestOld& o : manifest_.old)
        if (o.version == delta.version && o.file.sha256 == delta.oldSha256 && UpperName(o.file.path) == UpperName(delta.path))
            return o.file.size;
    return 0;
}

std::vector<std::string> Run::DeltaVersions(const Entry& e) const {
    std::vector<std::string> versions;
    for (const ManifestDelta* d : e.deltas) versions.push_back(d->version);
    return versions;
}

std::uint64_t Run::NewSize(const Entry& e) {
    if (e.tried.empty()) return files_.SizeOf(e.fresh);
    const ManifestFile* listed = newFiles_.At(e.installed.substr(root_.size()));
    return listed ? listed->size : 0;
}

bool Run::AllNew() const {
    if (!verdict_.foldersToMake.empty()) return false;
    for (const Entry& e : entries_)
        if (!UpToDate(e.installed)) return false;
    for (const Path& r : removed_)
        if (!UpToDate(r)) return false;
    return true;
}

void Run::FindDeltas() {
    const Path program = files_.ProgramFolder();
    for (Entry& e : entries_) {
        e.whole = files_.FileExists(e.fresh);
        const std::string upper = UpperName(e.installed.substr(root_.size()));
        for (const ManifestDelta& d : manifest_.deltas) {
            if (UpperName(d.path) != upper) continue;
            const auto at = std::find(manifest_.accepts.begin(), manifest_.accepts.end(), d.version);
            const Path name = DeltaFilePath(at - manifest_.accepts.begin() + 1, d.path);
            const Path file = program + "\\" + name;
            if (!files_.FileExists(file)) continue;
            e.deltas.push_back(&d);
            e.deltaFiles.push_back(file);
            e.deltaNames.push_back(name);
        }
    }
}

bool Run::UpToDate(const Path& target) const { return verdict_.upToDate.count(UpperName(target.substr(root_.size()))) != 0; }

bool Run::SpeltAsListed(const Path& target) {
    const Path folder = FolderOf(target);
    auto listed = listed_.find(folder);
    if (listed == listed_.end()) {
        std::vector<Path> entries;
        if (!files_.ListFolder(folder, entries)) entries.clear();
        Listing l;
        for (Path& entry : entries) {
            l.upper.insert(UpperName(entry));
            l.spelt.insert(std::move(entry));
        }
        listed = listed_.emplace(folder, std::move(l)).first;
    }
    if (listed->second.spelt.count(target)) return true;
    return !listed->second.upper.count(UpperName(target));  // not listed: nothing to rename
}

bool Run::WrittenAsListed(const Path& target) {
    const ManifestFile* listed = newFiles_.At(target.substr(root_.size()));
    return listed && files_.WrittenHash(target) == listed->sha256;
}

bool Run::NewFolders(const Path& folder, Path& blocked) {
    if (files_.FolderExists(folder)) return false;
    std::vector<Path> missing;
    for (Path f = folder; f.size() > root_.size() && !files_.FolderExists(f); f = ParentOf(f)) {
        // A file where the folder goes: only one that the update removes
        // first makes way.
        if (files_.FileExists(f.substr(0, f.size() - 1)) && !going_.count(NameKey(f))) blocked = f;
        missing.push_back(f);
    }
    if (!blocked.empty()) return true;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (std::find(folders_.begin(), folders_.end(), *it) == folders_.end()) folders_.push_back(*it);
    return true;
}

void Run::FindGoing() {
    going_.clear();
    for (int k = 0; k < fields_.DeleteCount; ++k)
        if (!fields_.DeleteFolder[k] && files_.FileExists(removed_[k])) going_.insert(NameKey(removed_[k]));
}

void Run::FindGoneFolders() {
    // Every folder on the way to a target stays.
    std::set<std::string> kept;
    for (int i = 0; i < fields_.FileCount; ++i)
        for (Path f = FolderOf(entries_[i].installed); f.size() > root_.size(); f = ParentOf(f)) kept.insert(NameKey(f));
    std::set<std::string> removable;
    for (int k = 0; k < fields_.DeleteCount; ++k)
        if (fields_.DeleteFolder[k] && !kept.count(NameKey(removed_[k]))) removable.insert(NameKey(removed_[k]));
    std::set<std::string> seen;
    for (int k = 0; k < fields_.DeleteCount; ++k) {
        const Path& f = removed_[k];
        if (!fields_.DeleteFolder[k] || !removable.count(NameKey(f)) || !seen.insert(NameKey(f)).second) continue;
        keepAlive_();
        if (files_.FolderExists(f) && EmptyOnceRemoved(files_, f, going_, removable)) goneFolders_.push_back(f);
    }
    std::stable_sort(goneFolders_.begin(), goneFolders_.end(), [](const Path& a, const Path& b) {
        return std::count(a.begin(), a.end(), '\\') > std::count(b.begin(), b.end(), '\\');
    });
}

bool Run::StageAll() {
    for (const Entry& e : entries_) total_ += e.newBytes + e.backupBytes;
    for (int i = 0; i < fields_.FileCount; ++i) {
        const AnsiString& name = fields_.FileName[i];
        const Entry& e = entries_[i];
        keepAlive_();
        ShowFile(i);  // after the writers were looked at: the question names it
        if (!e.copied && files_.FileExists(e.fresh)) continue;  // up to date
        bool backedUp = false;
        if (fields_.FileBackup[i] && view_.AskBackup(Question(name)) == kAnswerYes &&
            files_.FileExists(e.installed)) {
            backedUp = true;
            UpdateFiles::TargetPlan plan;
            Path staged;
            Outcome o = files_.CheckTarget(e.backup, plan);
            auto put = std::make_unique<PutFile>(Listed(i), e.installed, e.backup,
                                                 files_.FileExists(e.backup), true, plan.inPlace);
            shownAs_[e.backup] = i;
            if (o.Ok() && !plan.inPlace) o = files_.Stage(e.installed, e.backup, keepAlive_, staged);
            if (!o.Ok()) {
                FailAndRollBack({put->FailureOf(o)});
                return false;
            }
            // The backup keeps the read-only and hidden marks of the file it copies.
            put->Carry(files_.MarksOf(e.installed));
            put->Attach(staged);
            if (plan.inPlace) writtenAtPut_[put.get()] = e.backupBytes;
            puts_.push_back(put.get());
            steps_.Add(std::move(put));
        }
        if (e.copied) {
            auto put = std::make_unique<PutFile>(Listed(i), e.fresh, e.installed, files_.FileExists(e.installed),
                                                 false, e.plan.inPlace);
            shownAs_[e.installed] = i;
            if (e.plan.inPlace) writtenAtPut_[put.get()] = e.newBytes;
            Path staged;
            Outcome o;
            if (!e.tried.empty()) o = files_.StageDelta(e.installed, e.tried, e.installed, keepAlive_, staged);
            else if (!e.plan.inPlace && e.compareLater) o = files_.StageUnlessSame(e.fresh, e.installed, keepAlive_, staged);
            else if (!e.plan.inPlace) o = files_.Stage(e.fresh, e.installed, keepAlive_, staged);
            if (!o.Ok()) {
                FailAndRollBack({put->FailureOf(o)});
                return false;
            }
            put->Attach(staged);
            puts_.push_back(put.get());
            if (!e.plan.inPlace && e.compareLater && e.tried.empty()) compared_.emplace_back(put.get(), i);
            if (hashLater_.count(UpperName(e.installed.substr(root_.size())))) files_.HashLater(e.installed);
            if (!e.tried.empty()) deltaPuts_.emplace_back(put.get(), i);
            steps_.Add(std::move(put));
        }
        if (!backedUp) passed_ += e.backupBytes;
        ShowProgress();
    }
    return true;
}

// Removes before it makes: the files of [DELETE], then its folders that
// are empty by then, then the new folders, then the new files (a file that
// becomes a folder, or a folder that becomes a file, makes way first).
bool Run::PutAll() {
    if (steps_.Empty()) return true;
    if (!puts_.empty()) {
        // Every new file on the disk before any original is replaced; the
        // whole files staged for deltas that did not apply too.
        bool restaged = false;
        if (!Staged() || !SettleDeltas(restaged) || (restaged && !Staged())) return false;
        // Those found equal to their new files are left alone.
        for (const auto& compared : compared_) {
            PutFile* const put = compared.first;
            if (!files_.StagedSame(put->Target())) continue;
            passed_ += entries_[compared.second].newBytes;  // counted as written
            put->Attach(Path());
            puts_.erase(std::find(puts_.begin(), puts_.end(), put));
            steps_.Drop(context_, put);
        }
        compared_.clear();
        // What the hashes taken meanwhile tell, to tell once it is done.
        for (const ManifestCheck::LateHash& late : verdict_.hashLater)
            JudgeLateHash(manifest_, late, files_.LaterHash(root_ + late.path, keepAlive_), verdict_);
        verdict_.hashLater.clear();
        if (steps_.Empty()) return true;
        for (const PutFile* put : puts_) {
            if (put->InPlace() || put->Backup() || !hasManifest_ || WrittenAsListed(put->Target())) continue;
            FailAndRollBack({{put->Name(), WrittenHashText(manifestName_)}});
            return false;
        }
    }
    Failure failure;
    auto progress = [&](std::size_t done) {
        if (done == 0) return;
        auto written = writtenAtPut_.find(steps_.Steps()[done - 1].get());
        if (written == writtenAtPut_.end()) return;
        passed_ += written->second;
        ShowProgress();
    };
    if (!steps_.Run(context_, failure, progress)) {
        FailAndRollBack({failure});
        return false;
    }
    // Nothing of it is undone from here on: the kept originals go after the
    // player is told (Finish).
    kept_ = steps_.Kept();
    steps_.Clear();
    puts_.clear();
    stood_ = true;
    return true;
}

bool Run::Staged() {
    Path failed;
    Outcome done = files_.FinishStaging(keepAlive_, failed);
    if (done.Ok()) return true;
    const PutFile* put = puts_.front();
    for (const PutFile* each : puts_)
        if (each->Target() == failed) put = each;
    FailAndRollBack({put->FailureOf(done)});
    return false;
}

bool Run::SettleDeltas(bool& restaged) {
    std::vector<Failure> failures;
    for (const auto& deltaPut : deltaPuts_) {
        PutFile* const put = deltaPut.first;  // plain names, not a structured binding: lambdas below capture them
        const int i = deltaPut.second;
        Entry& e = entries_[i];
        const std::string path = e.installed.substr(root_.size());
        const ManifestFile* listed = newFiles_.At(path);
        const DeltaApplied a = files_.DeltaOutcome(e.installed);
        if (listed && !a.oldSha256.empty() && a.oldSha256 == listed->sha256) {
            // New already: nothing to put in place, nor to back up.
            verdict_.upToDate.insert(UpperName(path));
            for (auto it = puts_.begin(); it != puts_.end();) {
                PutFile* const p = *it;
                if (p != put && !(p->Backup() && p->Source() == e.installed)) {
                    ++it;
                    continue;
                }
                it = puts_.erase(it);
                steps_.Drop(context_, p);
            }
            continue;
        }
        const bool known = a.delta < e.tried.size() && !a.oldSha256.empty() && a.oldSha256 == e.tried[a.delta].oldSha256;
        if (known && a.result == DeltaResult::Applied && WrittenAsListed(e.installed)) continue;
        if (e.whole) {
            // The whole new file instead, in place of what the delta made.
            if (!known) verdict_.modified.push_back({path, ManifestFault::kContent});
            Path staged;
            Outcome o = put->Staged().empty() ? Outcome() : Retried(context_, [&] { return files_.Remove(put->Staged()); });
            if (o.Ok()) o = files_.Stage(e.fresh, e.installed, keepAlive_, staged);
            put->Attach(staged);
            restaged = true;
            if (!o.Ok()) {
                FailAndRollBack({put->FailureOf(o)});
                return false;
            }
            continue;
        }
        const std::size_t tried = a.delta < e.tried.size() ? a.delta : 0;
        failures.push_back(EntryFailure(Listed(i), known ? DeltaDamagedText(e.triedNames[tried])
                                                                : DeltaNoMatchText(DeltaVersions(e))));
    }
    deltaPuts_.clear();
    allNew_ = AllNew();
    if (failures.empty()) return true;
    FailAndRollBack(failures);
    return false;
}

void Run::Finish() {
    if (!stood_) {
        Close();
        return;
    }
    opened_ = false;  // the files let the staging folder go themselves
    files_.FinishInBackground(kept_);
}

void Run::Go() {
    const int n = fields_.FileCount;
    entries_.resize(n);
    removed_.resize(fields_.DeleteCount);
    root_ = TargetPrefix(fields_.AppPath, Path());
    staging_ = StagingFolderOf(fields_.AppPath);
    view_.SetRunning(true);
    view_.SetProgressRange(0, kBarEnd);
    if (!Confined()) return;
    for (Entry& e : entries_) e.fresh = files_.ProgramFolder() + "\\" + e.freshName;
    // An update folder only partly extracted lacks its manifest too: the
    // missing files are told, not the manifest.
    if (!Consistent() || !ReadManifest()) return;
    if (hasManifest_) FindDeltas();
    bool done = Pin() && Recover() && Check() && StageAll() && PutAll();
    if (!done) {
        Close();
        return;
    }
    FillBar();
    view_.SetStatus(allNew_ ? UpToDateText(manifest_) : DisplayText().Utf8(kDone));
    view_.SetRunning(false);
    view_.SetUpdateEnabled(false);
    Finish();
    // Already new, nothing was replaced: the player's own files are left
    // as they were, untold.
    DisplayText told;
    if (!allNew_ && !verdict_.modified.empty()) told = ModifiedReplacedText(manifest_, verdict_.modified, fields_.AppPath);
    if (hasManifest_) {
        const DisplayText unmarked = view_.Stood(manifest_.version);
        if (!unmarked.Empty()) told = StoodText(told, unmarked, allNew_);
    }
    if (!told.Empty()) view_.Inform(told);
}

}  // namespace

void RunUpdate(const FormFields& fields, UpdateFiles& files, UpdateView& view) {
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
