// The files of the update run, for real.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "core/update.h"
#include "win32/files.h"

namespace tamsork {

// Every file the run makes is named "~tamsork-XXXXXXXX.tmp" (eight hex
// digits): the staged copies beside their targets and the kept originals.
//  - A file is written created new, opened by us alone and at once marked
//    for deletion on close, so whatever ends the copy early (an error, disk
//    full, the process killed) the system removes it; when all its bytes are
//    in, it gets its source's last-write time, its data is flushed to the
//    disk (FlushFileBuffers) and the mark is taken back. A file written over
//    in place is flushed the same way.
//  - Putting in place happens in the target's folder: the installed file
//    gets its kept name as a second name (a hard link), then the staged copy
//    is renamed over target. Where the file system has no hard links, target
//    is renamed to its kept name instead.
//  - Where the check asks whether a file can be made beside a target, the
//    answer is the folder's, found once per folder.
//  - Where nothing can be made beside a target (no right to make files in
//    its folder, a name too long) but the file itself may be written, the
//    original is copied into the user's temporary folder first and the new
//    content written over the target itself.
//  - The journal of an install is %TEMP%\tamsork-<hash of the install
//    folder>.journal, written through a temporary name and renamed.
// Every path goes to the wide functions through WidePath (win32/files.h):
// in its long form (\\?\) where it is longer than the classic limit.
// Sharing violations and access refused while moving or removing are
// marked for retry. Folders are never made.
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
    std::uint64_t SizeOf(const Path& path) override;
    bool SameContent(const Path& a, const Path& b, const KeepAlive& keepAlive) override;
    Outcome CheckSource(const Path& source) override;
    Outcome CheckTarget(const Path& target) override;
    Path KeptCopyFolder(const Path& target) override;
    Path VolumeOf(const Path& folder) override;
    Outcome CheckSpace(const Path& folder, std::uint64_t bytes) override;
    Outcome Stage(const Path& source, const Path& target, const KeepAlive& keepAlive,
                  Path& staged) override;
    Path KeptName(const Path& target) override;
    Outcome MoveAside(const Path& target, const Path& kept) override;
    Outcome PutInPlace(const Path& source, const Path& staged, const Path& target,
                       const KeepAlive& keepAlive) override;
    Outcome Restore(const Path& kept, const Path& target) override;
    Outcome Remove(const Path& path) override;
    void RemoveLeftovers(const Path& folder) override;
    // Our names (IsUpdateTempName) in the user's temporary folder that no
    // journal there names; nothing goes when a journal can't be read.
    void RemoveKeptLeftovers() override;
    void Wait(int milliseconds) override;
    bool ReadJournal(const Path& install, std::string& text) override;
    Outcome WriteJournal(const Path& install, const std::string& text) override;
    Outcome RemoveJournal(const Path& install) override;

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
    // Creates a new file of ours in folder (its name in *made), opened by us
    // alone; invalid with GetLastError as CreateFile left it.
    FileHandle CreateTemp(const Path& folder, DWORD access, DWORD flags, Path* made = nullptr);
    // Copies in into out, a new file at dest, as CopyToNew does.
    Outcome CopyInto(HANDLE in, FileHandle out, const Path& dest, const KeepAlive& keepAlive);
    // Where the original of target is kept: beside it, or the temporary
    // folder for a target written in place.
    Path KeptFolder(const Path& target);

    std::unique_ptr<char[]> buffer_;  // two chunks, made on first use
    std::set<Path> inPlace_;          // targets written over themselves
    std::map<Path, DWORD> madeBeside_;  // folder: can a file be made there (0), or the error
    std::map<Path, Path> volumes_;      // folder: VolumeOf it
    std::map<Path, std::set<Path>> remaining_;  // swept folder: what its sweep left of our pattern
    unsigned serial_;
};

// True when name (without folder) is the name of one of our temporary files.
bool IsUpdateTempName(const std::string& name);

// The path of the journal of an install (in the user's temporary folder).
std::wstring JournalPath(const Path& install);

// The system's message for a Win32 error code, in UTF-8, without the final
// line break; "エラー <code>" when the system has none.
std::string SystemMessage(DWORD error);

}  // namespace tamsork
