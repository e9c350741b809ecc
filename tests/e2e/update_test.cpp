// The update run of the real tool, driven from outside as a user would.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "harness.h"
#include "win32/resource.h"

using namespace tamsork::e2e;

namespace {

const std::string kQuestionTail = "のバックアップを取りますか？\n*アンインストーラーでは削除されません。";

std::vector<std::wstring> Names(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::wstring n = found.cFileName;
        if (n != L"." && n != L"..") names.push_back(n);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

std::wstring Status(HWND main) { return Text(Control(main, IDC_STATUS)); }

class UpdateRunTest : public testing::Test {
protected:
    TempFolder folder, game;
    std::wstring id = UniqueAppId();

    void Prepare(const std::string& files) {
        folder.CopyTool();
        folder.Write(L"init.ini", IniFile("[INIT]\nTITLE=デモゲーム アップデート\nTEXT=アップデートを押してください\nAPPNAME=" +
                                          Utf8(id) + "\n[FILES]\n" + files));
        folder.Write(L"readme.txt", Sjis("デモゲームの更新です。\n"));
    }

    // Waits for the backup question naming name, checks it, answers it.
    void Answer(ToolProcess& tool, HWND main, const std::string& name, int button, const wchar_t* screenshot = nullptr) {
        HWND box = tool.WaitForMessageBox();
        ASSERT_TRUE(box) << "no question for " << name;
        MessageBoxView view = ReadMessageBox(box);
        EXPECT_EQ(Utf8(view.caption), "警告");
        EXPECT_EQ(Utf8(view.text), name + kQuestionTail);
        EXPECT_EQ(view.buttons, (std::vector<int>{IDYES, IDNO, IDCANCEL}));
        EXPECT_TRUE(view.hasIcon);
        EXPECT_EQ(Utf8(Status(main)), name + "をアップデート中");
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
    Answer(tool, main, "d.dat", IDYES);
    ASSERT_TRUE(WaitUntil([&] { return Utf8(Status(main)) == "完了しました。"; })) << Utf8(Status(main));

    EXPECT_FALSE(IsWindowEnabled(Control(main, IDC_UPDATE)));
    EXPECT_EQ(Position(main), 7);
    EXPECT_EQ(Maximum(main), 7);
    EXPECT_EQ(game.Read(L"a.dat"), "new a.dat");
    EXPECT_EQ(game.Read(L"b.dat"), "new b.dat");
    EXPECT_EQ(game.Read(L"c.dat"), "new c.dat");
    EXPECT_EQ(game.Read(hyo), "new 表");
    EXPECT_EQ(game.Read(L"sub\\d.dat"), "new d.dat");
    EXPECT_EQ(game.Read(L"same.dat"), "old same.dat");
    EXPECT_EQ(game.Read(L"backup.a.dat"), "old a.dat");
    EXPECT_EQ(game.Read(L"sub\\backup.d.dat"), "old d");
    EXPECT_EQ(Names(game.Path()), (std::vector<std::wstring>{L"a.dat", L"b.dat", L"backup.a.dat", L"c.dat",
                                                              L"same.dat", L"sub", hyo}));
    EXPECT_FALSE(game.Exists(L"absent.dat"));
    RECT frame = RectInParent(main);
    EXPECT_TRUE(SaveScreenshot(ArtifactsFolder() + L"\\update-done.png", &frame));

    Click(Control(main, IDC_EXIT));
    EXPECT_EQ(tool.WaitForExit(), 0u);
}

TEST_F(UpdateRunTest, FailuresAreListedAndNothingIsLost) {
    InnoSetupEntry entry(id, game.Path());
    game.Write(L"locked.dat", "old locked");
    game.Write(L"kept.dat", "old kept");
    game.MakeFolder(L"backup.kept.dat");  // where its backup would go
    for (const wchar_t* n : {L"locked.dat", L"nofolder.dat", L"kept.dat", L"ok.dat"}) folder.Write(n, "new");
    Prepare("NAME1=locked.dat\nNAME2=nofolder.dat\nPATH2=none\\\nNAME3=kept.dat\nBACKUP3=1\nNAME4=ok.dat\n");
    LockedFile lock(game / L"locked.dat");
    ASSERT_TRUE(lock.Locked());

    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main);
    Click(Control(main, IDC_UPDATE));
    Answer(tool, main, "kept.dat", IDYES);

    HWND box = tool.WaitForMessageBox();
    ASSERT_TRUE(box);
    MessageBoxView view = ReadMessageBox(box);
    EXPECT_EQ(Utf8(view.caption), "tamsork");
    EXPECT_EQ(view.buttons, std::vector<int>{IDOK});
    std::vector<std::string> lines;
    for (size_t at = 0, next; at <= view.text.size(); at = next + 1) {
        next = view.text.find(L'\n', at);
        if (next == std::wstring::npos) next = view.text.size();
        lines.push_back(Utf8(view.text.substr(at, next - at)));
    }
    ASSERT_EQ(lines.size(), 4u) << Utf8(view.text);
    EXPECT_EQ(lines[0], "次のファイルをアップデートできませんでした。");
    EXPECT_EQ(lines[1].rfind("locked.dat: ", 0), 0u) << lines[1];
    EXPECT_GT(lines[1].size(), std::string("locked.dat: ").size());
    EXPECT_EQ(lines[2].rfind("nofolder.dat: ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("kept.dat: バックアップを作成できませんでした: ", 0), 0u) << lines[3];
    EXPECT_EQ(Utf8(Status(main)), "アップデートできなかったファイルがあります。");
    EXPECT_TRUE(SaveScreenshot(ArtifactsFolder() + L"\\update-failures.png"));
    PressMessageBoxButton(box, IDOK);

    EXPECT_TRUE(WaitUntil([&] { return !IsWindowEnabled(Control(main, IDC_UPDATE)) && IsWindowEnabled(main); }));
    EXPECT_EQ(Position(main), 4);
    EXPECT_EQ(game.Read(L"kept.dat"), "old kept");
    EXPECT_EQ(game.Read(L"ok.dat"), "new");
    EXPECT_FALSE(game.Exists(L"none"));
    EXPECT_EQ(Names(game.Path()),
              (std::vector<std::wstring>{L"backup.kept.dat", L"kept.dat", L"locked.dat", L"ok.dat"}));
    Click(Control(main, IDC_EXIT));
    EXPECT_EQ(tool.WaitForExit(), 0u);
    EXPECT_EQ(game.Read(L"locked.dat"), std::nullopt);  // still held: the lock ends with the test
}

TEST_F(UpdateRunTest, WindowAnswersDuringALongCopyAndWillNotCloseUntilItIsDone) {
    InnoSetupEntry entry(id, game.Path());
    {
        std::string chunk(1 << 20, 'x');
        HANDLE h = CreateFileW((folder / L"big.pak").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD n;
        for (int i = 0; i < 600; ++i) WriteFile(h, chunk.data(), static_cast<DWORD>(chunk.size()), &n, nullptr);
        CloseHandle(h);
    }
    game.Write(L"big.pak", "the original");
    Prepare("NAME1=big.pak\n");

    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main);
    HWND update = Control(main, IDC_UPDATE);
    Click(update);
    // The status line names the file while it is copied, and the window
    // answers at once meanwhile.
    ASSERT_TRUE(WaitUntil([&] { return Utf8(Status(main)) == "big.pakをアップデート中"; }, 10000));
    DWORD_PTR ignored;
    EXPECT_NE(SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &ignored), 0);
    PressCloseBox(main);
    PressAltF4(main);
    Click(Control(main, IDC_EXIT));
    Click(update);
    Sync(main);
    const bool stillCopying = Utf8(Status(main)) == "big.pakをアップデート中";
    EXPECT_TRUE(tool.Running());

    ASSERT_TRUE(WaitUntil([&] { return Utf8(Status(main)) == "完了しました。"; }, 120000));
    EXPECT_TRUE(stillCopying) << "the copy ended before the presses: they were not tried during it";
    EXPECT_TRUE(tool.Running());
    EXPECT_FALSE(IsWindowEnabled(update));
    EXPECT_EQ(game.Read(L"big.pak")->size(), 600u << 20);
    EXPECT_EQ(Names(game.Path()), std::vector<std::wstring>{L"big.pak"});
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
    ASSERT_TRUE(IsWindowEnabled(update));
    Click(update);
    Sync(main);
    Sleep(300);
    EXPECT_FALSE(tool.FindWindowOfClass(L"#32770"));
    EXPECT_EQ(Utf8(Status(main)), "アップデートを押してください");
    EXPECT_TRUE(IsWindowEnabled(update));
    EXPECT_EQ(Position(main), 0);
    Click(Control(main, IDC_EXIT));
    EXPECT_EQ(tool.WaitForExit(), 0u);
}

}  // namespace
