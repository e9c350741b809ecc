// The state of the main window that the core fills and reads.
#pragma once

#include <array>
#include <cstdint>

#include "core/path.h"
#include "core/text.h"

namespace tamsork {

constexpr int kMaxFiles = 1000;

struct FormFields {
    // As init.ini writes them (code page 932); decoded where made into paths.
    std::array<AnsiString, kMaxFiles> FileName;  // file names of the file list
    std::array<AnsiString, kMaxFiles> FilePath;  // target sub-paths
    std::array<bool, kMaxFiles> FileBackup{};    // backup requests
    std::array<AnsiString, kMaxFiles> FileFrom;  // where the new file lies in the update folder; empty: its name
    std::array<bool, kMaxFiles> FileNewFolder{}; // the target's missing folders are made
    std::int32_t FileCount = 0;                  // entries in the file list
    // The files that the update removes ([DELETE]), as FileName and FilePath.
    std::array<AnsiString, kMaxFiles> DeleteName;
    std::array<AnsiString, kMaxFiles> DeletePath;
    std::array<bool, kMaxFiles> DeleteFolder{};  // FOLDERk: entry k names a folder, removed when empty
    std::int32_t DeleteCount = 0;
    // INIT/MANIFEST: the update's manifest, a name below the update folder
    // (code page 932); empty: the update has none.
    AnsiString Manifest;
    // INIT/REFUSEMODIFIED: with a manifest, an installed file that matches
    // no version the update knows refuses the run instead of being replaced.
    bool RefuseModified = false;
    // Status text for the status line: INIT/TEXT of init.ini (code page 932), or a
    // notice of our own.
    DisplayText InitText;
    AnsiString AppName;                          // the installer's application id
    Path AppPath;                                // install folder; empty while none is known
};

}  // namespace tamsork
