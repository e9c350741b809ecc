// The tool on any Windows language: init.ini and readme.txt are Shift-JIS
// whatever the system's code page, and any folder name the file system holds
// works.
//
// The CodePage1252 tests need a Western system: the ctest entry
// e2e_tests.cp1252 runs them with the locale C.UTF-8 (code page 1252 under
// Wine; the tool started from the test inherits it) and sets
// TAMSORK_E2E_CODE_PAGE=1252. Elsewhere they skip. The others run in the
// main e2e run, under code page 932.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "harness.h"
#include "win32/resource.h"

using namespace tamsork::e2e;

namespace {

std::string Status(HWND main) { return Utf8(Text(Control(main, IDC_STATUS))); }

// Answers the backup question for name after checking what it says.
void AnswerBackup(ToolProcess& tool, const std::string& name, int button, const wchar_t* screenshot = nullptr) {
    HWND box = tool.WaitForMessageBox();
    ASSERT_TRUE(box) << "no question for " << name;
    MessageBoxView view = ReadMessageBox(box);
    EXPECT_EQ(Utf8(view.caption), "警告");
    EXPECT_EQ(Utf8(view.text), name + "のバックアップを取りますか？\n*アンインストーラーでは削除されません。");
    if (screenshot) {
        RECT rc = RectInParent(box);
        EXPECT_TRUE(SaveScreenshot(ArtifactsFolder() + L"\\" + screenshot, &rc));
    }
    PressMessageBoxButton(box, button);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }));
}

class CodePage1252 : public testing::Test {
protected:
    void SetUp() override {
        const char* wanted = std::getenv("TAMSORK_E2E_CODE_PAGE");
        if (!wanted || std::string(wanted) != "1252") GTEST_SKIP() << "runs in e2e_tests.cp1252";
        ASSERT_EQ(GetACP(), 1252u) << "the locale did not give the Western code page";
    }
};

// The demo's update on a Western Windows: a Japanese install folder, names
// whose second byte is 5C in Shift-JIS (表, ソ), a sub-folder, a backup.
TEST_F(CodePage1252, TheDemoUpdateShowsJapaneseAndUpdatesEveryFile) {
    TempFolder update, base;
    const std::wstring game = base.MakeFolder(Wide("デモゲーム"));
    const std::wstring id = UniqueAppId() + Wide("デモ");
    InnoSetupEntry entry(id, game);
    for (const char* name : {"表示設定.dat", "ソ.dat", "データ\\ステージ.dat"})
        base.Write(Wide(std::string("デモゲーム\\") + name), std::string("1.0 ") + name);
    for (const char* name : {"表示設定.dat", "ソ.dat", "ステージ.dat"})
        update.Write(Wide(name), std::string("1.1 ") + name);
    update.CopyTool();
    update.Write(L"init.ini", IniFile("[INIT]\nTITLE=デモゲーム アップデート\nTEXT=アップデートを押してください\nAPPNAME=" +
                                      Utf8(id) +
                                      "\n[FILES]\nNAME1=表示設定.dat\nBACKUP1=1\nNAME2=ソ.dat\n"
                                      "NAME3=ステージ.dat\nPATH3=データ\\\n"));
    update.Write(L"readme.txt", Sjis("デモゲームの更新です。\n表示設定はバックアップできます。\n"));

    ToolProcess tool(update / L"tamsork.exe", update.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main);
    EXPECT_EQ(Utf8(Text(main)), "デモゲーム アップデート");
    EXPECT_EQ(Status(main), "アップデートを押してください");
    EXPECT_EQ(Utf8(Text(Control(main, IDC_README))), "デモゲームの更新です。\r\n表示設定はバックアップできます。\r\n");
    EXPECT_TRUE(IsWindowEnabled(Control(main, IDC_UPDATE)));
    SaveScreenshot(ArtifactsFolder() + L"\\cp1252-main.png");

    Click(Control(main, IDC_UPDATE));
    AnswerBackup(tool, "表示設定.dat", IDYES, L"cp1252-backup-question.png");
    ASSERT_TRUE(WaitUntil([&] { return Status(main) == "完了しました。"; })) << Status(main);
    SaveScreenshot(ArtifactsFolder() + L"\\cp1252-done.png");

    EXPECT_EQ(base.Read(Wide("デモゲーム\\表示設定.dat")), "1.1 表示設定.dat");
    EXPECT_EQ(base.Read(Wide("デモゲーム\\backup.表示設定.dat")), "1.0 表示設定.dat");
    EXPECT_EQ(base.Read(Wide("デモゲーム\\ソ.dat")), "1.1 ソ.dat");
    EXPECT_EQ(base.Read(Wide("デモゲーム\\データ\\ステージ.dat")), "1.1 ステージ.dat");
    EXPECT_FALSE(base.Exists(Wide("デモゲーム\\backup.ソ.dat")));
    PressCloseBox(main);
    EXPECT_EQ(tool.WaitForExit(), 0u);
}

// On a Japanese system, folders with characters that code page 932 lacks.
TEST(ForeignFolderNames, InstallAndUpdateFoldersOutsideCodePage932) {
    TempFolder update, base;
    const std::string foreign = "Café 한국어 𠮷";
    const std::wstring game = base.MakeFolder(Wide(foreign));
    const std::wstring id = UniqueAppId();
    InnoSetupEntry entry(id, game);
    base.Write(Wide(foreign + "\\ソ.dat"), "old ソ");
    base.Write(Wide(foreign + "\\data\\表.dat"), "old 表");
    const std::wstring here = Wide("更新 é 한 𠮷\\");
    update.CopyTool(here + L"tamsork.exe");
    update.Write(here + Wide("ソ.dat"), "new ソ");
    update.Write(here + Wide("表.dat"), "new 表");
    update.Write(here + L"init.ini", IniFile("[INIT]\nTITLE=外国の名前\nTEXT=準備完了\nAPPNAME=" + Utf8(id) +
                                             "\n[FILES]\nNAME1=ソ.dat\nBACKUP1=1\nNAME2=表.dat\nPATH2=data\\\n"));
    update.Write(here + L"readme.txt", Sjis("説明\n"));

    ToolProcess tool(update / (here + L"tamsork.exe"), update.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main);
    EXPECT_EQ(Utf8(Text(main)), "外国の名前");
    EXPECT_EQ(Utf8(Text(Control(main, IDC_README))), "説明\r\n");
    EXPECT_EQ(Status(main), "準備完了");
    Click(Control(main, IDC_UPDATE));
    AnswerBackup(tool, "ソ.dat", IDYES);
    ASSERT_TRUE(WaitUntil([&] { return Status(main) == "完了しました。"; })) << Status(main);
    EXPECT_EQ(base.Read(Wide(foreign + "\\ソ.dat")), "new ソ");
    EXPECT_EQ(base.Read(Wide(foreign + "\\backup.ソ.dat")), "old ソ");
    EXPECT_EQ(base.Read(Wide(foreign + "\\data\\表.dat")), "new 表");
    PressCloseBox(main);
    EXPECT_EQ(tool.WaitForExit(), 0u);
}

// A message naming such a path shows it as it is.
TEST(ForeignFolderNames, AMissingReadmeIsNamedWithItsRealPath) {
    TempFolder update;
    const std::wstring here = Wide("更新 é 한 𠮷\\");
    update.CopyTool(here + L"tamsork.exe");
    update.Write(here + L"init.ini", IniFile("[INIT]\nTITLE=t\n"));
    ToolProcess tool(update / (here + L"tamsork.exe"), update.Path());
    HWND box = tool.WaitForMessageBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(Utf8(ReadMessageBox(box).text), "ファイル " + Utf8(update / here) + "readme.txt は開けません.");
    PressMessageBoxButton(box, IDOK);
    EXPECT_EQ(tool.WaitForExit(), 0u);
}

}  // namespace
