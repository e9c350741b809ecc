// The files of the update run, for real.
#pragma once

#include <windows.h>

#include <memory>
#include <set>
#include <string>

#include "core/update.h"

namespace tamsork {

// Replacement goes through a temporary file in the target's own folder,
// named "~tamsork-XXXXXXXX.tmp" (eight hex digits):
//  - it is created new, opened by us alone, written through to the disk
//    (each write is on the disk when it returns, so nothing of it is still
//    in a cache when it is moved), and at once marked for deletion on close,
//    so whatever ends the copy early (an error, disk full, the process
//    killed) the system removes it;
//  - when all the bytes are in, it gets the new file's last-write time, the
//    deletion mark is taken back, and MoveFileEx(REPLACE_EXISTING |
//    WRITE_THROUGH) puts it in place of the target in one step; if that
//    fails the temporary file is deleted;
//  - a temporary file that survived all this (power lost while it was
//    written) is removed the next time a copy goes into that folder.
// The target keeps its old content until the move. Folders are never made.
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
    bool SameContent(const Path& a, const Path& b, const KeepAlive& keepAlive) override;
    bool CopyReplace(const Path& source, const Path& target, const KeepAlive& keepAlive,
                     DisplayText& reason) override;

private:
    void RemoveLeftovers(const Path& folder);
    char* Buffer(int which);

    std::unique_ptr<char[]> buffer_;  // two chunks, made on first use
    std::set<Path> cleaned_;          // folders already rid of leftovers
    unsigned serial_;
};

// True when name (without folder) is the name of one of our temporary files.
bool IsUpdateTempName(const std::string& name);

// The system's message for a Win32 error code, in UTF-8, without the final
// line break; "エラー <code>" when the system has none.
std::string SystemMessage(DWORD error);

}  // namespace tamsork
