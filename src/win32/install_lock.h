// One run per install at a time.
//
// The first tamsork that finds an install holds the lock file in the
// install's staging folder (core/staging.h), made hidden where it is not
// there, opened without any sharing and deleted when it is closed (also when
// the process is killed), and marks its main window with a window property
// keyed on the install folder (InstallKey). A later one on the same install
// can't open the lock file, brings the marked window to the front and ends.
// Only a program that can write the install folder, and so the game's files
// themselves, can hold the lock in its place; a name that any program can
// take (a named mutex) would let it silence the tool. Runs on other installs
// are not affected. The staging folder goes with the lock where it is empty.
#pragma once

#include <windows.h>

#include <string>

#include "core/path.h"
#include "win32/handles.h"

namespace tamsork {

class InstallLock {
public:
    InstallLock() = default;
    // Removes the mark (where the window still exists) and lets the lock go.
    ~InstallLock();
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;

    // Takes the lock of install and marks window as the one that holds it.
    // False when it is held already, by another process or by another lock of
    // this one. Where the staging folder can't be made or is a link, there is
    // no lock to hold and it returns true (the run refuses that install).
    bool Take(const Path& install, HWND window);
    // Removes the window's mark; the lock is let go with the object.
    void Unmark();

private:
    FileHandle lock_;
    std::wstring staging_;  // the staging folder that holds it
    HWND window_ = nullptr;
    std::wstring property_;
};

// Brings the window marked for install to the front: restored where it is
// minimised, the box it has open above it. Waits up to timeout milliseconds
// for a marked window to be shown (the run holding the lock may be starting
// still). False when none is shown by then.
bool BringInstallWindowForward(const Path& install, DWORD timeout);

// What the main form's construction throws when another run holds its
// install: the program ends at once, with no box.
struct AnotherRunOnInstall {};

}  // namespace tamsork
