// The words of the update run: the backup question, the report of what
// could not be done, the reasons of file operations, the free space.
#pragma once

#include <cstdint>
#include <vector>

#include "core/manifest.h"
#include "core/manifest_check.h"
#include "core/path.h"
#include "core/text.h"
#include "core/update_files.h"

namespace tamsork {

extern const char kNotDone[];        // "アップデートは行われませんでした。"
extern const char kHeading[];        // "次のファイルをアップデートできませんでした。"
extern const char kNothingChanged[]; // "ファイルは何も変更されていません。"

// The reason shown for an outcome that is not Ok, in our own words with the
// system's message after them. folder is the target's folder (for
// kNoFolder), shown as the path it is.
DisplayText ReasonText(const Outcome& outcome, const Path& folder);

extern const char kDone[];           // "完了しました。"

// The status while the file at below (its path below the install folder,
// folder\name) is being written.
DisplayText UpdatingText(const DisplayText& below);

// The reason of a backup that could not be made.
DisplayText BackupFailedText(const DisplayText& reason);

// The install folder install is not there.
DisplayText NoInstallFolderText(const Path& install);

// A journal in the staging folder staging that is not provably ours: not
// played back but removed, nothing changed, the run goes on.
DisplayText UnprovenJournalText(const Path& staging);

// The heading of the files that a rollback could not put back (the journal
// stays: the next press puts them back).
extern const char kNotRestoredHeading[];
// The heading of the files that the recovery of a killed run could not put
// back.
extern const char kNotRecoveredHeading[];

// The status line after the window played back a killed run's journal at
// start-up, by what it did: rolled back (the install is as it was), its
// kept originals removed (the update had stood), a journal not provably
// ours removed, or some file could not be put back (the press tells which).
extern const char kPutBackAtStart[];
extern const char kFinishedAtStart[];
extern const char kNotOursAtStart[];
extern const char kStuckAtStart[];
// The heading of the folders of a killed run's journal that could not be
// held (a link, ...): the journal is not played back but stays.
extern const char kJournalRefusedHeading[];
// Said instead of kNothingChanged where the run changed files and put all
// of them back.
extern const char kAllRestored[];
// Said instead of kNothingChanged where the recovery before the run rolled
// back a killed run, or finished one that had stood.
extern const char kRecoveredPutBack[];
extern const char kRecoveredFinished[];
// report with its last line kNothingChanged (where it ends so) taken out
// and changes said after it instead.
DisplayText ChangedInstead(const DisplayText& report, const DisplayText& changes);

// The backup question of the entry name (code page 932).
DisplayText Question(const AnsiString& name);

// Bytes in MB (MiB), rounded up, at least 1.
std::uint64_t Megabytes(std::uint64_t bytes);

// One line of the report: the entry's name (code page 932 as init.ini
// writes it, or a name taken from a path) and why.
struct Failure {
    DisplayText name;
    DisplayText reason;
};

Failure EntryFailure(const AnsiString& name, DisplayText reason);
Failure EntryFailure(const DisplayText& name, DisplayText reason);

// The heading, the install folder once (every line's file lies in it)
// unless install is empty, a line per failure ("name: reason", or the
// reason alone for a failure of no file), and kNothingChanged where asked.
DisplayText Report(const std::vector<Failure>& failures, const char* heading, bool nothingChanged,
                   const Path& install);

// The volume's name as the folder on it spells it, where the folder begins
// with it but for the case of ASCII letters (the files name volumes in upper
// case, to compare them); else as given.
Path VolumeAsSpelt(const Path& volume, const Path& folder);

// A volume without the space that the run needs there (bytes): the drive
// and the space, not a file.
DisplayText SpaceText(const Outcome& o, const Path& volume, std::uint64_t bytes);

// A folder stands where the new file target goes: removed says that the
// update removes it (it holds what the update does not remove), else it is
// none of the update's.
DisplayText FolderInTheWayText(const Path& target, bool removed);

// A file holds the name of folder (ending with its separator), which the
// update makes.
DisplayText FileInTheWayText(const Path& folder);

// The journal could not be written.
DisplayText JournalFailureText(const Outcome& o);

// --- with a manifest (core/manifest_check.h); manifestName is its name in
// the update folder as init.ini gives it (UTF-8) ---

// The manifest can't be used: the download is damaged, download it again.
DisplayText ManifestUnusableText(const Path& manifestName, ManifestTrouble trouble);

// The reason said of one finding.
DisplayText FaultText(ManifestFault fault);

// True where the install looks newer than the update and the update would
// refuse it or put some of its files over others (wrong, or modified
// targets that aren't kept): some of the update's files are there as its
// new build has them where no accepted build has the same bytes, and none
// is there as an accepted build has it (neither up to date nor found wrong
// or modified): this update's version or a later one.
bool LooksNewer(const Manifest& manifest, const std::vector<ManifestTarget>& targets, const ManifestCheck& verdict,
                const Path& root, FileSystem& files);

// The install is no build the update accepts: which build it is for, what
// to do, then which files differ (the first 10, then how many more).
DisplayText NotAcceptedText(const Manifest& manifest, const std::vector<ManifestFinding>& wrong, const Path& install);

// The install looks newer than the update (LooksNewer) and isn't
// its new build as a whole: the update is not needed, nothing is changed;
// then the files that are as no known build has them (wrong and modified).
DisplayText NewerThanUpdateText(const Manifest& manifest, const ManifestCheck& verdict, const Path& install);

// Targets matching no known version, where the update refuses to replace
// them.
DisplayText ModifiedRefusedText(const Manifest& manifest, const std::vector<ManifestFinding>& modified,
                                const Path& install);

// Told after a run that was done: the targets that matched no known version
// and were replaced or removed.
DisplayText ModifiedReplacedText(const Manifest& manifest, const std::vector<ManifestFinding>& modified,
                                 const Path& install);

// The box after a run whose files stand, once what follows them failed
// (line, from UpdateView::Stood): after the box of replaced files
// (modified; empty when there is none), or alone, headed by
// "アップデートが完了しました。" unless the install was already new.
DisplayText StoodText(const DisplayText& modified, const DisplayText& line, bool alreadyNew);

// The line told when the version shown in Windows' list of apps (the
// uninstall entry's DisplayVersion) could not be set to version; reason is
// the system's message, empty when there is none.
DisplayText DisplayVersionNotSetText(const std::string& version, const std::string& reason);

// The update's own files do not match its manifest.
DisplayText BrokenUpdateText(const Path& manifestName, const std::vector<ManifestFinding>& broken);

// The status of a run over an install that already is the new build.
DisplayText UpToDateText(const Manifest& manifest);

// The reason of a staged copy whose bytes are not those of the manifest.
DisplayText WrittenHashText(const Path& manifestName);

// Installed files the check would not read (links, second names, files
// elsewhere: ManifestFault::kLinked): the run is refused, the files named,
// nothing told of their sizes or bytes.
DisplayText LinkedInstallText(const std::vector<ManifestFinding>& linked, const Path& install);

// The reason told (as the system's words are) when another run holds the
// install's lock, and of a staging folder that is not the run's.
extern const char kRunLockHeld[];
extern const char kStagingNotOurs[];

}  // namespace tamsork
