// The update run of the real tool, driven from outside as a user would.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/staging.h"
#include "harness.h"
#include "win32/resource.h"

using namespace tamsork::e2e;

namespace {

const std::string kQuestionTail = "のバックアップを取りますか？\n*アンインストーラーでは削除されません。";

// The staging folder of the run (and its lock, held while the tool is open)
// by their names in the install folder.
const std::wstring kStaging(std::begin(tamsork::kStagingFolder), std::end(tamsork::kStagingFolder) - 1);
const std::wstring kLock(std::begin(tamsork::kLockFile), std::end(tamsork::kLockFile) - 1);
const std::wstring kJournal(std::begin(tamsork::kJournalFile), std::end(tamsork::kJournalFile) - 1);

// The names in an install folder; of the staging folder, whatever it holds
// but the lock ("~tamsork-run\\<name>"), so that anything left there shows.
std::vector<std::wstring> InstallNames(const std::wstring& folder) {
    std::vector<std::wstring> names;
    for (const std::wstring& n : Names(folder)) {
        if (n != kStaging) {
            names.push_back(n);
            continue;
        }
        for (const std::wstring& m : Names(folder + L"\\" + kStaging))
            if (m != kLock) names.push_back(kStaging + L"\\" + m);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::wstring Status(HWND main) { return Text(Control(main, IDC_STATUS)); }

// Writes a file of size bytes (1 MiB pieces of one letter).
void WriteBigFile(const std::wstring& path, int mebibytes) {
    std::string chunk(1 << 20, 'x');
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n;
    for (int i = 0; i < mebibytes; ++i) WriteFile(h, chunk.data(), static_cast<DWORD>(chunk.size()), &n, nullptr);
    CloseHandle(h);
}

// The size of the biggest file anywhere under folder (0 when none).
std::uint64_t BiggestFile(const std::wstring& folder) {
    std::uint64_t biggest = 0;
    VisitTree(folder, [&](const std::wstring&, const WIN32_FIND_DATAW& found) {
        biggest = std::max(biggest, (std::uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow);
        return true;
    });
    return biggest;
}

class UpdateRunTest : public testing::Test {
protected:
    TempFolder folder, game;
    std::wstring id = UniqueAppId();

    void Prepare(const std::string& files) { WriteUpdate(folder, id, "[FILES]\n" + files); }

    // Waits for the backup question naming name, checks it, answers it.
    // below: the folder of name below the install folder, which the status names too.
    void Answer(ToolProcess& tool, HWND main, const std::string& name, int button, const wchar_t* screenshot = nullptr,
                const std::string& below = "") {
        HWND box = tool.WaitForMessageBox();
        ASSERT_TRUE(box) << "no question for " << name;
        MessageBoxView view = ReadMessageBox(box);
        EXPECT_EQ(Utf8(view.caption), "警告");
        EXPECT_EQ(Utf8(view.text), name + kQuestionTail);
        EXPECT_EQ(view.buttons, (std::vector<int>{IDYES, IDNO, IDCANCEL}));
        EXPECT_TRUE(view.hasIcon);
        EXPECT_EQ(Utf8(Status(main)), below + name + "をアップデート中");
        EXPECT_FALSE(IsWindowEnabled(main));
        if (screenshot) {
            EXPECT_TRUE(SaveScreenshot(ArtifactsFolder() + L"\\" + screenshot));
        }
        if (button == IDCANCEL)
            PressKey(box, VK_ESCAPE);
        else
            PressMessageBoxButton(box, button);
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }));
    }

    static int Position(HWND main) { return static_cast<int>(SendMessageW(Control(main, IDC_PROGRESS), PBM_GETPOS, 0, 0)); }
    static int Maximum(HWND main) {
        return static_cast<int>(SendMessageW(Control(main, IDC_PROGRESS), PBM_GETRANGE, FALSE, 0));
    }
};

// The backup question at the screen's DPI: its buttons sized in the message
// font for that DPI as a message box's are, in dialog units of that font
// (14 high, at least 50 wide and room for the caption).
TEST_F(UpdateRunTest, TheBackupQuestionIsLaidOutForTheScreensDpi) {
    InnoSetupEntry entry(id, game.Path());
    game.Write(L"a.dat", "old");
    folder.Write(L"a.dat", "new");
    Prepare("NAME1=a.dat\nBACKUP1=1\n");
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main);
    HWND box = PressUpdateForBox(tool, main);
    ASSERT_TRUE(box);

    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE letters{};
    GetTextExtentPoint32W(dc, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters);
    const int unitX = (letters.cx / 26 + 1) / 2, unitY = letters.cy;
    const struct { int id; const wchar_t* caption; } buttons[] = {
        {IDYES, L"はい(Y)"}, {IDNO, L"いいえ(N)"}, {IDCANCEL, L"キャンセル"}};
    std::cout << "screen " << ScreenDpi() << " DPI, message font text height " << unitY << "\n";
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.id);
        SIZE caption{};
        GetTextExtentPoint32W(dc, b.caption, static_cast<int>(wcslen(b.caption)), &caption);
        RECT rc = RectInParent(Control(box, b.id));
        EXPECT_EQ(rc.bottom - rc.top, MulDiv(14, unitY, 8));
        EXPECT_GE(rc.right - rc.left, MulDiv(50, unitX, 4));
        EXPECT_GT(rc.right - rc.left, caption.cx);
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    RECT frame = RectInParent(box);
    EXPECT_TRUE(SaveScreenshot(ArtifactsFolder() + L"\\backup-question" + DpiSuffix() + L".png", &frame));

    PressKey(box, VK_ESCAPE);
    ASSERT_TRUE(WaitUntil([&] { return Utf8(Status(main)) == "完了しました。"; })) << Utf8(Status(main));
    PressCloseBox(main);
    EXPECT_EQ(tool.WaitForExit(), 0u);
}

TEST_F(UpdateRunTest, CompleteRunWithAnAnswerToEachQuestion) {
    InnoSetupEntry entry(id, game.Path());  // no trailing backslash, as Inno Setup writes it
    const std::wstring hyo = Wide("表.dat");
    for (const wchar_t* n : {L"a.dat", L"b.dat", L"c.dat", L"same.dat"}) game.Write(n, "old " + Utf8(n));
    game.Write(hyo, "old 表");
    game.Write(L"sub\\d.dat", "old d");
    game.Write(L"backup.a.dat", "an earlier backup");
    for (const wchar_t* n : {L"a.dat", L"b.dat", L"c.dat", L"d.dat"}) folder.Write(n, "new " + Utf8(n));
    folder.Write(hyo, "new 表");
    folder.Write(L"same.dat", "old same.dat");
    Prepare("NAME1=a.dat\nBACKUP1=1\nNAME2=b.dat\nBACKUP2=1\nNAME3=c.dat\nBACKUP3=1\nNAME4=same.dat\nBACKUP4=1\n"
            "NAME5=表.dat\nNAME6=d.dat\nPATH6=sub\\\nBACKUP6=1\nNAME7=absent.dat\n");

    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main);
    Click(Control(main, IDC_UPDATE));
    Answer(tool, main, "a.dat", IDYES, L"update-backup-question.png");
    Answer(tool, main, "b.dat", IDNO);
    Answer(tool, main, "c.dat", IDCANCEL);
    // same.dat is up to date: no question for it.
    Answer(tool, main, "d.dat", IDYES, nullptr, "sub\\");
    ASSERT_TRUE(WaitUntil([&] { return Utf8(Status(main)) == "完了しました。"; })) << Utf8(Status(main));

    EXPECT_FALSE(IsWindowEnabled(Control(main, IDC_UPDATE)));
    EXPECT_EQ(Maximum(main), 10000);  // the bytes written, scaled
    EXPECT_EQ(Position(main), Maximum(main));
    EXPECT_EQ(game.Read(L"a.dat"), "new a.dat");
    EXPECT_EQ(game.Read(L"b.dat"), "new b.dat");
    EXPECT_EQ(game.Read(L"c.dat"), "new c.dat");
    EXPECT_EQ(game.Read(hyo), "new 表");
    EXPECT_EQ(game.Read(L"sub\\d.dat"), "new d.dat");
    EXPECT_EQ(game.Read(L"same.dat"), "old same.dat");
    EXPECT_EQ(game.Read(L"backup.a.dat"), "old a.dat");
    EXPECT_EQ(game.Read(L"sub\\backup.d.dat"), "old d");
    // The kept originals go after the player is told.
    EXPECT_TRUE(WaitUntil([&] {
        return InstallNames(game.Path()) == std::vector<std::wstring>{L"a.dat", L"b.dat", L"backup.a.dat", L"c.dat",
                                                                      L"same.dat", L"sub", hyo};
    })) << Listing(game.Path());
    EXPECT_FALSE(game.Exists(L"absent.dat"));
    RECT frame = RectInParent(main);
    EXPECT_TRUE(SaveScreenshot(ArtifactsFolder() + L"\\update-done.png", &frame));

    Click(Control(main, IDC_EXIT));
    EXPECT_EQ(tool.WaitForExit(), 0u);
}

std::vector<std::string> Lines(const std::wstring& text) {
    std::vector<std::string> lines;
    for (size_t at = 0, next; at <= text.size(); at = next + 1) {
        next = text.find(L'\n', at);
        if (next == std::wstring::npos) next = text.size();
        size_t end = next > at && text[next - 1] == L'\r' ? next - 1 : next;  // the edit control's CR LF
        lines.push_back(Utf8(text.substr(at, end - at)));
    }
    return lines;
}

const std::string kInUse =
    "ほかのプログラムが使用中です。ゲームを終了してから、もう一度「アップデート」を押してください。";

TEST_F(UpdateRunTest, RunningGameStopsTheRunBeforeAnythingIsAskedOrChanged) {
    InnoSetupEntry entry(id, game.Path());
    game.Write(L"game.exe", "old exe");
    game.Write(L"data.dat", "old data");
    folder.Write(L"game.exe", "new exe");
    folder.Write(L"data.dat", "new data");
    Prepare("NAME1=data.dat\nBACKUP1=1\nNAME2=game.exe\n");
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main);
    {
        LockedFile running(game / L"game.exe");  // the game, running
        ASSERT_TRUE(running.Locked());
        HWND box = PressUpdateForBox(tool, main);
        ASSERT_TRUE(box);
        MessageBoxView view = ReadMessageBox(box);
        EXPECT_EQ(Utf8(view.caption), "tamsork");
        EXPECT_EQ(view.buttons, std::vector<int>{IDOK});
        EXPECT_TRUE(view.hasIcon);
        std::vector<std::string> lines = Lines(view.text);
        ASSERT_EQ(lines.size(), 4u) << Utf8(view.text);
        EXPECT_EQ(lines[0], "次のファイルをアップデートできませんでした。");
        EXPECT_EQ(lines[1], "インストール先: " + Utf8(game.Path()));
        EXPECT_EQ(lines[2].rfind("game.exe: ほかのプログラム", 0), 0u) << lines[2];
        EXPECT_NE(lines[2].find("ゲームを終了してから、もう一度「アップデート」を押してください。"), std::string::npos);
        EXPECT_EQ(lines[3], "ファイルは何も変更されていません。");
        EXPECT_EQ(Utf8(Status(main)), "アップデートは行われませんでした。");
        EXPECT_TRUE(SaveScreenshot(ArtifactsFolder() + L"\\update-in-use.png"));
        PressKey(box, VK_ESCAPE);  // closes it as OK does
        ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(main) && IsWindowEnabled(Control(main, IDC_UPDATE)); }));
        EXPECT_TRUE(IsWindowEnabled(Control(main, IDC_EXIT)));
        EXPECT_EQ(InstallNames(game.Path()), (std::vector<std::wstring>{L"data.dat", L"game.exe"}));
        EXPECT_EQ(game.Read(L"data.dat"), "old data");
    }
    // The game has ended: the second press completes.
    Click(Control(main, IDC_UPDATE));
    Answer(tool, main, "data.dat", IDYES);
    ASSERT_TRUE(WaitUntil([&] { return Utf8(Status(main)) == "完了しました。"; })) << Utf8(Status(main));
    EXPECT_FALSE(IsWindowEnabled(Control(main, IDC_UPDATE)));
    EXPECT_EQ(game.Read(L"game.exe"), "new exe");
    EXPECT_EQ(game.Read(L"data.dat"), "new data");
    EXPECT_EQ(game.Read(L"backup.data.dat"), "old data");
    EXPECT_TRUE(WaitUntil([&] {
        return InstallNames(game.Path()) == std::vector<std::wstring>{L"backup.data.dat", L"data.dat", L"game.exe"};
    }));
    Click(Control(main, IDC_EXIT));
    EXPECT_EQ(tool.WaitForExit(), 0u);
}

TEST_F(UpdateRunTest, FileTakenWhileABackupQuestionIsOpenPutsEveryFileBack) {
    InnoSetupEntry entry(id, game.Path());
    game.Write(L"a.dat", "old a");
    game.Write(L"backup.a.dat", "an earlier backup");
    game.Write(L"b.dat", "old b");
    game.Write(L"c.dat", "old c");
    for (const wchar_t* n : {L"a.dat", L"b.dat", L"c.dat"}) folder.Write(n, "new " + Utf8(n));
    Prepare("NAME1=a.dat\nBACKUP1=1\nNAME2=b.dat\nNAME3=c.dat\nBACKUP3=1\n");
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main);
    Click(Control(main, IDC_UPDATE));
    Answer(tool, main, "a.dat", IDYES);
    HWND question = tool.WaitForMessageBox();
    ASSERT_TRUE(question);
    LockedFile taken(game / L"b.dat");  // taken by another program meanwhile
    ASSERT_TRUE(taken.Locked());
    Answer(tool, main, "c.dat", IDYES);
    HWND box = tool.WaitForMessageBox();  // after about two seconds of tries
    ASSERT_TRUE(box);
    std::vector<std::string> lines = Lines(ReadMessageBox(box).text);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "インストール先: " + Utf8(game.Path()));
    EXPECT_EQ(lines[2].rfind("b.dat: ほかのプログラムが使用中です。", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "変更したファイルはすべて元に戻しました。");  // a.dat and its backup were put in place
    PressMessageBoxButton(box, IDOK);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(main) && IsWindowEnabled(Control(main, IDC_UPDATE)); }));
    EXPECT_EQ(game.Read(L"a.dat"), "old a");
    EXPECT_EQ(game.Read(L"backup.a.dat"), "an earlier backup");
    EXPECT_EQ(game.Read(L"c.dat"), "old c");
    EXPECT_EQ(InstallNames(game.Path()), (std::vector<std::wstring>{L"a.dat", L"b.dat", L"backup.a.dat", L"c.dat"}));
    Click(Control(main, IDC_EXIT));
    EXPECT_EQ(tool.WaitForExit(), 0u);
}

TEST_F(UpdateRunTest, MissingInstallFolderWithHundredsOfEntriesIsOneMessageOnTheScreen) {
    InnoSetupEntry entry(id, game.Path() + L"\\gone");
    // There at the start, gone when Update is pressed. A file where the
    // tool's staging folder would go keeps the tool from holding anything
    // in it meanwhile.
    game.Write(L"gone\\" + kStaging, "");
    game.Write(L"gone\\unins000.dat", "");  // the installer's: an install, not an empty folder
    std::string list;
    for (int i = 1; i <= 400; ++i) {
        std::string n = "f" + std::to_string(i) + ".dat";
        folder.Write(Wide(n), "new");
        list += "NAME" + std::to_string(i) + "=" + n + "\n";
    }
    Prepare(list);
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main);
    ASSERT_TRUE(DeleteFileW((game / (L"gone\\" + kStaging)).c_str()) && DeleteFileW((game / L"gone\\unins000.dat").c_str()) &&
                RemoveDirectoryW((game / L"gone").c_str()));
    HWND box = PressUpdateForBox(tool, main);
    ASSERT_TRUE(box);
    std::vector<std::string> lines = Lines(ReadMessageBox(box).text);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "ゲームのインストール先のフォルダーが見つかりません。");
    EXPECT_EQ(lines[1], Utf8(game.Path() + L"\\gone"));
    EXPECT_LE(lines.size(), 4u);
    RECT r = RectInParent(box);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.bottom, GetSystemMetrics(SM_CYSCREEN));
    PressMessageBoxButton(box, IDOK);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(Control(main, IDC_UPDATE)); }));
    EXPECT_FALSE(game.Exists(L"gone"));
    Click(Control(main, IDC_EXIT));
    EXPECT_EQ(tool.WaitForExit(), 0u);
}

TEST_F(UpdateRunTest, HundredsOfFailuresAreAScrolledTextThatFitsTheWorkArea) {
    InnoSetupEntry entry(id, game.Path());
    game.Write(L"unins000.dat", "uninstall log");  // the game's install, though no listed file is a file there
    constexpr int kCount = 300;
    std::string list;
    for (int i = 1; i <= kCount; ++i) {
        // A folder of the player's where each new file goes.
        std::wstring n = Wide("フォルダーのある名前" + std::to_string(i) + ".dat");
        folder.Write(n, "new");
        game.Write(n + L"\\memo.txt", "the player's");
        list += "NAME" + std::to_string(i) + "=" + Utf8(n) + "\n";
    }
    Prepare(list);
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main);
    HWND box = PressUpdateForBox(tool, main);
    ASSERT_TRUE(box);
    MessageBoxView view = ReadMessageBox(box);
    EXPECT_EQ(Utf8(view.caption), "tamsork");
    EXPECT_EQ(view.buttons, std::vector<int>{IDOK});
    EXPECT_TRUE(view.hasIcon);
    EXPECT_EQ(view.ownerText, L"tamsork");  // the application's window, as for every box
    EXPECT_FALSE(IsWindowEnabled(main));

    // The text is the edit control's: read-only, scrolled, readable from outside.
    HWND text = Control(box, 0xFFFF);
    ASSERT_TRUE(text);
    EXPECT_EQ(_wcsicmp(ClassName(text).c_str(), L"Edit"), 0);
    const LONG style = GetWindowLongW(text, GWL_STYLE);
    EXPECT_TRUE(style & ES_READONLY);
    EXPECT_TRUE(style & ES_MULTILINE);
    EXPECT_TRUE(style & WS_VSCROLL);
    std::vector<std::string> lines = Lines(view.text);
    ASSERT_EQ(lines.size(), kCount + 3u);
    EXPECT_EQ(lines[0], "次のファイルをアップデートできませんでした。");
    EXPECT_EQ(lines[1].rfind("インストール先: ", 0), 0u) << lines[1];
    for (int i = 1; i <= kCount; ++i)
        EXPECT_EQ(lines[i + 1].rfind("フォルダーのある名前" + std::to_string(i) + ".dat: ", 0), 0u) << lines[i + 1];
    EXPECT_NE(lines[kCount + 1].find(".dat: 同じ名前のフォルダー（"), std::string::npos) << lines[kCount + 1];
    EXPECT_EQ(lines.back(), "ファイルは何も変更されていません。");
    // More lines than it shows: the list scrolls.
    EXPECT_GT(SendMessageW(text, EM_GETLINECOUNT, 0, 0), ClientSize(text).cy / 13);

    // The whole box, the caption and OK included, is on the work area.
    RECT work;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    RECT r = RectInParent(box);
    EXPECT_GE(r.left, work.left);
    EXPECT_GE(r.top, work.top);
    EXPECT_LE(r.right, work.right);
    EXPECT_LE(r.bottom, work.bottom);
    RECT ok = RectInParent(Control(box, IDOK));
    EXPECT_LE(RectInParent(text).bottom, ok.top);
    EXPECT_TRUE(SaveScreenshot(ArtifactsFolder() + L"\\update-many-failures" + DpiSuffix() + L".png"));

    PressKey(box, VK_RETURN);  // Enter is OK
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
    ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(main) && IsWindowEnabled(Control(main, IDC_UPDATE)); }));
    EXPECT_EQ(Utf8(Status(main)), "アップデートは行われませんでした。");
    EXPECT_EQ(game.Read(Wide("フォルダーのある名前1.dat\\memo.txt")), "the player's");
    Click(Control(main, IDC_EXIT));
    EXPECT_EQ(tool.WaitForExit(), 0u);
}

TEST_F(UpdateRunTest, WindowAnswersDuringALongCopyAndWillNotCloseUntilItIsDone) {
    InnoSetupEntry entry(id, game.Path());
    // Big enough that the copy is still going when the hold takes effect, on
    // a loaded machine too (suspending every thread takes a while under Wine).
    WriteBigFile(folder / L"big.pak", 1200);
    WriteBigFile(game / L"big.pak", 300);  // kept while the run lasts, then removed in steps
    Prepare("NAME1=big.pak\n");

    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main);
    HWND update = Control(main, IDC_UPDATE);
    SetForegroundWindow(main);
    Sync(main);
    Click(update);
    // The status line names the file while it is copied.
    ASSERT_TRUE(WaitUntil([&] { return Utf8(Status(main)) == "big.pakをアップデート中"; })) << Utf8(Status(main));
    ASSERT_TRUE(WaitUntil([&] { return BiggestFile(game.Path()) > (1u << 20); }));
    {
        // Held part-way through the copy, the tool gets Exit and a second
        // press of Update; it handles them as soon as it goes on, with more
        // than a piece of the copy still to do. (The close box and Alt+F4
        // close it once the run stands: tests/e2e/window_test.cpp.)
        Hold held(tool);
        ASSERT_TRUE(held.Held());
        const std::uint64_t written = BiggestFile(game.Path());
        ASSERT_LT(written, (1200u << 20) - (64u << 20)) << "the copy is not part-way";
        Click(Control(main, IDC_EXIT));
        Click(update);
    }
    // The window answers during the copy.
    DWORD_PTR ignored;
    EXPECT_NE(SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kStartTimeout, &ignored), 0);
    Sync(main);
    EXPECT_TRUE(tool.Running());

    ASSERT_TRUE(WaitUntil([&] { return Utf8(Status(main)) == "完了しました。"; }, 180000)) << Utf8(Status(main));
    EXPECT_TRUE(tool.Running());
    EXPECT_FALSE(IsWindowEnabled(update));
    EXPECT_TRUE(IsWindowEnabled(Control(main, IDC_EXIT)));  // at once, while the original is still being removed
    EXPECT_EQ(game.Read(L"big.pak")->size(), 1200u << 20);
    // The window answers while the kept original is removed, until it is gone.
    ASSERT_TRUE(WaitUntil([&] {
        EXPECT_NE(SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kStartTimeout, &ignored), 0);
        return InstallNames(game.Path()) == std::vector<std::wstring>{L"big.pak"};
    }));
    Click(Control(main, IDC_EXIT));
    EXPECT_EQ(tool.WaitForExit(), 0u);
}

TEST_F(UpdateRunTest, ClosedWhileTheKeptOriginalIsRemovedTheToolFinishesItFirst) {
    InnoSetupEntry entry(id, game.Path());
    WriteBigFile(folder / L"big.pak", 100);
    WriteBigFile(game / L"big.pak", 600);
    Prepare("NAME1=big.pak\n");
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main);
    Click(Control(main, IDC_UPDATE));
    ASSERT_TRUE(WaitUntil([&] { return Utf8(Status(main)) == "完了しました。"; }, 180000)) << Utf8(Status(main));
    Click(Control(main, IDC_EXIT));
    EXPECT_EQ(tool.WaitForExit(), 0u);
    EXPECT_EQ(game.Read(L"big.pak")->size(), 100u << 20);
    EXPECT_EQ(InstallNames(game.Path()), std::vector<std::wstring>{L"big.pak"});
    EXPECT_FALSE(game.Exists(L"~tamsork-run"));
}

TEST_F(UpdateRunTest, SecondRunOnTheSameInstallBringsTheFirstForwardAndEnds) {
    InnoSetupEntry entry(id, game.Path());
    game.Write(L"a.dat", "old");
    folder.Write(L"a.dat", "new");
    Prepare("NAME1=a.dat\n");
    ToolProcess first(folder / L"tamsork.exe", folder.Path());
    HWND main = first.WaitForMainWindow();
    ASSERT_TRUE(main);
    ShowWindow(main, SW_MINIMIZE);
    ASSERT_TRUE(WaitUntil([&] { return IsIconic(main) != FALSE; }));

    {
        // The same install, found through another entry that spells its
        // folder in upper case with a trailing backslash.
        std::wstring spelt = game.Path() + L"\\";
        CharUpperBuffW(spelt.data(), static_cast<DWORD>(spelt.size()));
        const std::wstring otherId = UniqueAppId();
        InnoSetupEntry otherEntry(otherId, spelt);
        TempFolder other;
        other.CopyTool();
        other.Write(L"init.ini", IniFile("[INIT]\nTITLE=二つ目\nTEXT=押してください\nAPPNAME=" + Utf8(otherId) +
                                         "\n[FILES]\nNAME1=a.dat\n"));
        other.Write(L"readme.txt", Sjis("二つ目\n"));
        ToolProcess second(other / L"tamsork.exe", other.Path());
        // It says that another one is open, and ends without a window of its own.
        HWND box = second.WaitForMessageBox();
        ASSERT_TRUE(box) << second.Showing();
        EXPECT_EQ(Utf8(ReadMessageBox(box).text), "このゲームをアップデートする tamsork が、もう一つ開いています。\n" +
                                                      Utf8(spelt) +
                                                      "\n開いている方のウィンドウでアップデートしてください。こちらは閉じます。");
        EXPECT_FALSE(second.FindWindowOfClass(L"TForm1"));
        PressMessageBoxButton(box, IDOK);
        EXPECT_EQ(second.WaitForExit(), 0u);
    }
    EXPECT_TRUE(first.Running());
    EXPECT_TRUE(WaitUntil([&] { return !IsIconic(main) && GetForegroundWindow() == main; }))
        << "iconic " << IsIconic(main) << ", foreground " << GetForegroundWindow() << " for " << main;

    // A run on another install is not stopped.
    {
        TempFolder otherGame, otherFolder;
        const std::wstring otherId = UniqueAppId();
        InnoSetupEntry otherEntry(otherId, otherGame.Path());
        otherGame.Write(L"a.dat", "old");  // an empty folder would be no install
        otherFolder.CopyTool();
        otherFolder.Write(L"init.ini", IniFile("[INIT]\nTITLE=別のゲーム\nTEXT=押してください\nAPPNAME=" + Utf8(otherId) +
                                               "\n[FILES]\nNAME1=a.dat\n"));
        otherFolder.Write(L"readme.txt", Sjis("別のゲーム\n"));
        ToolProcess third(otherFolder / L"tamsork.exe", otherFolder.Path());
        HWND thirdMain = third.WaitForMainWindow();
        ASSERT_TRUE(thirdMain);
        EXPECT_TRUE(IsWindowEnabled(Control(thirdMain, IDC_UPDATE)));
        EXPECT_TRUE(first.Running());
        Click(Control(thirdMain, IDC_EXIT));
        EXPECT_EQ(third.WaitForExit(), 0u);
    }

    // The first run still updates its install.
    Click(Control(main, IDC_UPDATE));
    ASSERT_TRUE(WaitUntil([&] { return Utf8(Status(main)) == "完了しました。"; })) << Utf8(Status(main));
    EXPECT_EQ(game.Read(L"a.dat"), "new");
    Click(Control(main, IDC_EXIT));
    EXPECT_EQ(first.WaitForExit(), 0u);
}

// The journal of the update run on the install in folder: in its staging
// folder, or none.
std::vector<std::wstring> Journals(const std::wstring& folder) {
    std::vector<std::wstring> found;
    if (GetFileAttributesW((folder + L"\\" + kStaging + L"\\" + kJournal).c_str()) != INVALID_FILE_ATTRIBUTES)
        found.push_back(kJournal);
    return found;
}

TEST_F(UpdateRunTest, KilledDuringALargeCopyLeavesTheInstallAsItWasAndTheNextRunCompletes) {
    InnoSetupEntry entry(id, game.Path());
    game.Write(L"a.dat", "old a");
    game.Write(L"big.pak", "the original");
    folder.Write(L"a.dat", "new a");
    WriteBigFile(folder / L"big.pak", 1000);  // long enough to be held part-way on a loaded machine
    WriteBigFile(folder / L"new.pak", 50);  // a file the install does not have yet
    Prepare("NAME1=a.dat\nNAME2=new.pak\nNAME3=big.pak\n");
    const std::vector<std::wstring> journals = Journals(game.Path());
    {
        ToolProcess tool(folder / L"tamsork.exe", folder.Path());
        HWND main = tool.WaitForMainWindow();
        ASSERT_TRUE(main);
        Click(Control(main, IDC_UPDATE));
        // Killed in the middle of the copy of big.pak, the only file bigger
        // than new.pak: held the moment its copy passes that size, seen
        // part-way, then ended.
        ASSERT_TRUE(WaitUntil([&] { return BiggestFile(game.Path()) > (50u << 20); }));
        Hold held(tool);
        ASSERT_TRUE(held.Held());
        ASSERT_LT(BiggestFile(game.Path()), 1000u << 20) << "the copy ended before the kill";
        tool.Kill();
    }
    // Nothing of the install has changed; what the kill left is ours only.
    EXPECT_EQ(game.Read(L"a.dat"), "old a");
    EXPECT_EQ(game.Read(L"big.pak"), "the original");
    EXPECT_FALSE(game.Exists(L"new.pak"));
    for (const std::wstring& n : Names(game.Path()))
        EXPECT_TRUE(n == L"a.dat" || n == L"big.pak" || n == kStaging) << Utf8(n);

    ToolProcess again(folder / L"tamsork.exe", folder.Path());
    HWND main = again.WaitForMainWindow();
    ASSERT_TRUE(main);
    Click(Control(main, IDC_UPDATE));
    ASSERT_TRUE(WaitUntil([&] { return Utf8(Status(main)) == "完了しました。"; })) << Utf8(Status(main));
    EXPECT_EQ(game.Read(L"a.dat"), "new a");
    EXPECT_EQ(game.Read(L"big.pak")->size(), 1000u << 20);
    EXPECT_EQ(game.Read(L"new.pak")->size(), 50u << 20);
    EXPECT_EQ(InstallNames(game.Path()), (std::vector<std::wstring>{L"a.dat", L"big.pak", L"new.pak"}));
    EXPECT_EQ(Journals(game.Path()), journals);
    Click(Control(main, IDC_EXIT));
    EXPECT_EQ(again.WaitForExit(), 0u);
}

TEST_F(UpdateRunTest, HoldOfAMomentWhenAFileIsPutInPlaceIsRetried) {
    InnoSetupEntry entry(id, game.Path());
    for (const wchar_t* n : {L"a.dat", L"b.dat", L"c.dat"}) {
        game.Write(n, "old " + Utf8(n));
        folder.Write(n, "new " + Utf8(n));
    }
    Prepare("NAME1=a.dat\nNAME2=b.dat\nNAME3=c.dat\nBACKUP3=1\n");
    const std::vector<std::wstring> journals = Journals(game.Path());
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main);
    {
        // A scanner opens b.dat after the check and keeps it while the run
        // puts files in place: a.dat goes in first, then b.dat is tried,
        // refused, and tried again after a pause, in which the window handles
        // its messages. The first answer the window gives after a.dat is in
        // place comes from such a pause: b.dat has been refused at least once.
        std::unique_ptr<LockedFile> scanner = CatchPuttingInPlace(
            tool, main, game / L"b.dat", [&](HWND) { Answer(tool, main, "c.dat", IDNO); },
            [&] { return game.Read(L"a.dat") == "new a.dat"; });
        ASSERT_TRUE(scanner);
        DWORD_PTR ignored;
        ASSERT_NE(SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, kStartTimeout, &ignored), 0);
        EXPECT_NE(Utf8(Status(main)), "完了しました。");
        EXPECT_FALSE(tool.FindWindowOfClass(L"#32770"));
        // Held, so that the scanner lets go well before the tool's tries run out.
        Hold held(tool);
        ASSERT_TRUE(held.Held());
        EXPECT_TRUE(Journals(game.Path()).size() > journals.size()) << "no journal while files are put in place";
        EXPECT_EQ(game.Read(L"c.dat"), "old c.dat");
        scanner.reset();
    }
    ASSERT_TRUE(WaitUntil([&] { return Utf8(Status(main)) == "完了しました。"; })) << Utf8(Status(main));
    EXPECT_FALSE(tool.FindWindowOfClass(L"#32770"));
    for (const wchar_t* n : {L"a.dat", L"b.dat", L"c.dat"}) EXPECT_EQ(game.Read(n), "new " + Utf8(n));
    // The kept originals go after the player is told.
    EXPECT_TRUE(WaitUntil([&] {
        return InstallNames(game.Path()) == std::vector<std::wstring>{L"a.dat", L"b.dat", L"c.dat"};
    }));
    EXPECT_EQ(Journals(game.Path()), journals);
    Click(Control(main, IDC_EXIT));
    EXPECT_EQ(tool.WaitForExit(), 0u);
}

TEST_F(UpdateRunTest, NoInstallFolderInTheEntryMeansUpdateDoesNothing) {
    InnoSetupEntry entry(id, L"");
    folder.Write(L"a.dat", "new");
    Prepare("NAME1=a.dat\nBACKUP1=1\n");
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main);
    HWND update = Control(main, IDC_UPDATE);
    ASSERT_FALSE(IsWindowEnabled(update));  // an entry that names no folder: the game isn't found
    EXPECT_TRUE(IsWindowVisible(Control(main, IDC_BROWSE)));
    Click(update);
    Sync(main);
    EXPECT_FALSE(tool.FindWindowOfClass(L"#32770"));
    EXPECT_EQ(Utf8(Status(main)), "ゲームが見つかりません。「参照...」でゲームのフォルダーを選んでください。");
    EXPECT_FALSE(IsWindowEnabled(update));
    EXPECT_EQ(Position(main), 0);
    Click(Control(main, IDC_EXIT));
    EXPECT_EQ(tool.WaitForExit(), 0u);
}

}  // namespace
