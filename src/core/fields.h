// The state of the main window that the core fills and reads.
#pragma once

#include <array>
#include <cstdint>

#include "core/text.h"

namespace tamsork {

constexpr int kMaxFiles = 1000;

struct FormFields {
    std::array<AnsiString, kMaxFiles> FileName;  // file names of the file list
    std::array<AnsiString, kMaxFiles> FilePath;  // target sub-paths
    std::array<bool, kMaxFiles> FileBackup{};    // backup requests
    std::int32_t FileCount = 0;                  // entries in the file list
    // Status text for the status line: INIT/TEXT of init.ini (ANSI), or a
    // notice of our own.
    DisplayText InitText;
    AnsiString AppName;                          // the installer's application id
    AnsiString AppPath;                          // install folder; empty while none is known
};

}  // namespace tamsork
