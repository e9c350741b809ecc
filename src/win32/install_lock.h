// One run per install at a time.
//
// The first tamsork that finds an install holds a named mutex keyed on the
// install folder (InstallKey) and marks its main window with a window
// property of the same key. A later one on the same install fails to take
// the lock, brings the marked window to the front and ends without a word.
// Runs on other installs are not affected.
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
    // this one. When the system refuses the mutex, there is no lock to hold
    // and it returns true.
    bool Take(const Path& install, HWND window);
    // Removes the window's mark; the lock is let go with the object.
    void Unmark();

private:
    MutexHandle mutex_;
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
