/*
 * Hands each window message to the WindowBase object kept in the window's GWLP_USERDATA slot.
 */
#include "win32/window_base.h"

#include "win32/errorbox.h"

namespace tamsork {

LRESULT CALLBACK WindowBase::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    WindowBase* self;
    if (message == WM_NCCREATE) {
        // The object pointer arrives as CreateWindowExW's last argument and is stored before Bound
        // and any HandleMessage call.
        self = static_cast<WindowBase*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        if (self) self->Bound(window);
    } else {
        self = reinterpret_cast<WindowBase*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    }
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    LRESULT result = 0;
    try {
        result = self->HandleMessage(window, message, wParam, lParam);
    } catch (...) {
        ShowCurrentException();
        result = 0;
    }
    // Cleared after HandleMessage saw WM_NCDESTROY, so a later message for this handle finds no
    // object and goes to DefWindowProcW.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->Unbound();
    }
    return result;
}

}  // namespace tamsork
