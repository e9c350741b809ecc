#pragma once

#include "core/files.h"

namespace tamsork {

// The real file system, through the ANSI functions of KERNEL32.
class Win32FileSystem final : public FileSystem {
public:
    bool FileExists(const AnsiString& path) override;
    bool ReadWholeFile(const AnsiString& path, std::string& content) override;
};

// The full path of the running executable, as the system reports it for the
// process's main module (ANSI, at most MAX_PATH bytes).
AnsiString ModulePath();

}  // namespace tamsork
