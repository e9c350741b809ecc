/*
 * Asks the update run's backup question in a dialog built in memory, whose Japanese caption and
 * buttons do not depend on the system's language. AskBackupQuestion builds the template once. It
 * creates the message font at the owner's DPI and disables the program's other windows for as long
 * as the box is up. Then it runs the dialog with a Layout passed through lParam. On WM_INITDIALOG,
 * DialogProc hands that Layout to ArrangeDialog, which fills the texts and places every control in
 * pixels. A click on any of the three buttons ends the dialog with that button's id, which is also
 * the answer returned.
 */
#include "win32/backupdialog.h"

#include <algorithm>
#include <vector>

#include "core/errors.h"
#include "win32/dialog_template.h"
#include "win32/dpi.h"
#include "win32/handles.h"
#include "win32/thread_windows.h"
#include "win32/update_files.h"
#include "win32/widetext.h"

namespace tamsork {
namespace {

// The frame and five empty controls, which WM_INITDIALOG fills, measures
// and places in pixels.
DialogTemplate BackupTemplate() {
    DialogTemplate t;
    t.Add(kBackupIconId, DialogTemplate::kStatic, WS_CHILD | WS_VISIBLE | SS_ICON);
    t.Add(kBackupTextId, DialogTemplate::kStatic, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX);
    t.Add(kBackupYesId, DialogTemplate::kButton, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON);
    t.Add(kBackupNoId, DialogTemplate::kButton, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON);
    t.Add(kBackupCancelId, DialogTemplate::kButton, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON);
    return t;
}

// Reaches DialogProc only as the WM_INITDIALOG lParam, so text and font must outlive the dialog;
// AskBackupQuestion keeps both on its stack until the box has closed.
struct Layout {
    const std::wstring* text;
    HFONT font;
    int dpi;  // the owner's
};

// DT_CALCRECT measures without drawing: the width is capped at wrapWidth with word breaks, and the
// height grows by one line for each wrapped line.
SIZE TextSize(HDC dc, const std::wstring& s, int wrapWidth) {
    RECT r{0, 0, wrapWidth, 0};
    DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &r,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// Fills the dialog's texts and places everything, in pixels derived from
// the font as dialog units are.
void ArrangeDialog(HWND dialog, const Layout& layout) {
    const wchar_t* captions[3] = {L"はい(&Y)", L"いいえ(&N)", L"キャンセル"};
    const int ids[3] = {kBackupYesId, kBackupNoId, kBackupCancelId};

    SetWindowTextW(dialog, L"警告");
    HWND text = GetDlgItem(dialog, kBackupTextId);
    HWND icon = GetDlgItem(dialog, kBackupIconId);
    SetWindowTextW(text, layout.text->c_str());
    SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, IDI_WARNING)), 0);
    for (int i = 0; i < 3; ++i) SetWindowTextW(GetDlgItem(dialog, ids[i]), captions[i]);
    if (layout.font) {
        for (int id : {kBackupTextId, kBackupYesId, kBackupNoId, kBackupCancelId})
            SendMessageW(GetDlgItem(dialog, id), WM_SETFONT, reinterpret_cast<WPARAM>(layout.font), FALSE);
    }

    WindowDC windowDC(dialog);
    const HDC dc = windowDC.Get();
    SelectedObject selected(dc, layout.font ? layout.font : GetStockObject(DEFAULT_GUI_FONT));
    SIZE letters{};
    GetTextExtentPoint32W(dc, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters);
    // Rounds half the average width of the 52 letters. For example, a total of 312 pixels gives
    // 312/26 = 12, then (12+1)/2 = 6 pixels per unit.
    const int unitX = std::max<int>(1, (letters.cx / 26 + 1) / 2);  // average character width
    const int unitY = std::max<int>(1, letters.cy);
    // A horizontal dialog unit is a quarter of unitX and a vertical one an eighth of unitY. With
    // unitX 6, dx(50) = MulDiv(50, 6, 4) = 75; with unitY 15, dy(14) = 26.
    auto dx = [&](int du) { return MulDiv(du, unitX, 4); };
    auto dy = [&](int du) { return MulDiv(du, unitY, 8); };

    const SIZE body = TextSize(dc, *layout.text, GetSystemMetrics(SM_CXSCREEN) / 2);
    // Each button is at least 50 units wide, or wider by its widest caption plus 8 units, so that
    // all three come out the same width.
    int buttonWidth = dx(50);
    for (const wchar_t* c : captions) {
        SIZE s = TextSize(dc, c, 10000);
        buttonWidth = std::max<int>(buttonWidth, s.cx + dx(8));
    }

    const int margin = dx(8), top = dy(8), gap = dx(10), vgap = dy(10);
    const int buttonHeight = dy(14), buttonGap = dx(4);
    const int iconSize = SystemMetricForDpi(SM_CXICON, layout.dpi);
    const int iconHeight = SystemMetricForDpi(SM_CYICON, layout.dpi);
    const int rowWidth = 3 * buttonWidth + 2 * buttonGap;
    // The client area is as wide as the wider of the icon-and-text row and the button row, each
    // with a margin on both sides.
    const int clientWidth = std::max<int>(margin + iconSize + gap + body.cx + margin, rowWidth + 2 * margin);
    const int buttonsTop = top + std::max<int>(iconHeight, body.cy) + vgap;
    const int clientHeight = buttonsTop + buttonHeight + top;

    SetWindowPos(icon, nullptr, margin, top, iconSize, iconHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(text, nullptr, margin + iconSize + gap, top, body.cx, body.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    // Centres the button row; when the text row is the wider one, the spare width is split evenly
    // on both sides.
    int x = (clientWidth - rowWidth) / 2;
    for (int id : ids) {
        SetWindowPos(GetDlgItem(dialog, id), nullptr, x, buttonsTop, buttonWidth, buttonHeight,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        x += buttonWidth + buttonGap;
    }

    // Turns the client size into the window size at the owner's DPI, then centres the window on
    // the primary screen.
    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustWindowRectForDpi(frame, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)),
                           static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)), layout.dpi);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    SetWindowPos(dialog, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    switch (message) {
    case WM_INITDIALOG:
        ArrangeDialog(dialog, *reinterpret_cast<const Layout*>(lParam));
        // Makes Yes the default button, so Enter answers Yes.
        SendMessageW(dialog, DM_SETDEFID, kBackupYesId, 0);
        SetFocus(GetDlgItem(dialog, kBackupYesId));
        return FALSE;  // the focus is set
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        // BN_CLICKED is zero, so Escape's IDCANCEL command, which the dialog manager sends, also
        // passes here and ends the box with Cancel.
        if (HIWORD(wParam) == BN_CLICKED && (id == kBackupYesId || id == kBackupNoId || id == kBackupCancelId)) {
            EndDialog(dialog, id);
            return TRUE;
        }
        return FALSE;
    }
    case WM_CLOSE:
        EndDialog(dialog, kBackupCancelId);
        return TRUE;
    }
    return FALSE;
}

// Disables, and afterwards enables again, the enabled windows of the
// program that the dialog would leave usable: the visible top-level windows
// of this thread other than the owner (which the dialog disables itself),
// and the windows that own the owner (a hidden application window).
class OtherWindowsDisabled {
public:
    // Collects the windows first and disables them only afterwards, so a throw from the vector
    // leaves every window as it was.
    explicit OtherWindowsDisabled(HWND owner) : owner_(owner) {
        // Out of memory here: thrown before anything is disabled.
        for (HWND w : EnabledThreadWindows())
            if (w != owner_) disabled_.push_back(w);
        // Walks the owner's chain of owners upward and skips any window already taken from the
        // thread's list, so that none is counted twice.
        for (HWND w = owner ? GetWindow(owner, GW_OWNER) : nullptr; w; w = GetWindow(w, GW_OWNER))
            if (IsWindowEnabled(w) && std::find(disabled_.begin(), disabled_.end(), w) == disabled_.end())
                disabled_.push_back(w);
        for (HWND w : disabled_) EnableWindow(w, FALSE);
    }
    ~OtherWindowsDisabled() {
        // Re-enables only windows that still exist, since one may have been destroyed while the
        // box was open.
        for (HWND w : disabled_)
            if (IsWindow(w)) EnableWindow(w, TRUE);
    }
    OtherWindowsDisabled(const OtherWindowsDisabled&) = delete;
    OtherWindowsDisabled& operator=(const OtherWindowsDisabled&) = delete;

private:
    HWND owner_;
    std::vector<HWND> disabled_;
};

}  // namespace

int AskBackupQuestion(HWND owner, const std::wstring& text) {
    // Built on the first call and reused by every later one.
    static const DialogTemplate dialogTemplate = BackupTemplate();
    // At the DPI of the window it belongs to.
    const int dpi = WindowDpi(owner);
    FontHandle font(CreateMessageFont(dpi));
    Layout layout{&text, font.Get(), dpi};
    INT_PTR answer;
    {
        // The scope closes before the answer is checked, so the windows are enabled again before
        // any throw.
        OtherWindowsDisabled others(owner);
        answer = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialogTemplate.Get(), owner, &DialogProc,
                                         reinterpret_cast<LPARAM>(&layout));
    }
    // Any other value, such as the -1 or 0 that DialogBoxIndirectParamW gives on failure, throws
    // rather than inventing an answer.
    if (answer == kBackupYesId || answer == kBackupNoId || answer == kBackupCancelId) return static_cast<int>(answer);
    throw Exception(DisplayText().Utf8(SystemMessage(GetLastError())));
}

}  // namespace tamsork
