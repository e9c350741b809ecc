// The real file system, through the wide functions of KERNEL32: the opens
// of the program, each named for its intent (what it asks of access,
// sharing and links, and why), and the one way it reads and writes a file:
// whole runs of bytes, in chunks of kFileChunk (copies: win32/copier.h).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "core/files.h"
#include "win32/handles.h"

namespace tamsork {

// Bytes read or written in one go.
constexpr DWORD kFileChunk = 1u << 20;

// The wide form of a path of the program, the one place where a path
// becomes what the system's wide functions take: as it stands while it fits
// the classic limit, else its full long form (\\?\C:\... or
// \\?\UNC\server\...).
std::wstring WidePath(const Path& path);

// The opens of the program, each named for what it is for. Each returns an
// invalid handle when the file can't be opened, GetLastError saying why.

// A file read from its start to its end (a source, a file compared, hashed
// or read whole): read access; others may read it meanwhile, none may write,
// rename or delete it, so that what is read is one version of it.
FileHandle OpenToRead(const Path& path);

// A file of the run's own (the journal) read without following a link put
// at its name: the link itself is opened, which the caller then refuses.
// Read sharing as OpenToRead.
FileHandle OpenOursToRead(const Path& path);

// A file only asked who it is (its volume and index): attributes access and
// every sharing, so that no holder makes the open fail.
FileHandle OpenToIdentify(const Path& path);

// A file only asked what it is (IsTheFileAt): attributes access and every
// sharing, so that no holder makes the open fail; a link at its name is
// opened itself.
FileHandle OpenToAsk(const Path& path);

// A file about to lose its name or given a second one (LinkInFolder), or
// asked whether it may lose its name now: delete access, every sharing, a
// link at its name opened itself; refused with a sharing violation while
// someone holds it without delete sharing, as a rename would be.
FileHandle OpenToTakeName(const Path& path);

// An installed file opened by us alone, to learn whether anyone else holds
// it (a running game's exe is held): no sharing at all. Access to write it,
// or for a read-only file (which can't be opened to write) to take its name
// away, as the run will.
FileHandle OpenToFindHolder(const Path& path, bool readOnly);

// A file written over where it stands, made where absent: write access, by
// us alone until it is closed.
FileHandle OpenToWriteOver(const Path& path);

// A file of ours to be removed through its handle (a kept original), and
// cut down from its end first where it is big: write and delete access;
// others may read it meanwhile, none may write, rename or delete it; a link
// at its name is opened itself. A read-only file is refused
// (ERROR_ACCESS_DENIED): it must lose its mark first.
FileHandle OpenToRemove(const Path& path);

// A read-only file of ours to be removed through its handle (a kept
// original that keeps the installed file's mark until it goes): delete and
// attributes access (the mark is taken off through it, just before), others
// may read it meanwhile, none may write, rename or delete it; a link at its
// name is opened itself.
FileHandle OpenMarkedToRemove(const Path& path);

// A new file of ours to be written (a staged copy, a kept copy, the
// journal's temporary name): created new (an existing name, a link
// included, is refused with ERROR_FILE_EXISTS), write and delete access (to
// mark it for deletion on close, and to rename it through its handle) and
// attributes access (its marks are set through it), by us alone.
FileHandle CreateToWrite(const Path& path);

// A new file of ours that goes when it is closed: to learn whether a folder
// takes new names, or to flush the volume's cache through it. As
// CreateToWrite.
FileHandle CreateToProbe(const Path& path);

// A folder held open so that it stays what it is (a pin): listing access,
// which takes part in sharing (attributes alone would not), read and write
// sharing but no delete sharing, so that no one can rename or remove it
// while it is held; a link at its name is opened itself (and named without
// a final separator, with which the system would open what it points to).
FileHandle OpenFolderToPin(const Path& folder);

// Errors of our own (the application bit, 29, set): a file refused because
// it is a link, has a second name (a hard link), or is not where it was
// looked for. One for a file of the update folder, one for a file of the
// install.
constexpr DWORD kErrorNotTheNewFile = 0x20000000u | 0x4E;
constexpr DWORD kErrorNotTheFile = 0x20000000u | 0x4C;

// Where an open file must be for the run to use it: with inside, anywhere
// below the folder whose final path is final (a file of the update
// folder); else final is the file's own final path (a file of the install,
// below its pinned folders). Empty final: the system could not tell, and
// the place is not asked. refusal: the error a file elsewhere gets.
struct Place {
    std::wstring final;
    bool inside = false;
    DWORD refusal = kErrorNotTheFile;
};

// The final path of an open file or folder as the system resolves it (every
// link on the way followed), without the \\?\ in front (\\server\share\...
// for a share) and without a final separator; empty when the system can't
// tell.
std::wstring FinalPathOf(HANDLE file);

// The final path of folder, reached as it is (links on the way followed):
// FinalPathOf an open of it; empty when it can't be opened or told.
std::wstring FolderFinalPath(const Path& folder);

// True when the open file is the file the run means (an elevated run must
// never be led by a link to a file of someone else): a file, not a folder;
// one name (a hard link count of 1: another name may be another account's
// file); no reparse point (a link at its name is opened itself, and so
// refused); and its final path where place says, by the system's case
// rule. Else false, the last error place.refusal (or the system's, where
// the file can't be asked). Without oneName, a second name is no refusal
// (a file of ours given one, only to lose a name). Where given, size and
// links get the file's size and number of names as asked then.
bool IsTheFileAt(HANDLE file, const Place& place, bool oneName = true, std::uint64_t* size = nullptr,
                 DWORD* links = nullptr);

// A file of the update folder or of the install read whole (a source,
// init.ini, readme.txt, the manifest, an installed file copied for a backup
// or kept): opened as OpenToRead, a link at its name opened itself, and kept
// only where IsTheFileAt(place); else invalid, GetLastError saying why.
FileHandle OpenToReadAt(const Path& path, const Place& place);

// An installed file written over where it stands (made where absent), as
// OpenToWriteOver, with attributes access (its marks are set through it),
// a link at its name opened itself, kept only where IsTheFileAt(place).
FileHandle OpenToWriteOverAt(const Path& path, const Place& place);

// A file of the run's own that is to be removed or replaced, or to lose its
// read-only mark, through its handle: delete and attributes access, others
// may read and write meanwhile but not delete it, a link at its name opened
// itself (so that only the link goes).
FileHandle OpenOursToMark(const Path& path);

// Reads up to size bytes, fewer only where the file ends. False on an error.
bool ReadFully(HANDLE file, char* data, DWORD size, DWORD& got);

// Writes all size bytes. False on an error; a write that takes nothing is
// ERROR_DISK_FULL.
bool WriteFully(HANDLE file, const char* data, DWORD size);

// FileSystem::FileExists and ReadWholeFile for real, shared by every file
// system of the program; ReadWholeFileAt reads through OpenToReadAt(place)
// where a place is given.
bool ExistingFile(const Path& path);
bool ReadWholeFileAt(const Path& path, std::string& content, const Place* place = nullptr);

// Gives file (open with delete access: OpenToTakeName) a second name, name
// (no separator) in the folder open as folder (a pin): made relative to
// that handle, so that no path is looked up again. False with the last
// error set (ERROR_ALREADY_EXISTS where name is taken; ERROR_INVALID_FUNCTION
// where the system can't do it so, or the file system has no second names).
bool LinkInFolder(HANDLE file, HANDLE folder, const std::wstring& name);

// Renames file (open with delete access: a staged copy held since it was
// written) to name (no separator) in the folder open as folder (a pin),
// replacing a file of that name: relative to that handle, as LinkInFolder.
// False with the last error set (ERROR_INVALID_FUNCTION where the system
// can't do it so).
bool RenameInFolder(HANDLE file, HANDLE folder, const std::wstring& name);

// Marks file, open with delete access, to be deleted when it is closed
// (on), or takes the mark back (off). False with the last error set.
bool SetDeleteOnClose(HANDLE file, bool on);

// Takes the read-only mark off the open file (with write-attributes
// access) where it has one; true when it had one and lost it.
bool ClearReadOnlyOf(HANDLE file);

// Sets the read-only and hidden marks of the open file (with
// write-attributes access) to those of marks, its other attributes and its
// times left as they are. False with the last error set.
bool SetMarksOf(HANDLE file, DWORD marks);

// Removes a file of the run's own through one handle (OpenOursToMark),
// only where it is no link and where its path says (IsTheFileAt, a second
// name allowed: only the name goes), so that nothing else's goes (Wine
// removes what a link of the Unix file system leads to); a read-only one
// loses its mark first, through that handle, only where it has one name (a
// mark is the file's, not the name's). False with the last error set
// (ERROR_FILE_NOT_FOUND where there is none, place.refusal where it is not
// the file).
bool RemoveOurs(const Path& path, const Place& place);

// The file system of the window and the checker. Given the update folder,
// every file read whole must lie inside it, as IsTheFileAt says (init.ini,
// readme.txt and the manifest of an update that an elevated program reads);
// else any file is read.
class Win32FileSystem final : public FileSystem {
public:
    Win32FileSystem() = default;
    explicit Win32FileSystem(const Path& updateFolder);
    bool FileExists(const Path& path) override { return ExistingFile(path); }
    bool ReadWholeFile(const Path& path, std::string& content) override;

private:
    bool checked_ = false;
    Place place_;
};

// The full path of the running executable, as the system reports it for the
// process's main module, however long.
Path ModulePath();

}  // namespace tamsork
