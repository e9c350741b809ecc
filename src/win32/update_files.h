// The files of the update run, for real.
#pragma once

#include <windows.h>

#include <memory>
#include <set>
#include <string>

#include "core/update.h"

namespace tamsork {

// Every file the run makes is named "~tamsork-XXXXXXXX.tmp" (eight hex
// digits): the staged copies beside their targets and the kept originals.
//  - A file is written created new, opened by us alone, written through to
//    the disk and at once marked for deletion on close, so whatever ends the
//    copy early (an error, disk full, the process killed) the system removes
//    it; when all its bytes are in, it gets its source's last-write time and
//    the mark is taken back.
//  - Putting in place is two renames in the target's folder (target to its
//    kept name, staged copy to target).
//  - Where nothing can be made beside a target (no right to make files in
//    its folder, a name too long) but the file itself may be written, the
//    original is copied into the user's temporary folder first and the new
//    content written over the target itself.
//  - The journal of an install is %TEMP%\tamsork-<hash of the install
//    folder>.journal, written through a temporary name and renamed.
// Paths longer than the classic limit go in their long form (\\?\).
// Sharing violations and access refused while moving or removing are
// marked for retry. Folders are never made.
class Win32UpdateFiles : public UpdateFiles {
public:
    Win32UpdateFiles();
    ~Win32UpdateFiles() override;
    Win32UpdateFiles(const Win32UpdateFiles&) = delete;
    Win32UpdateFiles& operator=(const Win32UpdateFiles&) = delete;

    // The folder of tamsork.exe (ProgramFolderOf the module's path).
    AnsiString ProgramFolder() override;
    bool FileExists(const AnsiString& path) override;
    bool FolderExists(const AnsiString& folder) override;
    std::uint64_t SizeOf(const AnsiString& path) override;
    bool SameContent(const AnsiString& a, const AnsiString& b, const KeepAlive& keepAlive) override;
    Outcome CheckSource(const AnsiString& source) override;
    Outcome CheckTarget(const AnsiString& target) override;
    AnsiString KeptCopyFolder(const AnsiString& target) override;
    AnsiString VolumeOf(const AnsiString& folder) override;
    Outcome CheckSpace(const AnsiString& folder, std::uint64_t bytes) override;
    Outcome Stage(const AnsiString& source, const AnsiString& target, const KeepAlive& keepAlive,
                  AnsiString& staged) override;
    AnsiString KeptName(const AnsiString& target) override;
    Outcome MoveAside(const AnsiString& target, const AnsiString& kept) override;
    Outcome PutInPlace(const AnsiString& source, const AnsiString& staged, const AnsiString& target,
                       const KeepAlive& keepAlive) override;
    Outcome Restore(const AnsiString& kept, const AnsiString& target) override;
    Outcome Remove(const AnsiString& path) override;
    void RemoveLeftovers(const AnsiString& folder) override;
    // Our names (IsUpdateTempName) in the user's temporary folder that no
    // journal there names; nothing goes when a journal can't be read.
    void RemoveKeptLeftovers() override;
    void Wait(int milliseconds) override;
    bool ReadJournal(const AnsiString& install, std::string& text) override;
    Outcome WriteJournal(const AnsiString& install, const std::string& text) override;
    Outcome RemoveJournal(const AnsiString& install) override;

    // Copies source to dest, created new (see above). Public for the helper
    // process of the tests, which gets killed half-way through one.
    Outcome CopyToNew(const AnsiString& source, const AnsiString& dest, const KeepAlive& keepAlive);

private:
    char* Buffer(int which);
    AnsiString NewTempName(const AnsiString& folder);
    // Where the original of target is kept: beside it, or the temporary
    // folder for a target written in place.
    AnsiString KeptFolder(const AnsiString& target);

    std::unique_ptr<char[]> buffer_;  // two chunks, made on first use
    std::set<AnsiString> inPlace_;    // targets written over themselves
    unsigned serial_;
};

// True when name (without folder) is the name of one of our temporary files.
bool IsUpdateTempName(const std::string& name);

// The wide form of a path of the run: as it stands while it fits the classic
// limit, else its full long form (\\?\C:\... or \\?\UNC\server\...).
std::wstring WidePath(const AnsiString& path);

// The path of the journal of an install (in the user's temporary folder).
std::wstring JournalPath(const AnsiString& install);

// The system's message for a Win32 error code, in UTF-8, without the final
// line break; "エラー <code>" when the system has none.
std::string SystemMessage(DWORD error);

}  // namespace tamsork
