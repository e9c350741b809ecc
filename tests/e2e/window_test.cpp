// The main window and the start-up, seen from outside the process.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <iostream>

#include "harness.h"
#include "win32/resource.h"

using namespace tamsork::e2e;

namespace {

constexpr char kNotInstalled[] = "ゲームが見つかりません。「参照...」でゲームのフォルダーを選んでください。";

// The window's font on this screen: ＭＳ Ｐゴシック, 12-pixel characters
// at 96 DPI, in proportion to the screen's DPI.
HFONT CreateWindowFont() {
    LOGFONTW lf = {};
    lf.lfHeight = -MulDiv(12, ScreenDpi(), 96);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    wcscpy(lf.lfFaceName, L"ＭＳ Ｐゴシック");
    return CreateFontIndirectW(&lf);
}

// The width and height of a label's text in the window's font, as a
// label shows it ("&" taken out, "&&" as one "&").
SIZE LabelTextSize(const std::wstring& text, UINT flags = 0) {
    HFONT font = CreateWindowFont();
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    RECT rc = {0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), -1, &rc, DT_CALCRECT | DT_SINGLELINE | flags);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    return SIZE{rc.right, rc.bottom};
}

// The window font's text height here, measured as the form framework does:
// the height of "0".
int WindowTextHeight() {
    HFONT font = CreateWindowFont();
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size = {};
    GetTextExtentPoint32W(dc, L"0", 1, &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    return size.cy;
}

// Writes a file of mebibytes MiB of 'n' at path.
void WriteMebibytes(const std::wstring& path, int mebibytes) {
    const std::string mebibyte(1u << 20, 'n');
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    for (int i = 0; i < mebibytes; ++i) WriteFile(h, mebibyte.data(), static_cast<DWORD>(mebibyte.size()), &n, nullptr);
    CloseHandle(h);
}

// A position of the layout (pixels for a text height of 12) for this
// screen's text height.
int Scaled(int layoutPixels) { return MulDiv(layoutPixels, WindowTextHeight(), 12); }

// The tests run at the DPI that their Wine prefix sets (LogPixels): 96,
// or what the high-DPI run of the layout tests asks for.
TEST(Display, HasTheDpiOfItsPrefix) { EXPECT_EQ(ScreenDpi(), ExpectedDpi()); }

class MainWindowTest : public testing::Test {
protected:
    TempFolder folder;

    // The update folder: the tool, its init.ini (when given) and readme.txt.
    void Prepare(const std::string& iniUtf8, const std::string& readmeBytes) {
        folder.CopyTool();
        if (!iniUtf8.empty()) folder.Write(L"init.ini", IniFile(iniUtf8));
        folder.Write(L"readme.txt", readmeBytes);
    }
};

TEST_F(MainWindowTest, ReadyWindowLooksAsLaidOut) {
    const std::string readme = Sjis("アップデートのご案内\n\n1行目\r2行目\r\n最後の行");
    Prepare("[INIT]\nTITLE=デモゲーム アップデート\nTEXT=アップデートの準備ができました\nAPPNAME=NoSuchGame\n",
            readme);
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main) << "no main window";

    EXPECT_EQ(Utf8(Text(main)), "デモゲーム アップデート");
    HWND owner = GetWindow(main, GW_OWNER);
    ASSERT_TRUE(owner);
    EXPECT_EQ(Text(owner), L"tamsork");
    EXPECT_EQ(ClassName(owner), L"TApplication");

    // The layout's 437 x 461 for this screen's text height; dialog frame:
    // caption and close box only, not resizable.
    std::cout << "screen " << ScreenDpi() << " DPI, window font text height " << WindowTextHeight() << "\n";
    SIZE client = ClientSize(main);
    EXPECT_EQ(client.cx, Scaled(437));
    EXPECT_EQ(client.cy, Scaled(461));
    LONG style = GetWindowLongW(main, GWL_STYLE);
    LONG exStyle = GetWindowLongW(main, GWL_EXSTYLE);
    EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    EXPECT_TRUE(exStyle & WS_EX_DLGMODALFRAME);
    EXPECT_FALSE(GetMenu(main));

    // Centred on the screen.
    RECT frame = RectInParent(main);
    int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_LE(std::abs(frame.left - (screenW - (frame.right - frame.left)) / 2), 1);
    EXPECT_LE(std::abs(frame.top - (screenH - (frame.bottom - frame.top)) / 2), 1);

    // Every control: class, parent, rectangle in the parent, text, state.
    struct Expected {
        int id;
        const wchar_t* className;
        int parentId;  // 0: the window
        RECT rect;  // in the layout's pixels
        std::string text;
        bool enabled, tabStop;
    };
    const Expected controls[] = {
        {IDC_BOTTOM_PANEL, L"TPanel", 0, {0, 396, 437, 461}, "", true, false},
        {IDC_UPDATE, L"Button", IDC_BOTTOM_PANEL, {4, 40, 4 + 173, 40 + 21}, "アップデート", false, true},
        // The game isn't found: "参照..." beside Update.
        {IDC_BROWSE, L"Button", IDC_BOTTOM_PANEL, {181, 40, 181 + 81, 40 + 21}, "参照...", true, true},
        {IDC_PROGRESS, PROGRESS_CLASSW, IDC_BOTTOM_PANEL, {4, 20, 4 + 429, 20 + 17}, "", true, false},
        {IDC_EXIT, L"Button", IDC_BOTTOM_PANEL, {352, 40, 352 + 81, 40 + 21}, "終了", true, true},
        {IDC_README, L"Edit", 0, {0, 0, 437, 393}, "アップデートのご案内\r\n\r\n1行目\r\n2行目\r\n最後の行", true, true},
    };
    for (const Expected& c : controls) {
        SCOPED_TRACE(c.id);
        HWND control = Control(main, c.id);
        ASSERT_TRUE(control);
        EXPECT_EQ(_wcsicmp(ClassName(control).c_str(), c.className), 0) << Utf8(ClassName(control));
        EXPECT_EQ(GetParent(control), c.parentId ? Control(main, c.parentId) : main);
        // Each edge scaled, as the framework scales a form.
        RECT rc = RectInParent(control);
        EXPECT_EQ(rc.left, Scaled(c.rect.left));
        EXPECT_EQ(rc.top, Scaled(c.rect.top));
        EXPECT_EQ(rc.right, Scaled(c.rect.right));
        EXPECT_EQ(rc.bottom, Scaled(c.rect.bottom));
        EXPECT_EQ(Utf8(Text(control)), c.text);
        EXPECT_EQ(IsWindowEnabled(control) != FALSE, c.enabled);
        EXPECT_EQ((GetWindowLongW(control, GWL_STYLE) & WS_TABSTOP) != 0, c.tabStop);
        EXPECT_TRUE(IsWindowVisible(control));
    }

    // The status line: the not-installed notice (no such game), one line
    // sized to its text.
    HWND label = Control(main, IDC_STATUS);
    ASSERT_TRUE(label);
    EXPECT_EQ(GetParent(label), Control(main, IDC_BOTTOM_PANEL));
    EXPECT_EQ(Utf8(Text(label)), kNotInstalled);
    RECT rc = RectInParent(label);
    SIZE text = LabelTextSize(Wide(kNotInstalled));
    EXPECT_EQ(rc.left, Scaled(4));
    EXPECT_EQ(rc.top, Scaled(4));
    EXPECT_EQ(rc.right - rc.left, text.cx);
    EXPECT_EQ(rc.bottom - rc.top, text.cy);

    // The memo: wrapped, vertical scroll bar, editable.
    LONG memo = GetWindowLongW(Control(main, IDC_README), GWL_STYLE);
    EXPECT_TRUE(memo & ES_MULTILINE);
    EXPECT_TRUE(memo & WS_VSCROLL);
    EXPECT_TRUE(memo & ES_WANTRETURN);
    EXPECT_FALSE(memo & (ES_AUTOHSCROLL | WS_HSCROLL | ES_READONLY));

    // The progress bar at 0 of 0..100.
    HWND progress = Control(main, IDC_PROGRESS);
    EXPECT_EQ(SendMessageW(progress, PBM_GETRANGE, TRUE, 0), 0);
    EXPECT_EQ(SendMessageW(progress, PBM_GETRANGE, FALSE, 0), 100);
    EXPECT_EQ(SendMessageW(progress, PBM_GETPOS, 0, 0), 0);

    // Button1 is disabled: the focus starts on the next in tab order, 参照....
    EXPECT_EQ(Focus(main), Control(main, IDC_BROWSE));

    SaveScreenshot(ArtifactsFolder() + L"\\main-window-not-installed" + DpiSuffix() + L".png", &frame);
    PressCloseBox(main);
    EXPECT_EQ(tool.WaitForExit(), 0u);
}

TEST_F(MainWindowTest, InstalledGameEnablesUpdateWhichTakesTheFocusFirst) {
    std::wstring id = UniqueAppId();
    TempFolder game;
    game.Write(L"data.bin", "old");  // an empty folder would be no install
    InnoSetupEntry entry(id, game.Path());
    Prepare("[INIT]\nTITLE=デモゲーム アップデート\nTEXT=準備&&確認 &Update を押してください\nAPPNAME=" + Utf8(id) +
                "\n[FILES]\nNAME1=data.bin\n",
            Sjis("説明\n"));
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main);
    HWND update = Control(main, IDC_UPDATE), exit = Control(main, IDC_EXIT), memo = Control(main, IDC_README);
    EXPECT_TRUE(IsWindowEnabled(update));
    EXPECT_EQ(Focus(main), update);

    // The status text as configured; "&&" shows as "&", "&U" as an
    // underlined U, and the label is as wide as what is shown.
    HWND label = Control(main, IDC_STATUS);
    EXPECT_EQ(Utf8(Text(label)), "準備&&確認 &Update を押してください");
    RECT rc = RectInParent(label);
    EXPECT_EQ(rc.right - rc.left, LabelTextSize(L"準備&確認 Update を押してください", DT_NOPREFIX).cx);
    EXPECT_EQ(rc.bottom - rc.top, LabelTextSize(L"x").cy);

    const struct { bool shift; HWND then; } steps[] = {
        {false, exit}, {false, memo}, {false, update}, {true, memo}, {true, exit}, {true, update},
    };
    for (const auto& step : steps) {
        PressTab(main, step.shift);
        EXPECT_TRUE(WaitUntil([&] { return Focus(main) == step.then; }))
            << (step.shift ? "Shift+Tab" : "Tab") << ": focus on " << Utf8(Text(Focus(main)));
    }

    RECT frame = RectInParent(main);
    EXPECT_TRUE(SaveScreenshot(ArtifactsFolder() + L"\\main-window" + DpiSuffix() + L".png", &frame));
    Click(exit);
    EXPECT_EQ(tool.WaitForExit(), 0u);
}

TEST_F(MainWindowTest, TabMovesBetweenTheButtonsThatCanTakeTheFocusAndTheMemo) {
    Prepare("[INIT]\nTITLE=t\n", "readme");
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main);
    HWND browse = Control(main, IDC_BROWSE), exit = Control(main, IDC_EXIT), memo = Control(main, IDC_README);
    ASSERT_EQ(Focus(main), browse);
    // Button1 (disabled) and the panel and progress bar (no tab stops) are
    // passed over.
    const struct { bool shift; HWND then; } steps[] = {
        {false, exit}, {false, memo}, {false, browse}, {true, memo}, {true, exit}, {true, browse},
    };
    for (const auto& step : steps) {
        PressTab(main, step.shift);
        EXPECT_TRUE(WaitUntil([&] { return Focus(main) == step.then; }))
            << (step.shift ? "Shift+Tab" : "Tab") << ": focus on " << Utf8(ClassName(Focus(main)));
    }
    PressCloseBox(main);
    EXPECT_EQ(tool.WaitForExit(), 0u);
}

// Enter presses the button that has the focus, as in the form framework the
// window follows; Escape presses none, and Enter in the memo is a new line.
TEST_F(MainWindowTest, EnterPressesTheFocusedButtonAndEscapeNone) {
    Prepare("[INIT]\nTITLE=t\n", "readme");
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main);
    HWND browse = Control(main, IDC_BROWSE), exit = Control(main, IDC_EXIT), memo = Control(main, IDC_README);
    ASSERT_EQ(Focus(main), browse);
    auto picker = [&] {
        for (HWND w : tool.TopLevelWindows())
            if (IsWindowVisible(w) && ClassName(w) == L"#32770") return w;
        return HWND(nullptr);
    };

    PressKey(main, VK_ESCAPE);
    Sync(main);
    EXPECT_FALSE(picker()) << "Escape pressed 参照...";
    PressKey(main, VK_RETURN);
    HWND dialog = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (dialog = picker()) != nullptr; })) << "Enter on 参照... opened no picker";
    Click(Control(dialog, IDCANCEL));
    ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(main) != FALSE && !picker(); }));

    PressTab(main);  // 終了, then the memo
    ASSERT_TRUE(WaitUntil([&] { return Focus(main) == exit; }));
    PressKey(main, VK_ESCAPE);
    PressTab(main);
    ASSERT_TRUE(WaitUntil([&] { return Focus(main) == memo; }));
    PressKey(main, VK_END, {VK_CONTROL});
    PressKey(main, VK_RETURN);
    PressKey(main, VK_ESCAPE);
    Sync(main);
    EXPECT_TRUE(tool.Running());
    EXPECT_TRUE(IsWindowVisible(main));
    EXPECT_EQ(Text(memo), L"readme\r\n");

    PressTab(main, true);
    ASSERT_TRUE(WaitUntil([&] { return Focus(main) == exit; }));
    PressKey(main, VK_RETURN);
    EXPECT_EQ(tool.WaitForExit(), 0u) << "Enter on 終了 did not end the tool";
}

TEST_F(MainWindowTest, EnterOnTheFocusedUpdateButtonRunsTheUpdate) {
    TempFolder game;
    const std::wstring id = UniqueAppId();
    Prepare("[INIT]\nTITLE=t\nAPPNAME=" + Utf8(id) + "\n[FILES]\nNAME1=a.dat\n", "readme");
    folder.Write(L"a.dat", "new a");
    game.Write(L"a.dat", "old a");
    InnoSetupEntry entry(id, game.Path());
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main);
    ASSERT_EQ(Focus(main), Control(main, IDC_UPDATE));
    PressKey(main, VK_RETURN);
    EXPECT_TRUE(WaitUntil([&] { return Utf8(Text(Control(main, IDC_STATUS))) == "完了しました。"; }))
        << tool.Showing();
    EXPECT_EQ(game.Read(L"a.dat"), "new a");
    PressCloseBox(main);
    EXPECT_EQ(tool.WaitForExit(), 0u);
}

TEST_F(MainWindowTest, ExitCloseBoxAndAltF4EndTheProgramWithCodeZero) {
    const struct {
        const char* how;
        void (*close)(HWND main);
    } ways[] = {
        {"Exit", [](HWND main) { Click(Control(main, IDC_EXIT)); }},
        {"close box", [](HWND main) { PressCloseBox(main); }},
        {"Alt+F4", [](HWND main) { PressAltF4(main); }},
    };
    Prepare("[INIT]\nTITLE=t\n", "readme");
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        ToolProcess tool(folder / L"tamsork.exe", folder.Path());
        HWND main = tool.WaitForMainWindow();
        ASSERT_TRUE(main);
        way.close(main);
        EXPECT_EQ(tool.WaitForExit(), 0u);
    }
}

// Closing while the update runs: the status line says the window closes
// when the run is done, and it does then, the update whole.
TEST_F(MainWindowTest, ClosingDuringTheRunClosesOnceTheRunStands) {
    const struct {
        const char* how;
        void (*close)(HWND main);
    } ways[] = {
        {"close box", [](HWND main) { PressCloseBox(main); }},
        {"Alt+F4", [](HWND) { TypeKeys(VK_F4, {VK_MENU}); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        TempFolder game;
        const std::wstring id = UniqueAppId();
        Prepare("[INIT]\nTITLE=t\nAPPNAME=" + Utf8(id) + "\n[FILES]\nNAME1=big.pak\n", "readme");
        WriteMebibytes(folder / L"big.pak", 300);
        game.Write(L"big.pak", "old");
        InnoSetupEntry entry(id, game.Path());
        ToolProcess tool(folder / L"tamsork.exe", folder.Path());
        HWND main = tool.WaitForMainWindow();
        ASSERT_TRUE(main);
        HWND status = Control(main, IDC_STATUS);
        Click(Control(main, IDC_UPDATE));
        ASSERT_TRUE(WaitUntil([&] { return Utf8(Text(status)) == "big.pakをアップデート中"; }, 60000)) << Utf8(Text(status));
        {
            // Still part-way when it hears of the close.
            Hold held(tool);
            ASSERT_TRUE(held.Held());
            way.close(main);
        }
        EXPECT_TRUE(WaitUntil([&] {
            const std::string s = Utf8(Text(status));
            return s.size() > 0 && s.find("（終わりしだい閉じます）") != std::string::npos;
        }, 60000)) << Utf8(Text(status));
        EXPECT_EQ(tool.WaitForExit(180000), 0u);
        const std::optional<std::string> installed = game.Read(L"big.pak");
        ASSERT_TRUE(installed);
        EXPECT_EQ(installed->size(), 300u << 20);
        EXPECT_EQ(installed->substr(0, 4), "nnnn");
    }
}

TEST_F(MainWindowTest, TheBarFollowsTheBytesWrittenAndIsFullOnceDone) {
    // A small file, then a big one, both in a folder: the status names each
    // as folder\name, the bar only moves forward and is full when the run
    // says it is done. Where it stands part-way depends on the machine's
    // speed here; the core's table checks it against the bytes written.
    TempFolder game;
    const std::wstring id = UniqueAppId();
    Prepare("[INIT]\nTITLE=t\nAPPNAME=" + Utf8(id) +
                "\n[FILES]\nNAME1=a.dat\nPATH1=data\\\nNAME2=big.pak\nPATH2=data\\\n",
            "readme");
    folder.Write(L"a.dat", "new a");
    WriteMebibytes(folder / L"big.pak", 200);
    game.Write(L"data\\a.dat", "old a");
    game.Write(L"data\\big.pak", "old");
    InnoSetupEntry entry(id, game.Path());
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main);
    HWND status = Control(main, IDC_STATUS), bar = Control(main, IDC_PROGRESS);
    Click(Control(main, IDC_UPDATE));
    std::vector<int> positions;
    std::vector<std::string> statuses;
    ASSERT_TRUE(WaitUntil([&] {
        const int at = static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0));
        const std::string s = Utf8(Text(status));
        if (positions.empty() || positions.back() != at) positions.push_back(at);
        if (statuses.empty() || statuses.back() != s) statuses.push_back(s);
        return s == "完了しました。";
    }, 120000)) << Utf8(Text(status));
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 10000);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 10000);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    for (const std::string& s : statuses) {
        if (s.find("をアップデート中") != std::string::npos) {
            EXPECT_TRUE(s == "data\\a.datをアップデート中" || s == "data\\big.pakをアップデート中") << s;
        }
    }
    Click(Control(main, IDC_EXIT));
    EXPECT_EQ(tool.WaitForExit(60000), 0u);
}

TEST_F(MainWindowTest, TheDisabledUpdateButtonDoesNothing) {
    Prepare("[INIT]\nTITLE=t\n", "readme");
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main);
    Click(Control(main, IDC_UPDATE));
    Sync(main);
    EXPECT_TRUE(tool.Running());
    EXPECT_FALSE(tool.FindWindowOfClass(L"#32770"));
    EXPECT_EQ(Utf8(Text(Control(main, IDC_STATUS))), kNotInstalled);
    PressCloseBox(main);
    EXPECT_EQ(tool.WaitForExit(), 0u);
}

TEST_F(MainWindowTest, ReadmeIsReadFromTheProgramFolderWhateverTheWorkingFolder) {
    Prepare("[INIT]\nTITLE=t\n", Sjis("プログラムの隣の説明\n"));
    TempFolder elsewhere;
    elsewhere.Write(L"readme.txt", "the working folder's readme");
    ToolProcess tool(folder / L"tamsork.exe", elsewhere.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main);
    EXPECT_EQ(Utf8(Text(Control(main, IDC_README))), "プログラムの隣の説明\r\n");
    PressCloseBox(main);
    EXPECT_EQ(tool.WaitForExit(), 0u);
}

TEST_F(MainWindowTest, ReadmeEdgeCases) {
    // 4 MB, as a long readme with its history may be: it comes in pieces
    // after the window shows.
    std::string big;
    for (int i = 0; big.size() < 4000000; ++i) big += Sjis("行") + std::to_string(i) + (i % 7 ? "\n" : " ");
    const struct {
        const char* what;
        std::string bytes;
        std::wstring shown;
    } cases[] = {
        {"empty", "", L""},
        {"ends at the first NUL", std::string("before\0after", 12), L"before"},
        {"lone CR and LF", "a\rb\nc", L"a\r\nb\r\nc"},
    };
    folder.CopyTool();
    // Without init.ini in the temporary folder, the tool would take itself
    // for started inside a zip.
    folder.Write(L"init.ini", IniFile("[INIT]\nTITLE=t\n"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        folder.Write(L"readme.txt", c.bytes);
        ToolProcess tool(folder / L"tamsork.exe", folder.Path());
        HWND main = tool.WaitForMainWindow();
        ASSERT_TRUE(main);
        EXPECT_EQ(Text(Control(main, IDC_README)), c.shown);
        PressCloseBox(main);
        EXPECT_EQ(tool.WaitForExit(), 0u);
    }

    // Far above an edit control's initial limit: shown whole.
    folder.Write(L"readme.txt", big);
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main);
    HWND memo = Control(main, IDC_README);
    std::wstring expected;
    {
        std::string crlf;
        for (char ch : big) {
            if (ch == '\n') crlf += '\r';
            crlf += ch;
        }
        int n = MultiByteToWideChar(932, 0, crlf.data(), static_cast<int>(crlf.size()), nullptr, 0);
        expected.resize(static_cast<size_t>(n));
        MultiByteToWideChar(932, 0, crlf.data(), static_cast<int>(crlf.size()), expected.data(), n);
    }
    // The top of the readme at once, the whole in the end, and still seen
    // from its first line with nothing selected.
    const std::wstring first = Text(memo);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, expected.substr(0, first.size()));
    auto length = [&] {
        DWORD_PTR n = 0;
        SendMessageTimeoutW(memo, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &n);
        return static_cast<size_t>(n);
    };
    const DWORD shownAt = GetTickCount();
    EXPECT_TRUE(WaitUntil([&] { return length() >= expected.size(); }, 60000)) << length() << " of " << expected.size();
    std::cout << "the whole readme of " << expected.size() << " characters in " << GetTickCount() - shownAt
              << " ms after the window showed\n";
    std::wstring shown = Text(memo);
    EXPECT_EQ(shown.size(), expected.size());
    EXPECT_TRUE(shown == expected);
    EXPECT_EQ(SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    const LRESULT selection = SendMessageW(memo, EM_GETSEL, 0, 0);  // within the first 64 K characters
    EXPECT_EQ(LOWORD(selection), HIWORD(selection));
    PressCloseBox(main);
    EXPECT_EQ(tool.WaitForExit(), 0u);
}

TEST_F(MainWindowTest, AReadmeOpenForReadingElsewhereIsStillRead) {
    Prepare("[INIT]\nTITLE=t\n", "shared");
    HANDLE reader = CreateFileW((folder / L"readme.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    CloseHandle(reader);
    ASSERT_TRUE(main);
    EXPECT_EQ(Text(Control(main, IDC_README)), L"shared");
    PressCloseBox(main);
    EXPECT_EQ(tool.WaitForExit(), 0u);
}

// A failure of the start-up: the exception box with the exact text, the
// window never shown, exit code 0 once the box is closed.
class StartupFailureTest : public MainWindowTest {
protected:
    void ExpectBoxThenExit(ToolProcess& tool, const std::string& text, const wchar_t* screenshot = nullptr) {
        HWND box = tool.WaitForMessageBox();
        ASSERT_TRUE(box) << "no message box";
        if (screenshot) {
            RECT rc = RectInParent(box);
            SaveScreenshot(ArtifactsFolder() + L"\\" + screenshot, &rc);
        }
        MessageBoxView view = ReadMessageBox(box);
        EXPECT_EQ(Utf8(view.text), text);
        EXPECT_EQ(view.caption, L"tamsork");
        EXPECT_EQ(view.ownerText, L"tamsork");
        EXPECT_EQ(view.ownerClass, L"TApplication");
        EXPECT_EQ(view.buttons, std::vector<int>{IDOK});
        EXPECT_TRUE(view.hasIcon);
        for (HWND w : tool.TopLevelWindows()) EXPECT_NE(ClassName(w), L"TForm1") << "the main window exists";
        PressMessageBoxButton(box, IDOK);
        EXPECT_EQ(tool.WaitForExit(), 0u);
    }
};

TEST_F(StartupFailureTest, ReadmeMissingFromTheProgramFolder) {
    folder.CopyTool(L"update\\tamsork.exe");
    folder.Write(L"update\\init.ini", IniFile("[INIT]\nTITLE=t\n"));
    folder.Write(L"readme.txt", "only in the working folder");
    ToolProcess tool(folder / L"update\\tamsork.exe", folder.Path());
    ExpectBoxThenExit(tool, "ファイル " + Utf8(folder / L"update\\readme.txt") + " は開けません.",
                      L"startup-error.png");
}

TEST_F(StartupFailureTest, ReadmeHeldOpenForWriting) {
    Prepare("[INIT]\nTITLE=t\n", "readme");
    HANDLE writer = CreateFileW((folder / L"readme.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    ExpectBoxThenExit(tool, "ファイル " + Utf8(folder / L"readme.txt") + " は開けません.");
    CloseHandle(writer);
}

TEST_F(StartupFailureTest, InitIniLockedWithoutSharing) {
    Prepare("[INIT]\nTITLE=t\n", "readme");
    LockedFile lock(folder / L"init.ini");
    ASSERT_TRUE(lock.Locked());
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    // The path as composed: the program folder's own backslash, then "\init.ini".
    ExpectBoxThenExit(tool, "ファイル " + Utf8(folder.Path()) + "\\\\init.ini は開けません.");
}

}  // namespace
