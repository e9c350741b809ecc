// The object behind a window of one of our own classes.
//
// A class registered with WindowBase::Procedure as its window procedure,
// whose window is created with the object as CreateWindowExW's last
// argument, is bound to that object at WM_NCCREATE: from then on, every
// message goes to the object's HandleMessage, until WM_NCDESTROY unbinds
// it (after HandleMessage saw it). Messages before WM_NCCREATE, and after
// the object is unbound, go to DefWindowProcW.
#pragma once

#include <windows.h>

namespace tamsork {

class WindowBase {
public:
    WindowBase() = default;
    WindowBase(const WindowBase&) = delete;
    WindowBase& operator=(const WindowBase&) = delete;

    // The window procedure of our classes. No exception crosses into
    // Windows: one that HandleMessage lets out is shown in the exception
    // box (win32/errorbox.h), the message answered with 0, the window kept.
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

protected:
    ~WindowBase() = default;

    // The window's messages; what it doesn't handle goes to DefWindowProcW.
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // At WM_NCCREATE, before HandleMessage sees it: the window is the
    // object's from now on.
    virtual void Bound(HWND window) noexcept { (void)window; }
    // At WM_NCDESTROY, after HandleMessage saw it: the window is gone.
    virtual void Unbound() noexcept {}
};

}  // namespace tamsork
