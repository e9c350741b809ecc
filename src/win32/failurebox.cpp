#include "win32/failurebox.h"

#include <algorithm>
#include <vector>

#include "win32/app.h"
#include "win32/dialog_template.h"
#include "win32/dpi.h"
#include "win32/errorbox.h"
#include "win32/handles.h"
#include "win32/thread_windows.h"

namespace tamsork {
namespace {

constexpr wchar_t kDefaultTitle[] = L"tamsork";

// The frame, the icon and OK; the edit control is made in WM_INITDIALOG,
// once it is known whether the text needs a scroll bar.
DialogTemplate FailureTemplate() {
    DialogTemplate t;
    t.Add(kFailureIconId, DialogTemplate::kStatic, WS_CHILD | WS_VISIBLE | SS_ICON);
    t.Add(IDOK, DialogTemplate::kButton, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON);
    return t;
}

struct Box {
    std::wstring text;  // lines separated by "\r\n", as the edit control wants them
    const wchar_t* caption;
    HFONT font;
    int dpi;            // of the window the box belongs to
    RECT work;          // the work area the box must fit in
    bool information;   // the information icon instead of the stop icon
};

// A read-only multi-line edit control holding the text, width pixels wide,
// with a scroll bar and a frame when scroll is true.
HWND MakeText(HWND dialog, const Box& box, int width, bool scroll) {
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL;
    if (scroll) style |= WS_VSCROLL;
    HWND edit = CreateWindowExW(scroll ? WS_EX_CLIENTEDGE : 0, L"EDIT", L"", style, 0, 0, width, 100, dialog,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFailureTextId)),
                                GetModuleHandleW(nullptr), nullptr);
    if (!edit) return nullptr;
    if (box.font) SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(box.font), FALSE);
    SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(0, 0));
    SetWindowTextW(edit, box.text.c_str());
    // Keep it after OK in the tab order: OK has the focus first.
    SetWindowPos(edit, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return edit;
}

// Measures the text, makes its control and places everything, in pixels
// derived from the font as dialog units are.
bool ArrangeBox(HWND dialog, const Box& box) {
    SetWindowTextW(dialog, box.caption);
    HWND icon = GetDlgItem(dialog, kFailureIconId);
    HWND ok = GetDlgItem(dialog, IDOK);
    const WORD iconName = box.information ? 32516 /* IDI_ASTERISK */ : 32513 /* IDI_HAND */;
    SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, MAKEINTRESOURCEW(iconName))), 0);
    SetWindowTextW(ok, L"OK");
    if (box.font) SendMessageW(ok, WM_SETFONT, reinterpret_cast<WPARAM>(box.font), FALSE);

    WindowDC windowDC(dialog);
    const HDC dc = windowDC.Get();
    SelectedObject selected(dc, box.font ? box.font : GetStockObject(DEFAULT_GUI_FONT));
    SIZE letters{};
    GetTextExtentPoint32W(dc, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const int unitX = std::max<int>(1, (letters.cx / 26 + 1) / 2);  // average character width
    const int unitY = std::max<int>(1, letters.cy);
    const int lineHeight = std::max<int>(1, metrics.tmHeight);
    auto dx = [&](int du) { return MulDiv(du, unitX, 4); };
    auto dy = [&](int du) { return MulDiv(du, unitY, 8); };

    const int margin = dx(8), top = dy(8), gap = dx(10), vgap = dy(8);
    const int buttonWidth = dx(50), buttonHeight = dy(14);
    const int iconWidth = SystemMetricForDpi(SM_CXICON, box.dpi), iconHeight = SystemMetricForDpi(SM_CYICON, box.dpi);
    const int workWidth = box.work.right - box.work.left, workHeight = box.work.bottom - box.work.top;

    RECT chrome{0, 0, 0, 0};
    AdjustWindowRectForDpi(chrome, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)),
                           static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)), box.dpi);
    const int chromeWidth = chrome.right - chrome.left, chromeHeight = chrome.bottom - chrome.top;
    const int maxTextHeight = std::max<int>(lineHeight, workHeight - chromeHeight - top - vgap - buttonHeight - top);
    const int maxTextWidth = std::max<int>(dx(120), workWidth / 2);

    // As wide as the longest line, up to half the work area; the control
    // wraps what is longer.
    RECT lines{0, 0, 0, 0};
    DrawTextW(dc, box.text.c_str(), static_cast<int>(box.text.size()), &lines,
              DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
    int textWidth = std::clamp<int>(lines.right - lines.left + dx(2), dx(40), maxTextWidth);

    HWND text = MakeText(dialog, box, textWidth, false);
    if (!text) return false;
    int textHeight = static_cast<int>(SendMessageW(text, EM_GETLINECOUNT, 0, 0)) * lineHeight + 2;
    if (textHeight > maxTextHeight) {
        // Too long for the screen: a scrolled control of the greatest height.
        DestroyWindow(text);
        textWidth += SystemMetricForDpi(SM_CXVSCROLL, box.dpi) + 2 * SystemMetricForDpi(SM_CXEDGE, box.dpi);
        text = MakeText(dialog, box, textWidth, true);
        if (!text) return false;
        textHeight = maxTextHeight;
    }

    const int bodyHeight = std::max<int>(iconHeight, textHeight);
    const int clientWidth =
        std::min<int>(workWidth - chromeWidth, std::max<int>(margin + iconWidth + gap + textWidth + margin,
                                                            buttonWidth + 2 * margin));
    const int buttonsTop = top + bodyHeight + vgap;
    const int clientHeight = buttonsTop + buttonHeight + top;

    SetWindowPos(icon, nullptr, margin, top, iconWidth, iconHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(text, nullptr, margin + iconWidth + gap, top, textWidth, textHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(ok, nullptr, (clientWidth - buttonWidth) / 2, buttonsTop, buttonWidth, buttonHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);

    const int width = clientWidth + chromeWidth, height = clientHeight + chromeHeight;
    const int left = box.work.left + std::max(0, (workWidth - width) / 2);
    const int topEdge = box.work.top + std::max(0, (workHeight - height) / 2);
    SetWindowPos(dialog, nullptr, left, topEdge, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    switch (message) {
    case WM_INITDIALOG:
        if (!ArrangeBox(dialog, *reinterpret_cast<const Box*>(lParam))) {
            EndDialog(dialog, -1);
            return TRUE;
        }
        SendMessageW(dialog, DM_SETDEFID, IDOK, 0);
        SetFocus(GetDlgItem(dialog, IDOK));
        return FALSE;  // the focus is set
    case WM_COMMAND:
        // OK, Enter (also in the text) and Escape.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:  // the close box, Alt+F4, Escape in the text
        EndDialog(dialog, IDOK);
        return TRUE;
    }
    return FALSE;
}

// The work area of the monitor that shows the program.
RECT WorkArea(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info)) return info.rcWork;
    RECT r{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    return r;
}

}  // namespace

void ShowFailureBox(const std::wstring& text, bool information) noexcept {
    const wchar_t* caption = Application ? Application->Title().c_str() : kDefaultTitle;
    try {
        HWND owner = Application ? Application->Handle() : nullptr;
        HWND active = GetActiveWindow();
        HWND shown = active ? active : (Application ? Application->MainForm() : nullptr);
        // At the DPI of the window it belongs to.
        const int dpi = WindowDpi(shown);
        FontHandle font(CreateMessageFont(dpi));
        Box box{{}, caption, font.Get(), dpi, WorkArea(shown), information};
        box.text.reserve(text.size() + text.size() / 16);
        for (wchar_t c : text) {
            if (c == L'\n') box.text += L'\r';
            box.text += c;
        }
        static const DialogTemplate dialogTemplate = FailureTemplate();
        const std::vector<HWND> disabled = EnabledThreadWindows();
        for (HWND w : disabled)
            if (w != owner) EnableWindow(w, FALSE);
        INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialogTemplate.Get(), owner, &DialogProc,
                                                 reinterpret_cast<LPARAM>(&box));
        for (auto it = disabled.rbegin(); it != disabled.rend(); ++it)
            if (*it != owner && IsWindow(*it)) EnableWindow(*it, TRUE);
        if (active && IsWindow(active)) SetActiveWindow(active);
        if (result == IDOK) return;
    } catch (...) {
        // out of memory: the message box below
    }
    ApplicationMessageBox(text.c_str(), caption, MB_OK | (information ? MB_ICONINFORMATION : MB_ICONERROR));
}

}  // namespace tamsork
