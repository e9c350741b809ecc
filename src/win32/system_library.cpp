#include "win32/system_library.h"

#include <string>

namespace tamsork {
namespace {

// SetDefaultDllDirectories and the LOAD_LIBRARY_SEARCH_* flags came to
// Windows 7 with an update (KB2533623): looked up, not imported, so that the
// program still starts without it.
using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);

SetDefaultDllDirectoriesFunction SetDefaultDirectories() noexcept {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");  // loaded with the process: no search
    return kernel ? reinterpret_cast<SetDefaultDllDirectoriesFunction>(
                        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
                  : nullptr;
}

}  // namespace

bool RestrictLibrarySearch() noexcept {
    if (SetDefaultDllDirectoriesFunction set = SetDefaultDirectories())
        return set(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
    SetDllDirectoryW(L"");  // at least not the working folder
    return false;
}

void LoadSystemLibrariesOfTheWindow() noexcept {
    // In the order they import each other.
    for (const wchar_t* name : {L"rpcrt4.dll", L"combase.dll", L"ole32.dll", L"msimg32.dll", L"uxtheme.dll"})
        LoadSystemLibrary(name);  // kept loaded until the end; one missing is looked for later as before
}

HMODULE LoadSystemLibrary(const wchar_t* name) noexcept {
    if (SetDefaultDirectories()) return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Without the flags: by its full path in the system folder, its own
    // imports looked up beside it first.
    try {
        wchar_t folder[MAX_PATH];
        UINT n = GetSystemDirectoryW(folder, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return nullptr;
        std::wstring path(folder, n);
        path += L'\\';
        path += name;
        return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

}  // namespace tamsork
