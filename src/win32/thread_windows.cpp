/*
 * Gathers the calling thread's visible, enabled top-level windows. A callback appends each one to
 * a Collected record passed through LPARAM; a failed append is only flagged there and is thrown as
 * std::bad_alloc after EnumThreadWindows returns.
 */
#include "win32/thread_windows.h"

#include <new>

namespace tamsork {
namespace {

struct Collected {
    std::vector<HWND> windows;
    bool outOfMemory = false;
};

BOOL CALLBACK CollectEnabledWindow(HWND window, LPARAM param) noexcept {
    auto* collected = reinterpret_cast<Collected*>(param);
    if (!IsWindowVisible(window) || !IsWindowEnabled(window)) return TRUE;
    try {
        collected->windows.push_back(window);
        return TRUE;
    } catch (...) {
        collected->outOfMemory = true;
        return FALSE;  // stops the enumeration
    }
}

}  // namespace

std::vector<HWND> EnabledThreadWindows() {
    Collected collected;
    EnumThreadWindows(GetCurrentThreadId(), CollectEnabledWindow, reinterpret_cast<LPARAM>(&collected));
    // Thrown here, outside user32, so a partial list is never returned as if it were complete.
    if (collected.outOfMemory) throw std::bad_alloc();
    return std::move(collected.windows);
}

}  // namespace tamsork
