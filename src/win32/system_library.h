// Libraries come from the system folder only.
//
// The tool runs elevated from the folder that the update was extracted to,
// often Downloads, among whatever else was downloaded there. A library
// looked up by its bare name would be searched for in the program's own
// folder first, so a planted uxtheme.dll (or any other) would run in the
// elevated process. Two rules keep that out:
//
//  - RestrictLibrarySearch is the first thing each entry point does
//    (tamsork's WinMain, tamsork-check's main), before anything can load a
//    library: the libraries that the system itself loads later (the theme
//    library of the common controls, the input method, COM) then come from
//    the system folder. No static constructor of ours loads a library.
//  - Every library that we load on demand (Restart Manager, DPI functions,
//    anything else) is loaded with LoadSystemLibrary, never with a bare
//    LoadLibrary. None is linked to load from the program's folder: the
//    executables import system DLLs only (pe_check.tamsork).
#pragma once

#include <windows.h>

namespace tamsork {

// Restricts the process's library search to the system folder
// (SetDefaultDllDirectories with LOAD_LIBRARY_SEARCH_SYSTEM32). False when
// the system refused or lacks the function (Windows 7 without KB2533623),
// which leaves the search as it was, less the working folder: the elevated
// tool then says so and stops (main.cpp).
bool RestrictLibrarySearch() noexcept;

// Loads, from the system folder, the libraries that the system loads on its
// own once the window exists: the theme library of the common controls
// (uxtheme, which imports msimg32) and COM (ole32, combase, rpcrt4), which
// the input method loads. Windows keeps them to the restricted search, but
// Wine looks in the program's folder for the libraries that its own
// libraries delay-load; once loaded here, they are not looked for again.
// Called after RestrictLibrarySearch, before the first window.
void LoadSystemLibrariesOfTheWindow() noexcept;

// Loads the system library name (a bare file name such as L"rstrtmgr.dll")
// from the system folder only; null, with the system's error, when it is not
// there. Never looks in the program's folder, the working folder or PATH.
HMODULE LoadSystemLibrary(const wchar_t* name) noexcept;

}  // namespace tamsork
