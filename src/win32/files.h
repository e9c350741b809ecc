// The real file system, through the wide functions of KERNEL32, and the one
// way this program opens, reads and writes a file: whole runs of bytes, in
// chunks of kFileChunk.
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

// Opens an existing file for reading, with read sharing (others may read it
// meanwhile, none may write); flags are CreateFile's flags and attributes.
// Invalid when it can't be opened, GetLastError saying why.
FileHandle OpenToRead(const Path& path, DWORD flags);

// Reads up to size bytes, fewer only where the file ends. False on an error.
bool ReadFully(HANDLE file, char* data, DWORD size, DWORD& got);

// Writes all size bytes. False on an error; a write that takes nothing is
// ERROR_DISK_FULL.
bool WriteFully(HANDLE file, const char* data, DWORD size);

// FileSystem::FileExists and ReadWholeFile for real, shared by every file
// system of the program.
bool ExistingFile(const Path& path);
bool ReadWholeFileAt(const Path& path, std::string& content);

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
