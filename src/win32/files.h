// The real file system, through the wide functions of KERNEL32: the opens
// of the program, each named for its intent (what it asks of access,
// sharing and links, and why), and the one way it reads and writes a file:
// whole runs of bytes, in chunks of kFileChunk (copies: win32/copier.h).
#pragma once

#include <windows.h>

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

// A new file of ours to be written (a staged copy, a kept copy, the
// journal's temporary name): created new (an existing name, a link
// included, is refused with ERROR_FILE_EXISTS), write and delete access (to
// mark it for deletion on close), by us alone.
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

// Reads up to size bytes, fewer only where the file ends. False on an error.
bool ReadFully(HANDLE file, char* data, DWORD size, DWORD& got);

// Writes all size bytes. False on an error; a write that takes nothing is
// ERROR_DISK_FULL.
bool WriteFully(HANDLE file, const char* data, DWORD size);

// FileSystem::FileExists and ReadWholeFile for real, shared by every file
// system of the program.
bool ExistingFile(const Path& path);
bool ReadWholeFileAt(const Path& path, std::string& content);

// Gives file (open with delete access: OpenToTakeName) a second name, name
// (no separator) in the folder open as folder (a pin): made relative to
// that handle, so that no path is looked up again. False with the last
// error set (ERROR_ALREADY_EXISTS where name is taken; ERROR_INVALID_FUNCTION
// where the system can't do it so, or the file system has no second names).
bool LinkInFolder(HANDLE file, HANDLE folder, const std::wstring& name);

// Marks file, open with delete access, to be deleted when it is closed
// (on), or takes the mark back (off). False with the last error set.
bool SetDeleteOnClose(HANDLE file, bool on);

// Takes the read-only mark off the open file (with write-attributes
// access) where it has one; true when it had one and lost it.
bool ClearReadOnlyOf(HANDLE file);

// Takes the read-only mark off path where it has one (a file of the run's
// own that is to be replaced or removed); true when it had one and lost it.
bool ClearReadOnly(const std::wstring& path);

class Win32FileSystem final : public FileSystem {
public:
    bool FileExists(const Path& path) override { return ExistingFile(path); }
    bool ReadWholeFile(const Path& path, std::string& content) override { return ReadWholeFileAt(path, content); }
};

// The full path of the running executable, as the system reports it for the
// process's main module, however long.
Path ModulePath();

}  // namespace tamsork
