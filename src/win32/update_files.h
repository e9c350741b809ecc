// The files of the update run, for real.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/update.h"
#include "win32/files.h"
#include "win32/kept_removal.h"
#include "win32/staging_writers.h"

namespace tamsork {

// Everything the run makes is in the staging folder of the install
// (core/staging.h), named as IsRunFileName says:
//  - It is made on opening (hidden) and pinned with the install folder and
//    every folder the run works in: each opened once (no link followed),
//    checked to be a folder that is no junction, symbolic link or mount
//    point and whose final path is the one the run composed, and held
//    without delete sharing until CloseStaging, so that none can be renamed
//    or swapped for a link meanwhile.
//  - A staged copy is written into a small sub-folder of it (a few dozen
//    files each, so that every new name is made in a small folder) by one
//    of a few threads (win32/staging_writers.h), created new, opened by us
//    alone and at once marked for deletion on close, so
//    whatever ends the copy early (an error, disk full, the process killed)
//    the system removes it; when all its bytes are in, it gets its source's
//    last-write time, its data is flushed to the disk (FlushFileBuffers) and
//    the mark is taken back; it then stays open, by us alone, until it is
//    put in place (renamed through that handle) or removed, so that the
//    bytes the run hashed as they were written are the bytes the game
//    gets. A file written over in place is flushed the same way.
//  - Once an installed file is replaced or removed, its kept original is
//    opened to be removed (no one else may write, rename or delete it),
//    checked to be that one file in its place, and held until the removal
//    of the kept originals goes through that handle (win32/kept_removal.h);
//    a rollback renames it back through that handle.
//  - Putting in place: the installed file gets its kept name in a
//    sub-folder of the staging folder as a second name (a hard link), then
//    the staged copy is renamed
//    over target, an existing name. Where the file system has no hard links,
//    and for a read-only file, target is renamed to its kept name instead.
//    The staged copy gets the read-only and hidden attributes of the file
//    it replaces (a backup those of the installed file it copies: the
//    marks the run passes to PutInPlace) before it is renamed; a file of ours that is read-only loses the mark before it
//    is replaced or removed, so a rollback puts the original back with
//    its own attributes.
//  - Where the check asks whether a file can be made beside a target, the
//    answer is the folder's, found once per folder. Where nothing can be
//    made beside a target (no right to make files in its folder, a name too
//    long) but the file itself may be written, the original is copied into
//    the staging folder first and the new content written over the target
//    itself.
//  - After HashWhatIsWritten, the bytes of every staged copy and of every
//    file written over in place are hashed (SHA-256, core/sha256.h) as
//    they go out, from the buffer they are written from: no file is read
//    a second time.
//  - The journal is the staging folder's kJournalFile, written through
//    kJournalTemp created new (a name left there is removed first), flushed
//    on a thread of its own while the window is kept alive with what
//    FinishStaging was given, and renamed. Nothing of the run is ever in the user's temporary folder.
// Every path goes to the wide functions through WidePath (win32/files.h):
// in its long form (\\?\) where it is longer than the classic limit.
// Sharing violations and access refused while moving or removing are
// marked for retry. Only the staging folder and its sub-folders are made.
class Win32UpdateFiles : public UpdateFiles {
public:
    Win32UpdateFiles();
    ~Win32UpdateFiles() override;
    Win32UpdateFiles(const Win32UpdateFiles&) = delete;
    Win32UpdateFiles& operator=(const Win32UpdateFiles&) = delete;

    // The folder of tamsork.exe (FolderOf the module's path).
    Path ProgramFolder() override;
    bool FileExists(const Path& path) override;
    bool ReadWholeFile(const Path& path, std::string& content) override;
    bool FolderExists(const Path& folder) override;
    // Lists the folder itself; a link to a folder in it is never followed:
    // it makes the answer false (the folder holds something).
    bool ListFolder(const Path& folder, std::vector<Path>& entries) override;
    std::uint64_t SizeOf(const Path& path) override;
    bool SameContent(const Path& a, const Path& b, const KeepAlive& keepAlive, bool& aOpened) override;
    Outcome CheckSource(const Path& source) override;
    // Written in place where no file can be made in target's folder (no
    // right to, a name too long) but target itself may be written; its
    // original is then copied into the staging folder.
    Outcome CheckTarget(const Path& target, TargetPlan& plan) override;
    Path VolumeOf(const Path& folder) override;
    Outcome CheckSpace(const Path& folder, std::uint64_t bytes) override;
    Outcome Stage(const Path& source, const Path& target, const KeepAlive& keepAlive,
                  Path& staged) override;
    Outcome StageDelta(const Path& installed, const std::vector<DeltaSource>& deltas, const Path& target,
                       const KeepAlive& keepAlive, Path& staged) override;
    DeltaApplied DeltaOutcome(const Path& target) override;
    // The read-only and hidden attributes of file.
    std::uint32_t MarksOf(const Path& file) override;
    Path KeptName(const Path& target) override;
    Outcome MoveAside(const Path& target, const Path& kept, bool inPlace) override;
    Outcome PutInPlace(const Path& source, const Path& staged, const Path& target, std::uint32_t marks,
                       const KeepAlive& keepAlive) override;
    Outcome Restore(const Path& kept, const Path& target) override;
    Outcome Remove(const Path& path) override;
    // As win32/kept_removal.h removes one, the window kept alive after each
    // step and the file.
    Outcome RemoveKept(const Path& kept, const KeepAlive& keepAlive) override;
    // Hands the kept originals, the journal, the staging folder and every
    // pin to the process's KeptRemoval (win32/kept_removal.h).
    void FinishInBackground(const std::vector<Path>& kept) override;
    Outcome FinishStaging(const KeepAlive& keepAlive, Path& failedTarget) override;
    std::uint64_t BytesWritten(Path& writing) override;
    void RemoveLeftovers(const Path& folder) override;
    Outcome OpenStaging(const Path& install) override;
    Outcome PinFolder(const Path& folder) override;
    // PinFolder, and folder itself among the pins.
    Outcome HoldFolder(const Path& folder) override;
    // Creates the folder (an existing one is refused: it was not there at
    // the check) and pins it.
    Outcome MakeFolder(const Path& folder) override;
    Outcome RemoveFolder(const Path& folder) override;
    void CloseStaging() override;
    void Wait(int milliseconds) override;
    std::string HashOf(const Path& path, const KeepAlive& keepAlive) override;
    bool IsOwnFile(const Path& path) override;
    void HashWhatIsWritten() override;
    Outcome StageUnlessSame(const Path& source, const Path& target, const KeepAlive& keepAlive,
                            Path& staged) override;
    bool StagedSame(const Path& target) override;
    void HashLater(const Path& path) override;
    std::string LaterHash(const Path& path, const KeepAlive& keepAlive) override;
    // The hash a staged copy's writer took (win32/staging_writers.h), or
    // the one PutInPlace took writing over target.
    std::string WrittenHash(const Path& target) override;
    bool ReadJournal(std::string& text) override;
    Outcome WriteJournal(const std::string& text, const KeepAlive& keepAlive) override;
    Outcome RemoveJournal() override;

    // Copies source to dest, created new (see above). Public for the helper
    // process of the tests, which gets killed half-way through one.
    Outcome CopyToNew(const Path& source, const Path& dest, const KeepAlive& keepAlive);

private:
    char* Buffer(int which);
    // The next of our names in folder, taken or not.
    Path NextTempName(const Path& folder);
    // One of our names in folder that no file has: for a folder swept by
    // RemoveLeftovers, by what the sweep left there (every name made since
    // comes from the same sequence, which never repeats); else asked of the
    // disk.
    Path NewTempName(const Path& folder);
    // Creates a new file of ours in folder that goes when it is closed
    // (CreateToProbe); invalid with GetLastError as CreateFile left it.
    FileHandle CreateProbe(const Path& folder);
    // Opens folder (ending with its separator) once and holds it; below the
    // install folder, relative is its sub-path there (no separator at
    // either end), checked against the final path of the open folder.
    // Absent: Ok, nothing held, *absent set.
    Outcome PinOne(const Path& folder, const Path& relative, bool* absent = nullptr);
    void Unpin(const Path& folder);
    // The sub-folder of the staging folder for the next staged copy, made
    // and pinned; empty, with the outcome, when it can't be.
    Path StagingSubFolder(Outcome& o);
    // The k-th sub-folder of the staging folder (and those before it), made
    // and pinned; empty, with the outcome, when it can't be.
    Path SubFolder(size_t k, Outcome& o);
    // PutInPlace's work.
    Outcome Put(const Path& source, const Path& staged, const Path& target, std::uint32_t marks,
                const KeepAlive& keepAlive);
    // Once target is replaced or removed, its kept original (MoveAside's)
    // is opened to be removed and checked to be that file alone, in the
    // pinned staging folder; held until it is removed.
    void HoldKept(const Path& target);
    // Where path must be when it is opened (win32/files.h): a file of the
    // update folder inside it, one of the install where its path says,
    // below the install folder's final path; any other only no link.
    Place PlaceOf(const Path& path);
    // Removes our names in folder (pinned); what stays is remembered.
    void SweepFolder(const Path& folder);
    std::wstring JournalFile(const char* name) const;

    std::unique_ptr<char[]> buffer_;  // two chunks, made on first use
    bool hashWrites_ = false;         // HashWhatIsWritten was called
    std::map<Path, std::string> inPlaceHashes_;  // target written over itself: the hash of the bytes written
    std::map<Path, DWORD> madeBeside_;  // folder: can a file be made there (0), or the error
    std::map<Path, Path> volumes_;      // folder: VolumeOf it
    std::map<Path, std::set<Path>> remaining_;  // swept folder: what its sweep left of our pattern
    std::map<Path, FileHandle> pins_;   // folder: its handle, held; the run's lock by its path
    std::map<Path, FileHandle> held_;   // staged copy: held open since it was written, until put in place
    std::map<Path, Path> keptFor_;      // target moved aside, not yet replaced or removed: its kept name
    std::map<Path, HeldKept> keptHeld_;  // kept original: open to be removed (OpenToRemove), checked
    std::vector<Path> subFolders_;      // sub-folders of the staging folder made, in order
    int nextSubFolder_ = 0;             // the number of the next sub-folder's name to try
    Path root_, staging_;               // the install folder (with separator), its staging folder
    std::wstring rootFinal_;            // the final path of the install folder, upper case
    Path updateFolder_;                 // the update folder (ProgramFolder) last asked of PlaceOf
    std::wstring updateFinal_;          // its final path
    int staged_ = 0;                    // copies staged so far
    int kept_ = 0;                      // kept names given so far
    unsigned serial_;
    std::map<Path, std::shared_ptr<DeltaStager>> deltas_;  // target: the job of its delta
    std::unique_ptr<StagingWriters> writers_;  // made on the first copy; ends first
};


// The system's message for a Win32 error code, in UTF-8, without the final
// line break; "エラー <code>" when the system has none.
std::string SystemMessage(DWORD error);

}  // namespace tamsork
