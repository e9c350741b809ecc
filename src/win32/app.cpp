#include "win32/app.h"

#include "core/errors.h"

namespace tamsork {

TApplication* Application = nullptr;

namespace {

constexpr wchar_t kClassName[] = L"TApplication";

HICON MainIcon(HINSTANCE instance) {
    HICON icon = LoadIconW(instance, L"MAINICON");
    return icon ? icon : LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
}

}  // namespace

void RegisterWindowClass(HINSTANCE instance, const wchar_t* name, WindowProcedure procedure, HICON icon,
                         HBRUSH background, int windowExtra) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    if (GetClassInfoExW(instance, name, &wc)) return;
    wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.cbWndExtra = windowExtra;
    wc.hInstance = instance;
    wc.hIcon = icon;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    if (!RegisterClassExW(&wc)) throw Exception(DisplayText().Utf8("ウィンドウクラスを登録できません"));
}

TApplication::TApplication(HINSTANCE instance) : instance_(instance) {
    RegisterWindowClass(instance, kClassName, WindowBase::Procedure, MainIcon(instance));
    // Zero size at the centre of the screen: never seen, yet a visible
    // unowned window, so it has the taskbar button, and message boxes that
    // it owns come up in the middle of the screen.
    int x = GetSystemMetrics(SM_CXSCREEN) / 2;
    int y = GetSystemMetrics(SM_CYSCREEN) / 2;
    window_.Reset(CreateWindowExW(0, kClassName, title_.c_str(),
                                  WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS, x, y, 0, 0,
                                  nullptr, nullptr, instance, static_cast<WindowBase*>(this)));
    if (!window_.Get()) throw Exception(DisplayText().Utf8("ウィンドウを作成できません"));
    Application = this;
}

TApplication::~TApplication() {
    if (Application == this) Application = nullptr;
}

void TApplication::SetTitle(const std::wstring& title) {
    title_ = title;
    SetWindowTextW(window_.Get(), title_.c_str());
}

void TApplication::Run() {
    if (!mainForm_) return;
    ShowWindow(window_.Get(), SW_SHOWNOACTIVATE);
    ShowWindow(mainForm_, SW_SHOWNORMAL);
    UpdateWindow(mainForm_);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (IsWindow(mainForm_) && IsDialogMessageW(mainForm_, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void TApplication::Terminate() { PostQuitMessage(0); }

LRESULT TApplication::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        // The taskbar button's Close: the main form decides.
        if (mainForm_ && IsWindow(mainForm_)) PostMessageW(mainForm_, WM_CLOSE, 0, 0);
        return 0;
    case WM_SETFOCUS: {
        // Activated through the taskbar button: pass on to the window the
        // user works in.
        HWND popup = GetLastActivePopup(window);
        if (popup == window) popup = mainForm_;
        if (popup && IsWindowVisible(popup) && IsWindowEnabled(popup)) SetFocus(popup);
        return 0;
    }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace tamsork
