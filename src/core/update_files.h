// What the update run needs of the files (core/update.h), and how a file
// operation ends: small shared types, so that the run's parts (its plan,
// its texts, the check against a manifest) need not include the run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/delta_apply.h"
#include "core/files.h"
#include "core/path.h"

namespace tamsork {

// Called now and then during a long file operation so that the window keeps
// answering (repaints, the system does not call it "not responding").
using KeepAlive = std::function<void()>;

// Why a file operation failed, in terms a player can act on.
enum class Trouble {
    kNone,
    kInUse,       // held open by another program
    kReadOnly,    // the file is marked read-only
    kNoRight,     // no right to write the folder or the file
    kNoFolder,    // the target's folder does not exist
    kDiskFull,    // not enough free space (Outcome::shortBy says how much)
    kTooLong,     // a path is too long for the system
    kIsFolder,    // a folder stands where the file should go
    kUnreadable,  // the new file can't be read
    kLink,        // a junction, symbolic link or mount point where a folder should be
    kLinkedNew,   // a file of the update is a link, has a second name, or lies outside its folder
    kLinkedFile,  // an installed file is a link, has a second name, or is not where its path says
    kOther,       // anything else: the system's message says it
};

// The result of one file operation.
struct Outcome {
    Trouble trouble = Trouble::kNone;
    std::string system;   // the system's message (UTF-8), may be empty
    std::string program;  // the program holding the file, where known (UTF-8)
    std::uint64_t shortBy = 0;  // kDiskFull: bytes that are missing
    bool retry = false;   // a hold that may pass: worth trying again shortly

    bool Ok() const { return trouble == Trouble::kNone; }
};

// What the run needs of the files, besides FileExists of the file system.
// Every path is UTF-8, as the run composes it.
class UpdateFiles : public FileSystem {
public:
    // The folder of the running program, ending with its separator. Asked
    // anew for every entry.
    virtual Path ProgramFolder() = 0;

    // True when folder (ending with its separator, or not) is an existing
    // folder.
    virtual bool FolderExists(const Path& folder) = 0;
    // Fills entries with the path of everything in folder (ending with its
    // separator), a folder's ending with its separator; false when folder
    // can't be listed.
    virtual bool ListFolder(const Path& folder, std::vector<Path>& entries) = 0;
    // The size of a file in bytes; 0 when it can't be known.
    virtual std::uint64_t SizeOf(const Path& path) = 0;

    // True only when both files could be read to the end and hold exactly the
    // same bytes. A file that can't be opened or read makes it false.
    // aOpened: a was opened for reading (as CheckSource would open it).
    virtual bool SameContent(const Path& a, const Path& b, const KeepAlive& keepAlive, bool& aOpened) = 0;

    // --- check: nothing changes ---
    // The new file can be opened for reading.
    virtual Outcome CheckSource(const Path& source) = 0;
    // How a target that CheckTarget accepted is replaced.
    struct TargetPlan {
        // No file can be made beside it but it may be written: it is written
        // over in place (nothing staged), its original copied to be kept.
        bool inPlace = false;
        // inPlace and present: the folder into which its original is copied
        // while the run lasts; empty where it gets a second name, which
        // takes no room.
        Path keptCopyFolder;
    };
    // target (present or not) can be replaced now: its folder exists, the
    // paths the run uses for it fit, and a present file is no folder and not
    // held open by anyone. A read-only file is replaced like any other. plan
    // says how, for Stage, MoveAside and the room the run needs.
    virtual Outcome CheckTarget(const Path& target, TargetPlan& plan) = 0;
    // A name for the volume holding folder; equal names, one volume.
    virtual Path VolumeOf(const Path& folder) = 0;
    // The volume of folder has bytes free for the run.
    virtual Outcome CheckSpace(const Path& folder, std::uint64_t bytes) = 0;

    // --- the staging folder and the pins ---
    // Makes the staging folder of install (StagingFolderOf), hidden, or opens
    // the one an earlier run left, and pins it and install: each opened
    // once, checked to be a folder and no link, held without delete sharing
    // until CloseStaging. kLink when one is a link; the system's refusal
    // (no right to make it, ...) as it comes. Called once per run, after
    // FolderExists(install).
    virtual Outcome OpenStaging(const Path& install) = 0;
    // Pins every existing folder from the install folder (pinned) down to
    // folder, as OpenStaging does; a folder that does not exist (yet) is
    // passed over.
    virtual Outcome PinFolder(const Path& folder) = 0;
    // Pins folder (ending with its separator) as PinFolder does, and every
    // folder from the install folder down to it; kNoFolder where one of
    // them is not there. Nothing of a journal is put back into, or removed
    // from, a folder not held so.
    virtual Outcome HoldFolder(const Path& folder) = 0;
    // Makes folder (ending with its separator; inside the install folder,
    // its parent there and pinned, folder itself not yet) and pins it as
    // PinFolder does.
    virtual Outcome MakeFolder(const Path& folder) = 0;
    // Removes folder (one that MakeFolder made, or one of the old build that
    // the update removes), letting its pin go first, where it is empty; one
    // that is gone, or that holds something (another program put it there),
    // is no error and stays as it is (no longer pinned).
    virtual Outcome RemoveFolder(const Path& folder) = 0;
    // Lets every pin go and removes the staging folder and its sub-folders
    // where they are empty (a journal that stays keeps it). Repeating it
    // does no harm.
    virtual void CloseStaging() = 0;

    // --- staging and putting in place ---
    // Begins a complete copy of source for target into the staging folder
    // and returns its path in staged; a copy that fails or is cut short
    // leaves nothing. The copy may go on after it returns (several at once):
    // a failure found later comes from FinishStaging.
    // Not asked for a target written in place (TargetPlan::inPlace):
    // PutInPlace copies source over target itself.
    virtual Outcome Stage(const Path& source, const Path& target, const KeepAlive& keepAlive,
                          Path& staged) = 0;
    // As Stage, for a present target of source's size: the two are first
    // compared, away from the window's thread, up to the first bytes that
    // differ, and where they are equal nothing is written (StagedSame).
    // staged names the copy either way. The default stages it.
    virtual Outcome StageUnlessSame(const Path& source, const Path& target, const KeepAlive& keepAlive,
                                    Path& staged) {
        return Stage(source, target, keepAlive, staged);
    }
    // After FinishStaging: the copy that StageUnlessSame began for target
    // was not written, target holding source's bytes already.
    virtual bool StagedSame(const Path& target) {
        (void)target;
        return false;
    }
    // The bytes written so far into the copies that Stage began, and into
    // writing the target of the copy being written now (empty when none
    // is). For the progress bar only: the default knows of none.
    virtual std::uint64_t BytesWritten(Path& writing) {
        writing.clear();
        return 0;
    }
    // Waits until every copy that Stage began is complete and on the disk:
    // where the system can flush a file's data alone, each was flushed so
    // and the disk's cache is flushed here once for them all; elsewhere each
    // was flushed whole. The window is kept alive meanwhile. On failure,
    // failedTarget is the target of a copy that failed. Repeating it does no
    // harm.
    virtual Outcome FinishStaging(const KeepAlive& keepAlive, Path& failedTarget) = 0;
    // The read-only and hidden marks of file (0: none, or none known), for
    // PutInPlace: those of the installed file a target replaces, or, for a
    // backup, of the installed file it copies. The default knows of none.
    virtual std::uint32_t MarksOf(const Path& file) {
        (void)file;
        return 0;
    }
    // A new name of ours (IsRunFileName) in the staging folder or one of
    // its sub-folders, not yet taken, under which the installed target will be kept until
    // the run has finished.
    virtual Path KeptName(const Path& target) = 0;
    // Gives the present target its kept name as a second name (or moves it
    // there; for a target written in place, copies it there completely).
    virtual Outcome MoveAside(const Path& target, const Path& kept, bool inPlace) = 0;
    // Puts the staged copy in place of target (moved aside already, or
    // absent), with the marks given (MarksOf); staged empty: writes source
    // over target itself, which keeps its own.
    virtual Outcome PutInPlace(const Path& source, const Path& staged, const Path& target, std::uint32_t marks,
                               const KeepAlive& keepAlive) = 0;
    // Undoes the change of target: with kept, the kept original (where it
    // exists) goes back in place of target, with its attributes; with kept
    // empty (target was absent) a present target is removed (read-only or
    // not). Repeating it does no harm.
    virtual Outcome Restore(const Path& kept, const Path& target) = 0;
    // Removes a temporary file of ours; an absent one is fine.
    virtual Outcome Remove(const Path& path) = 0;
    // Removes a kept original once the update stands, as Remove does; a big
    // one may be cut down in steps first, the window kept alive between.
    virtual Outcome RemoveKept(const Path& kept, const KeepAlive& keepAlive) = 0;
    // Called once the journal says done, instead of anything more of the
    // run: removes the kept originals (each as RemoveKept does), then the
    // journal, then lets the staging folder go as CloseStaging does. It may
    // return before that is done: the rest goes on away from the window's
    // thread, and what a process that ends meanwhile leaves is finished by
    // the next run, which finds the journal saying done. A kept original
    // that can't be removed keeps the journal, for the next run.
    virtual void FinishInBackground(const std::vector<Path>& kept) = 0;
    // Removes leftover files of ours (IsRunFileName) of earlier runs from
    // folder, a pinned one; from the staging folder also those in its
    // sub-folders. Nothing else goes.
    virtual void RemoveLeftovers(const Path& folder) = 0;
    // Waits before an operation is tried again.
    virtual void Wait(int milliseconds) = 0;

    // --- the manifest's proofs (core/manifest_check.h) ---
    // The SHA-256 of the file at path (64 lowercase hex digits), read to
    // its end; empty when it can't be read or the system can't hash, or
    // when it is not the install's own file (IsOwnFile): never read so.
    virtual std::string HashOf(const Path& path, const KeepAlive& keepAlive) = 0;
    // True where the installed file at path is the install's own: no link,
    // one name, where its path says. What the check tells of a file (its
    // size, its bytes, that it can't be read) is told only of such a file:
    // of another, that it is not, and nothing more. The default: every file
    // is.
    virtual bool IsOwnFile(const Path& path) {
        (void)path;
        return true;
    }
    // Begins reading the file at path (an installed target, in its pinned
    // folder) to its end for its SHA-256, away from the window's thread
    // beside the copies that Stage began; LaterHash gives it. The default
    // leaves it to LaterHash.
    virtual void HashLater(const Path& path) { (void)path; }
    // The hash that HashLater began for path, once FinishStaging has
    // returned; as HashOf gives it. The default reads it now (HashOf).
    virtual std::string LaterHash(const Path& path, const KeepAlive& keepAlive) { return HashOf(path, keepAlive); }
    // From now on every new file's bytes are hashed as they are written, for
    // WrittenHash. Called once, before Stage, by a run with a manifest.
    virtual void HashWhatIsWritten() = 0;
    // The SHA-256 of the bytes last written for target, taken from them as
    // they were written (the file is not read again): by the copy that Stage
    // began, once FinishStaging has returned, or by PutInPlace writing over
    // target itself. Empty when none was taken.
    virtual std::string WrittenHash(const Path& target) = 0;

    // --- binary deltas (core/delta_apply.h) ---
    // One of the deltas the update ships for a target: its file in the
    // update folder, and the installed file's SHA-256 it applies to.
    struct DeltaSource {
        Path file;
        std::string oldSha256;
    };
    // Begins making target's new file into the staging folder, as Stage
    // does, by applying one of deltas (ApplyOnto: the first, or the one of
    // the build the installed file turns out to be) onto installed, the
    // present target in its pinned folder, opened as it stands (a link at
    // its name is refused) and held so that no one writes it meanwhile. Its
    // bytes are counted and hashed as written, as a staged copy's. The job
    // fails (FinishStaging) only for the system (a full disk, a read
    // error); what the files hold is DeltaOutcome's, and a staged copy is
    // left only where a delta was Applied. The default can't apply deltas.
    virtual Outcome StageDelta(const Path& installed, const std::vector<DeltaSource>& deltas, const Path& target,
                               const KeepAlive& keepAlive, Path& staged) {
        (void)installed, (void)deltas, (void)target, (void)keepAlive;
        staged.clear();
        Outcome o;
        o.trouble = Trouble::kOther;
        return o;
    }
    // After FinishStaging: how the job of StageDelta for target ended.
    virtual DeltaApplied DeltaOutcome(const Path& target) {
        (void)target;
        return {};
    }

    // --- the journal of the install: in its staging folder, never elsewhere ---
    // Reads it into text; false when there is none.
    virtual bool ReadJournal(std::string& text) = 0;
    // Writes it completely, to the disk, before it returns.
    // The window is kept alive while it waits for the disk.
    virtual Outcome WriteJournal(const std::string& text, const KeepAlive& keepAlive) = 0;
    virtual Outcome RemoveJournal() = 0;
};

}  // namespace tamsork
