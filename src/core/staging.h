// The run's own place and the names it makes: the one list of them.
//
// Everything a run keeps while it lasts (the staged copies of new files, the
// kept originals and the journal) is in one hidden folder inside the install
// folder, kStagingFolder: it has exactly the rights of the files the run
// changes, so nothing that can't write the install can write it either. The
// lock that makes one run per install is a file in it (kLockFile). The
// staged copies go into small sub-folders of it ("00", "01", ...), so that
// each new name is made in a small folder.
//
// A file the run makes is named "~tamsork-XXXXXXXX.tmp" (eight lowercase hex
// digits): only such names are ever removed by a sweep.
#pragma once

#include <string>
#include <string_view>

#include "core/path.h"

namespace tamsork {

inline constexpr char kStagingFolder[] = "~tamsork-run";
inline constexpr char kJournalFile[] = "journal";
inline constexpr char kJournalTemp[] = "journal.new";
inline constexpr char kLockFile[] = "lock";
// Staged copies per sub-folder of the staging folder.
inline constexpr int kFilesPerStagingFolder = 32;

// The staging folder of install, ending with its separator.
Path StagingFolderOf(std::string_view install);

// The name (without folder) of the run's serial-th file.
std::string RunFileName(unsigned serial);
// True when name (without folder) is exactly of the form RunFileName makes.
bool IsRunFileName(std::string_view name);
// True when name (without folder) is the name of a sub-folder of the
// staging folder: two decimal digits, or more.
bool IsStagingSubFolderName(std::string_view name);
// The name of the k-th sub-folder of the staging folder ("00", "01", ...).
std::string StagingSubFolderName(int k);

}  // namespace tamsork
