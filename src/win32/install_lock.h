// One run per install at a time.
//
// The lock itself is taken when アップデート is pressed, by the run, once
// it has opened and pinned the install's staging folder (core/staging.h,
// win32/update_files.h): the file kLockFile made in that folder through the
// pinned handle (never by path, so no link can send it elsewhere), opened
// without any sharing and deleted when it is closed (also when the process
// is killed), held until the run and the removal of its kept originals are
// over (TakeRunLock). A run on the same install meanwhile can't make it and
// is refused before anything changes. Nothing is made in the install at
// start-up.
//
// At start-up a second tamsork on the same install is found by a mark: the
// main window carries a window property keyed on the install folder
// (InstallKey), and a later tamsork that finds the mark on a window of
// another process brings that window to the front and ends. Only a process
// with at least this one's elevation counts: any program of the player's
// could make a window with the mark (or take a named object first, which is
// why none is used), but not in an elevated process, so nothing planted can
// silence the tool. Under Wine every process is elevated: the check is made
// there but lets every window count.
#pragma once

#include <windows.h>

#include <string>

#include "core/path.h"
#include "win32/handles.h"

namespace tamsork {

// Makes the lock in the staging folder whose pinned handle is folder
// (opened with listing access). ERROR_SUCCESS with lock held;
// ERROR_SHARING_VIOLATION when another run holds it; else the system's error.
DWORD TakeRunLock(HANDLE folder, FileHandle& lock);

// The start-up's mark of the main window.
class InstallLock {
public:
    InstallLock() = default;
    // Removes the mark where the window still exists.
    ~InstallLock();
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;

    // Marks window as the one of install (a mark it had for another install
    // goes). False, with no mark, when a window of another process that runs
    // with at least this one's elevation carries install's mark already.
    bool Take(const Path& install, HWND window);
    // Removes the window's mark.
    void Unmark();

private:
    HWND window_ = nullptr;
    std::wstring property_;
};

// True when process runs with at least this process's elevation: elevated
// where this one is, and at no lower integrity level. False when that
// can't be told.
bool RunsAtLeastAsElevated(DWORD process) noexcept;

// Brings the window marked for install to the front: restored where it is
// minimised, the box it has open above it. Waits up to timeout milliseconds
// for a marked window to be shown (the run holding the lock may be starting
// still). False when none is shown by then.
bool BringInstallWindowForward(const Path& install, DWORD timeout);

// What the main form's construction throws when another run holds its
// install: the program ends at once, with no box.
struct AnotherRunOnInstall {};

}  // namespace tamsork
