// The floor for start-up with what the layout needs of the system: the
// same one window as minwin.cpp, with the common controls version 6 (by the
// manifest), the form font "ＭＳ Ｐゴシック" and one control of each class
// the main window uses. No files, no registry.
#include <windows.h>
#include <commctrl.h>

#include "minimal_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    HWND window = tamsork::bench::MakeMinimalWindow(instance);
    if (!window) return 1;
    HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"ＭＳ Ｐゴシック");
    struct Control { const wchar_t* cls; const wchar_t* text; DWORD style; int x, y, w, h; };
    const Control list[] = {
        {L"EDIT", L"readme", ES_MULTILINE | WS_VSCROLL, 0, 0, 437, 393},
        {L"STATIC", L"status", 0, 4, 400, 33, 12},
        {PROGRESS_CLASSW, L"", 0, 4, 416, 429, 17},
        {L"BUTTON", L"アップデート", BS_PUSHBUTTON, 4, 436, 173, 21},
        {L"BUTTON", L"終了", BS_PUSHBUTTON, 352, 436, 81, 21},
    };
    for (const Control& c : list) {
        HWND control = CreateWindowExW(0, c.cls, c.text, WS_CHILD | WS_VISIBLE | c.style, c.x, c.y, c.w, c.h, window,
                                       nullptr, instance, nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    tamsork::bench::ShowAndRun(window);
    DeleteObject(font);
    return 0;
}
