/*
 * Shows errors in system message boxes that block every window of this thread. The caption is the
 * application's title, or a default while no application exists. The exception variants build
 * their text with ExceptionBoxText's full stop, and fall back to an empty box when the text can't
 * be made.
 */
#include "win32/errorbox.h"

#include <new>
#include <vector>

#include "win32/app.h"
#include "win32/thread_windows.h"
#include "win32/widetext.h"

namespace tamsork {
namespace {

// The title before any application exists: the box of a failure to create
// the application itself.
constexpr wchar_t kDefaultTitle[] = L"tamsork";

void ShowBoxText(const wchar_t* text) noexcept {
    const wchar_t* caption = Application ? Application->Title().c_str() : kDefaultTitle;
    ApplicationMessageBox(text, caption, MB_OK | MB_ICONERROR);
}

}  // namespace

std::wstring ExceptionBoxText(std::wstring_view message) {
    std::wstring text(message);
    if (!text.empty() && text.back() > L'.') text += L'.';
    return text;
}

int ApplicationMessageBox(const wchar_t* text, const wchar_t* caption, UINT flags) noexcept {
    HWND owner = Application ? Application->Handle() : nullptr;
    HWND active = GetActiveWindow();
    std::vector<HWND> disabled;
    try {
        disabled = EnabledThreadWindows();
    } catch (...) {
        disabled.clear();  // out of memory: the box is modal to its owner only
    }
    // The owner is skipped because MessageBoxW disables it itself. The others are enabled again in
    // reverse order, and only while they still exist.
    for (HWND w : disabled)
        if (w != owner) EnableWindow(w, FALSE);
    int result = MessageBoxW(owner, text, caption, flags);
    for (auto it = disabled.rbegin(); it != disabled.rend(); ++it)
        if (*it != owner && IsWindow(*it)) EnableWindow(*it, TRUE);
    if (active && IsWindow(active)) SetActiveWindow(active);
    return result;
}

void ShowExceptionBox(const Exception& e) noexcept {
    try {
        ShowBoxText(ExceptionBoxText(ToWide(e.Message())).c_str());
    } catch (...) {
        ShowBoxText(L"");  // out of memory for the text
    }
}

void ShowErrorBox(const DisplayText& text) noexcept {
    try {
        ShowBoxText(ToWide(text).c_str());
    } catch (...) {
        ShowBoxText(L"");
    }
}

void ShowCurrentException() noexcept {
    try {
        // Rethrowing the handled exception lets the catch clauses below sort it by type.
        throw;
    } catch (const Exception& e) {
        ShowExceptionBox(e);
    } catch (const std::bad_alloc&) {
        // The text is a literal, so no allocation is needed to show it.
        ShowBoxText(L"メモリが不足しています.");
    } catch (...) {
        ShowBoxText(L"");
    }
}

}  // namespace tamsork
