/*
 * Tests AskBackupQuestion by running it on the test thread while a second thread polls that
 * thread's windows for the visible dialog, then reads its controls or sends it keys and clicks.
 * The Windows fixture gives the box two visible top-level windows: owner is passed to
 * AskBackupQuestion and other is unrelated, and both must be disabled while the box is open and
 * enabled again after it. Every drive callback ends by posting an answer, because
 * AskBackupQuestion only returns once the box is answered or closed, and Ask joins the driver
 * thread only after that.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <thread>

#include "win32/backupdialog.h"

using namespace tamsork;

namespace {

// The line feed splits the text into two lines, which the layout test measures.
const std::wstring kQuestion = L"表.datのバックアップを取りますか？\n*アンインストーラーでは削除されません。";

// GetWindowTextW returns the count it copied, at most 1023 here, and 0 on failure, which gives an
// empty string.
std::wstring Text(HWND w) {
    wchar_t buf[1024];
    int n = GetWindowTextW(w, buf, 1024);
    return std::wstring(buf, n);
}

// thread is the id whose windows are searched; dialog is filled in by FindDialog on the driver
// thread and read by the test thread only after the join.
struct FoundDialog {
    DWORD thread;
    HWND dialog = nullptr;
};

// "#32770" is the system dialog class; only a visible one counts, and returning FALSE stops the
// enumeration at the first match.
BOOL CALLBACK FindDialog(HWND w, LPARAM p) {
    wchar_t cls[64];
    GetClassNameW(w, cls, 64);
    if (std::wstring(cls) == L"#32770" && IsWindowVisible(w)) {
        reinterpret_cast<FoundDialog*>(p)->dialog = w;
        return FALSE;
    }
    return TRUE;
}

// Plain top-level windows standing for the program's own.
class Windows : public ::testing::Test {
protected:
    // other belongs to the same thread but is not passed in, so it shows whether the box disables
    // every window of the thread or only its owner.
    HWND owner = nullptr, other = nullptr;

    void SetUp() override {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"BackupDialogTestOwner";
        // A second RegisterClassW in a later test fails because the class already exists, but the
        // class stays usable, so the result is ignored.
        RegisterClassW(&wc);
        owner = CreateWindowExW(0, wc.lpszClassName, L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                                nullptr, nullptr, wc.hInstance, nullptr);
        other = CreateWindowExW(0, wc.lpszClassName, L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 320, 0, 300, 200,
                                nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_TRUE(owner && other);
    }
    void TearDown() override {
        DestroyWindow(other);
        DestroyWindow(owner);
    }

    // Asks text; a second thread waits for the box, hands it to drive, and
    // returns. drive runs while the box is open on this thread.
    int Ask(const std::wstring& text, const std::function<void(HWND)>& drive) {
        // The thread id is the test thread's own, because AskBackupQuestion builds the box on the
        // thread that calls it.
        FoundDialog found{GetCurrentThreadId()};
        std::thread driver([&] {
            // Up to 3000 polls 10 ms apart, about 30 seconds, before giving up.
            for (int i = 0; i < 3000 && !found.dialog; ++i) {
                Sleep(10);
                EnumThreadWindows(found.thread, &FindDialog, reinterpret_cast<LPARAM>(&found));
            }
            if (found.dialog) drive(found.dialog);
        });
        // Blocks in the box's modal loop; the messages the driver thread posts are handled here.
        int answer = AskBackupQuestion(owner, text);
        driver.join();
        // Read only after the join, so the driver thread can no longer be writing it.
        EXPECT_TRUE(found.dialog != nullptr);
        return answer;
    }
};

// Keys are posted to the control that has the focus in the dialog's thread, falling back to the
// dialog itself. In lParam, bits 0 to 15 hold a repeat count of 1 and bits 16 to 23 the scan code,
// and flags can add bit 29 (Alt held). The key-up message also sets bits 30 and 31, the
// previous-state and transition flags.
void Key(HWND dialog, UINT down, UINT up, WPARAM key, LPARAM flags = 0) {
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &gui);
    HWND target = gui.hwndFocus ? gui.hwndFocus : dialog;
    // Map type 0 turns the virtual key into its scan code.
    UINT scan = MapVirtualKeyW(static_cast<UINT>(key), 0);
    PostMessageW(target, down, key, 1 | (scan << 16) | flags);
    PostMessageW(target, up, key, 1 | (scan << 16) | flags | 0xC0000000);
}

// Waits (up to half a minute) until control has the focus in dialog's thread.
bool WaitForFocus(HWND dialog, HWND control) {
    // Polls every 10 ms, 3000 times.
    for (int i = 0; i < 3000; ++i) {
        GUITHREADINFO gui{};
        gui.cbSize = sizeof gui;
        if (GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &gui) && gui.hwndFocus == control) return true;
        Sleep(10);
    }
    return false;
}

RECT Rect(HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    return r;
}

TEST_F(Windows, BackupQuestionLooksAsAWarningBoxAndDisablesTheProgram) {
    struct Seen {
        std::wstring caption, text, yes, no, cancel;
        RECT dialog, body, yesRect, noRect, cancelRect;
        HICON icon;
        LRESULT defId;
        bool yesIsDefault, yesHasFocus, ownerEnabled, otherEnabled, hasFont;
    } seen{};
    // Everything is read inside drive while the box is still open; the last step clicks No, so the
    // answer must be IDNO.
    int answer = Ask(kQuestion, [&](HWND d) {
        seen.caption = Text(d);
        seen.text = Text(GetDlgItem(d, kBackupTextId));
        seen.yes = Text(GetDlgItem(d, IDYES));
        seen.no = Text(GetDlgItem(d, IDNO));
        seen.cancel = Text(GetDlgItem(d, IDCANCEL));
        seen.dialog = Rect(d);
        seen.body = Rect(GetDlgItem(d, kBackupTextId));
        seen.yesRect = Rect(GetDlgItem(d, IDYES));
        seen.noRect = Rect(GetDlgItem(d, IDNO));
        seen.cancelRect = Rect(GetDlgItem(d, IDCANCEL));
        // STM_GETICON returns the icon handle that the static control shows.
        seen.icon = reinterpret_cast<HICON>(SendMessageW(GetDlgItem(d, kBackupIconId), STM_GETICON, 0, 0));
        // DM_GETDEFID puts DC_HASDEFID in the high word and the default button's id in the low
        // word.
        seen.defId = SendMessageW(d, DM_GETDEFID, 0, 0);
        seen.yesIsDefault = (GetWindowLongW(GetDlgItem(d, IDYES), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
        GUITHREADINFO gui{};
        gui.cbSize = sizeof gui;
        GetGUIThreadInfo(GetWindowThreadProcessId(d, nullptr), &gui);
        seen.yesHasFocus = gui.hwndFocus == GetDlgItem(d, IDYES);
        seen.ownerEnabled = IsWindowEnabled(owner);
        seen.otherEnabled = IsWindowEnabled(other);
        seen.hasFont = SendMessageW(GetDlgItem(d, kBackupTextId), WM_GETFONT, 0, 0) != 0;
        PostMessageW(GetDlgItem(d, IDNO), BM_CLICK, 0, 0);
    });

    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(seen.caption, L"警告");
    EXPECT_EQ(seen.text, kQuestion);
    EXPECT_EQ(seen.yes, L"はい(&Y)");
    EXPECT_EQ(seen.no, L"いいえ(&N)");
    EXPECT_EQ(seen.cancel, L"キャンセル");
    // The stock warning icon is a shared handle, so LoadIconA returns the same value the box uses.
    EXPECT_EQ(seen.icon, LoadIconA(nullptr, IDI_WARNING));
    EXPECT_TRUE(seen.hasFont);
    // Left to right on one row, below the text.
    EXPECT_LT(seen.yesRect.right, seen.noRect.left);
    EXPECT_LT(seen.noRect.right, seen.cancelRect.left);
    EXPECT_EQ(seen.yesRect.top, seen.noRect.top);
    EXPECT_EQ(seen.noRect.top, seen.cancelRect.top);
    EXPECT_GT(seen.yesRect.top, seen.body.bottom);
    EXPECT_EQ(seen.defId, MAKELRESULT(IDYES, DC_HASDEFID));
    EXPECT_TRUE(seen.yesIsDefault);
    EXPECT_TRUE(seen.yesHasFocus);
    // Centred on the screen.
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // The box is centred when left plus right equals the screen width. For example, with a
    // 1920-pixel screen and a 400-pixel box, left is 760 and right is 1160, which sum to 1920; the
    // tolerance of 1 covers an odd remainder.
    EXPECT_NEAR(seen.dialog.left + seen.dialog.right, sw, 1);
    EXPECT_NEAR(seen.dialog.top + seen.dialog.bottom, sh, 1);
    // Two lines, broken at the line feed.
    HDC dc = GetDC(nullptr);
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    ReleaseDC(nullptr, dc);
    // Each line is allowed three quarters of the screen font's height, so a smaller dialog font
    // still passes. With tmHeight 16, each line needs 12 pixels and the body needs 24.
    EXPECT_GE(seen.body.bottom - seen.body.top, 2 * (tm.tmHeight * 3 / 4));
    EXPECT_FALSE(seen.ownerEnabled);
    EXPECT_FALSE(seen.otherEnabled);
    // After the box closes, both windows are enabled again.
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_TRUE(IsWindowEnabled(other));
}

TEST_F(Windows, BackupQuestionWrapsAtHalfTheScreensWidth) {
    std::wstring name;
    // 60 copies of a four-character word give 240 wide characters, enough that the text must wrap.
    for (int i = 0; i < 60; ++i) name += L"長い名前";
    RECT body{}, oneLine{};
    Ask(name + L"のバックアップを取りますか？\n*アンインストーラーでは削除されません。", [&](HWND d) {
        body = Rect(GetDlgItem(d, kBackupTextId));
        PostMessageW(GetDlgItem(d, IDCANCEL), BM_CLICK, 0, 0);
    });
    Ask(L"a", [&](HWND d) {
        oneLine = Rect(GetDlgItem(d, kBackupTextId));
        PostMessageW(GetDlgItem(d, IDCANCEL), BM_CLICK, 0, 0);
    });
    EXPECT_LE(body.right - body.left, GetSystemMetrics(SM_CXSCREEN) / 2);
    // The wrapped width must reach within 40 pixels of half the screen, so the text is not wrapped
    // much narrower than that.
    EXPECT_GT(body.right - body.left, GetSystemMetrics(SM_CXSCREEN) / 2 - 40);
    // Compared with a one-line body, the wrapped text must be at least four lines tall.
    EXPECT_GE(body.bottom - body.top, 4 * (oneLine.bottom - oneLine.top));
}

// Each case opens a fresh box. Enter chooses the default button (Yes); Escape, Alt+F4 and the
// close command all cancel. A letter sent as WM_CHAR or WM_SYSCHAR to a button acts as that
// button's mnemonic, and 1 << 29 marks Alt as held.
TEST_F(Windows, BackupQuestionAnswersByKeysButtonsAndClosing) {
    struct Case {
        const char* what;
        std::function<void(HWND)> act;
        int answer;
    } cases[] = {
        {"Enter", [](HWND d) { Key(d, WM_KEYDOWN, WM_KEYUP, VK_RETURN); }, IDYES},
        {"Escape", [](HWND d) { Key(d, WM_KEYDOWN, WM_KEYUP, VK_ESCAPE); }, IDCANCEL},
        {"Alt+F4", [](HWND d) { Key(d, WM_SYSKEYDOWN, WM_SYSKEYUP, VK_F4, 1 << 29); }, IDCANCEL},
        {"close box", [](HWND d) { PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL},
        {"N", [](HWND d) { PostMessageW(GetDlgItem(d, IDYES), WM_CHAR, L'n', 0); }, IDNO},
        {"Alt+Y", [](HWND d) { PostMessageW(GetDlgItem(d, IDYES), WM_SYSCHAR, L'y', 1 << 29); }, IDYES},
        {"Tab, Enter", [](HWND d) {
             // Tab moves the focus from Yes, the first button, to No.
             Key(d, WM_KEYDOWN, WM_KEYUP, VK_TAB);
             // Enter goes to the control with the focus: once Tab has moved it.
             ASSERT_TRUE(WaitForFocus(d, GetDlgItem(d, IDNO)));
             Key(d, WM_KEYDOWN, WM_KEYUP, VK_RETURN);
         }, IDNO},
        {"click はい", [](HWND d) { PostMessageW(GetDlgItem(d, IDYES), BM_CLICK, 0, 0); }, IDYES},
        {"click キャンセル", [](HWND d) { PostMessageW(GetDlgItem(d, IDCANCEL), BM_CLICK, 0, 0); }, IDCANCEL},
    };
    for (const Case& c : cases) EXPECT_EQ(Ask(kQuestion, c.act), c.answer) << c.what;
}

}  // namespace
