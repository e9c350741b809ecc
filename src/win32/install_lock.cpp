#include "win32/install_lock.h"

#include <utility>

#include "core/path.h"
#include "core/staging.h"
#include "win32/files.h"
#include "win32/install_key.h"
#include "win32/widetext.h"

namespace tamsork {
namespace {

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

InstallLock::~InstallLock() {
    Unmark();
    if (!lock_.Valid()) return;
    lock_.Reset();  // deletes it
    RemoveDirectoryW(staging_.c_str());  // only where nothing else is in it
}

bool InstallLock::Take(const Path& install, HWND window) {
    const std::wstring staging = WidePath(StagingFolderOf(install));
    if (!CreateDirectoryW(staging.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return true;
    DWORD attributes = GetFileAttributesW(staging.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return true;
    if (!(attributes & FILE_ATTRIBUTE_HIDDEN)) SetFileAttributesW(staging.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
    FileHandle lock(CreateFileW((staging + Utf8ToWide(kLockFile)).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT,
                                nullptr));
    if (!lock.Valid()) {
        const DWORD error = GetLastError();
        return error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION;
    }
    Unmark();
    if (lock_.Valid()) {
        lock_.Reset();
        RemoveDirectoryW(staging_.c_str());
    }
    lock_ = std::move(lock);
    staging_ = staging;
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
