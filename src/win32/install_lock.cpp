/*
 * Implements both guards of one run per install. TakeRunLock creates the lock file through the
 * native create call, relative to a pinned folder handle, so the name is resolved inside that
 * folder only. InstallLock marks the main window with a property named after InstallKey. Marked
 * walks the top-level windows for that property on a window of another process that
 * RunsAtLeastAsElevated accepts. BringInstallWindowForward repeats that search until a visible
 * marked window appears or the timeout passes.
 */
#include "win32/install_lock.h"

#include <winternl.h>

#include <vector>

#include "core/staging.h"
#include "win32/install_key.h"
#include "win32/system_functions.h"
#include "win32/widetext.h"

namespace tamsork {
namespace {

std::wstring PropertyName(const Path& install) { return L"tamsork.install." + InstallKey(install); }

// Carries the input and output of one EnumWindows pass; found stays null when nothing matches.
struct Search {
    const wchar_t* property;
    bool visible;  // only shown windows
    HWND found;
};

// Returning FALSE stops the enumeration at the first match; the elevation check comes last, since
// it opens the other process.
BOOL CALLBACK FindMarked(HWND window, LPARAM search) noexcept {
    auto* s = reinterpret_cast<Search*>(search);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() && (!s->visible || IsWindowVisible(window)) && GetPropW(window, s->property) &&
        RunsAtLeastAsElevated(process)) {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND Marked(const std::wstring& property, bool visible) {
    Search search{property.c_str(), visible, nullptr};
    EnumWindows(FindMarked, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A token's elevation and integrity level (its RID); false when they can't
// be had.
bool Standing(HANDLE token, bool& elevated, DWORD& integrity) {
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (!GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size)) return false;
    elevated = elevation.TokenIsElevated != 0;
    size = 0;
    // The first call, with no buffer, only asks for the size; a size of zero means the label can't
    // be read.
    GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
    if (size == 0) return false;
    std::vector<unsigned char> label(size);
    if (!GetTokenInformation(token, TokenIntegrityLevel, label.data(), size, &size)) return false;
    PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(label.data())->Label.Sid;
    // The integrity level is the last sub-authority of the label's SID.
    integrity = *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1);
    return true;
}

bool ProcessStanding(HANDLE process, bool& elevated, DWORD& integrity) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return false;
    // token closes the handle when the function returns, so raw stays usable for the query until
    // then.
    FileHandle token(raw);
    return Standing(raw, elevated, integrity);
}

}  // namespace

DWORD TakeRunLock(HANDLE folder, FileHandle& lock) {
    const NtFunctions& nt = Nt();
    if (!nt.createFile || !nt.ntStatusToDosError) return ERROR_PROC_NOT_FOUND;
    std::wstring name = Utf8ToWide(kLockFile);
    UNICODE_STRING unicode;
    unicode.Buffer = name.data();
    // UNICODE_STRING lengths are in bytes, not characters, and exclude any terminator.
    unicode.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    unicode.MaximumLength = unicode.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &unicode, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE raw = nullptr;
    // Open-if creates the file or opens one already there. The share access passed below is 0, so
    // while one holder has it open any other open fails with a sharing violation.
    constexpr ULONG kOpenIf = 3;  // FILE_OPEN_IF
    // Delete-on-close removes the file when its last handle closes; open-reparse-point opens a
    // link itself instead of following it.
    constexpr ULONG kOptions = 0x40 /* FILE_NON_DIRECTORY_FILE */ | 0x20 /* FILE_SYNCHRONOUS_IO_NONALERT */ |
                               0x1000 /* FILE_DELETE_ON_CLOSE */ | 0x200000 /* FILE_OPEN_REPARSE_POINT */;
    const LONG status = nt.createFile(&raw, GENERIC_READ | GENERIC_WRITE | DELETE | SYNCHRONIZE, &attributes, &io, nullptr,
                               FILE_ATTRIBUTE_HIDDEN, 0, kOpenIf, kOptions, nullptr, 0);
    // A negative NTSTATUS is an error and is mapped to a Win32 code for the caller.
    if (status < 0) return nt.ntStatusToDosError(status);
    lock = FileHandle(raw);
    return ERROR_SUCCESS;
}

bool RunsAtLeastAsElevated(DWORD process) noexcept {
    try {
        bool mine = false, its = false;
        DWORD myLevel = 0, itsLevel = 0;
        // When this process's own standing can't be read, every other process is accepted.
        if (!ProcessStanding(GetCurrentProcess(), mine, myLevel)) return true;  // no such notion: any counts
        FileHandle other(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process));
        if (!other.Valid() || !ProcessStanding(other.Get(), its, itsLevel)) return false;
        // Passes when the other is elevated or this one is not, and its integrity RID is at least
        // this one's; e.g. both unelevated at medium passes, while an unelevated other at low
        // fails.
        return (its || !mine) && itsLevel >= myLevel;
    } catch (...) {
        return false;
    }
}

InstallLock::~InstallLock() { Unmark(); }

bool InstallLock::Take(const Path& install, HWND window) {
    const std::wstring property = PropertyName(install);
    // This search includes hidden windows, so an instance that has not shown its window yet still
    // blocks.
    if (Marked(property, false)) return false;
    // An earlier mark of this object, for any install, is removed before the new name is stored.
    Unmark();
    property_ = property;
    // The value only has to be nonzero; when SetPropW fails, window_ stays null and Take still
    // returns true.
    if (SetPropW(window, property_.c_str(), reinterpret_cast<HANDLE>(1))) window_ = window;
    return true;
}

void InstallLock::Unmark() {
    if (window_ && IsWindow(window_)) RemovePropW(window_, property_.c_str());
    window_ = nullptr;
}

bool BringInstallWindowForward(const Path& install, DWORD timeout) {
    const std::wstring property = PropertyName(install);
    // Unsigned subtraction of tick counts stays correct across the counter's wrap.
    const DWORD start = GetTickCount();
    HWND window = nullptr;
    for (;;) {
        window = Marked(property, true);
        if (window) break;
        // With timeout 0 the search runs only once.
        if (GetTickCount() - start >= timeout) return false;
        Sleep(50);
    }
    if (IsIconic(window)) ShowWindowAsync(window, SW_RESTORE);
    // A box of the run (owned by the window's owner, the application's
    // window) goes above it.
    HWND owner = GetWindow(window, GW_OWNER);
    HWND popup = owner ? GetLastActivePopup(owner) : nullptr;
    // When the owner has no visible popup of its own, the marked window itself is brought forward.
    if (!popup || popup == owner || !IsWindowVisible(popup)) popup = window;
    SetForegroundWindow(popup);
    return true;
}

}  // namespace tamsork
