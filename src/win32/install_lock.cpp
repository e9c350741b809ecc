#include "win32/install_lock.h"

#include <utility>

#include "win32/install_key.h"

namespace tamsork {
namespace {

std::wstring MutexName(const Path& install) { return L"Local\\tamsork-" + InstallKey(install); }
std::wstring PropertyName(const Path& install) { return L"tamsork.install." + InstallKey(install); }

struct Search {
    const wchar_t* property;
    HWND found;
};

BOOL CALLBACK FindMarked(HWND window, LPARAM search) noexcept {
    auto* s = reinterpret_cast<Search*>(search);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() && IsWindowVisible(window) && GetPropW(window, s->property)) {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

InstallLock::~InstallLock() { Unmark(); }

bool InstallLock::Take(const Path& install, HWND window) {
    SetLastError(ERROR_SUCCESS);
    MutexHandle mutex(CreateMutexW(nullptr, FALSE, MutexName(install).c_str()));
    if (!mutex.Valid()) return true;
    if (GetLastError() == ERROR_ALREADY_EXISTS) return false;
    Unmark();
    mutex_ = std::move(mutex);
    property_ = PropertyName(install);
    if (SetPropW(window, property_.c_str(), reinterpret_cast<HANDLE>(1))) window_ = window;
    return true;
}

void InstallLock::Unmark() {
    if (window_ && IsWindow(window_)) RemovePropW(window_, property_.c_str());
    window_ = nullptr;
}

bool BringInstallWindowForward(const Path& install, DWORD timeout) {
    const std::wstring property = PropertyName(install);
    const DWORD start = GetTickCount();
    Search search{property.c_str(), nullptr};
    for (;;) {
        EnumWindows(FindMarked, reinterpret_cast<LPARAM>(&search));
        if (search.found) break;
        if (GetTickCount() - start >= timeout) return false;
        Sleep(50);
    }
    HWND window = search.found;
    if (IsIconic(window)) ShowWindowAsync(window, SW_RESTORE);
    // A box of the run (owned by the window's owner, the application's
    // window) goes above it.
    HWND owner = GetWindow(window, GW_OWNER);
    HWND popup = owner ? GetLastActivePopup(owner) : nullptr;
    if (!popup || popup == owner || !IsWindowVisible(popup)) popup = window;
    SetForegroundWindow(popup);
    return true;
}

}  // namespace tamsork
