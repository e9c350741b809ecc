// Where the game is, as the start-up decides it, and the folder that the
// player picks with "参照..." when it isn't found.
//
// The lookup (core/lookup.h) gives the uninstall entry's folder. The
// start-up takes it as the install folder only when the folder exists, and,
// for a process running elevated, an entry that only HKCU holds only when
// the player could write its folder without elevation (any program the
// player runs can write HKCU, and so steer the elevated tool). Otherwise
// the game counts as not found: the status line says so and the player can
// pick the folder. A picked folder is taken only when it looks like this
// game's install (JudgePickedFolder); nothing is written or remembered.
#pragma once

#include "core/fields.h"
#include "core/manifest.h"
#include "core/files.h"
#include "core/path.h"
#include "core/text.h"

namespace tamsork {

// What the start-up needs of the file system besides FileExists.
class FolderProbe : public FileSystem {
public:
    // True when folder (ending with its separator, or not) is an existing
    // folder.
    virtual bool FolderExists(const Path& folder) = 0;
    // True when the existing folder holds no file or folder at all.
    virtual bool FolderEmpty(const Path& folder) = 0;
};

// What the start-up makes of the lookup.
enum class InstallVerdict {
    kFound,          // the entry's folder is the install folder
    kNoEntry,        // no uninstall entry in any of the places
    kFolderMissing,  // the entry names a folder that doesn't exist
    kNotTrusted,     // elevated, only HKCU names it, and the player can't write it
};

// The rule above. entry: a key opened; userOnly: it was HKCU's (no HKLM
// entry); folderExists: the entry's folder exists; elevated: the process
// runs with a full administrator token that has a limited one beside it;
// userCanWrite: that limited token may make files in the folder (asked only
// when it matters).
InstallVerdict JudgeFoundInstall(bool entry, bool userOnly, bool folderExists, bool elevated, bool userCanWrite);

// The status line for a game that isn't found (verdict other than kFound).
DisplayText NotFoundStatus(InstallVerdict verdict);

// The folder where the folder picker starts: folder itself when it exists,
// else its nearest existing parent; empty when none exists (or folder is
// empty). Without a trailing separator, except for a drive's root ("C:\").
Path NearestExistingFolder(const Path& folder, FolderProbe& probe);

// What a folder looks like next to the update.
struct PickedFolder {
    bool accepted = false;
    bool updateFolder = false;     // the update's own folder, or a folder inside it
    bool newFilesMissing = false;  // none of the file list's new files is in the update folder
    int considered = 0;  // the install's files that the update knows of
    int present = 0;     // of those, the ones that are in the folder at their places
    std::string build;   // with a manifest: the old build the folder looks most like
};

// The acceptance rule of a folder picked by the player (as the picker gives
// it, without a trailing separator but for a drive's root). The install's
// files that the update knows of:
// - with a manifest, the files of each build it accepts ("old" lines of
//   that build, and "file" lines without any "old" line, which every build
//   has), at folder + "" + path; the build with most of its files there
//   is the one judged;
// - without one, the file list's entries whose new file is in programFolder
//   (at FROMk, else NAMEk, composed as the run composes it, programFolder +
//   "" + the confined name), at TargetPrefix(folder, PATHk) + NAMEk, and
//   the files that [DELETE] removes, at their places.
// The folder is taken when at least one of those files, and at least half,
// is there as a file. The update's own folder and the folders inside it
// are never taken; nor is any folder when the file list names new files
// but none of them is in the update folder (newFilesMissing, the zip not
// wholly extracted) and there is no manifest to judge by. update holds the
// update folder's files, install the picked folder's; only FileExists is
// asked.
PickedFolder JudgePickedFolder(const FormFields& fields, const Path& folder, const Path& programFolder,
                               FileSystem& files, const Manifest* manifest = nullptr);
PickedFolder JudgeFolder(const FormFields& fields, const Path& folder, const Path& programFolder, FileSystem& update,
                         FileSystem& install, const Manifest* manifest);

// Whether the existing folder that the uninstall entry names holds the
// game: not when it is empty, nor when the update knows the install's
// files (JudgeFolder's considered) and none of them is there, unless the
// installer's own uninstaller (unins000.exe or unins000.dat) is there. A
// folder that doesn't hold the game counts as moved (kFolderMissing).
bool EntryFolderHoldsTheGame(const FormFields& fields, const Path& folder, const Path& programFolder,
                             FileSystem& update, FolderProbe& install, const Manifest* manifest);

// The box for a picked folder that was not taken: that it doesn't look like
// the game's folder, why, and which folder to pick; to extract the zip again
// only when the update's new files are missing.
DisplayText RefusalText(const PickedFolder& judgement, const Path& folder);

// The title of the folder picker.
DisplayText PickerTitle();

// The folder without its trailing separators, but a drive's root keeps
// its own ("C:\").
Path WithoutTrailingSeparator(const Path& folder);

// True when path is folder or lies inside it; ASCII letters compare
// without regard to case, as Windows compares names, other characters
// exactly. Trailing separators don't matter.
bool IsInsideFolder(const Path& path, const Path& folder);

}  // namespace tamsork
