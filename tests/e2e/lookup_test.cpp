// The installation lookup seen from outside: what the status line and the
// Update button show for the game's uninstall key, and the start-up failure
// for a value of the wrong type.
#include <gtest/gtest.h>

#include "../win32/test_registry.h"
#include "harness.h"
#include "win32/resource.h"

using namespace tamsork::e2e;
using namespace tamsork::test;

namespace {

class LookupTest : public testing::Test {
protected:
    TempFolder folder;

    const std::string id = Utf8(UniqueAppId());

    // The update folder for the game id given, with a configured status text.
    void Prepare(const std::string& appName) {
        folder.CopyTool();
        folder.Write(L"init.ini", Sjis("[INIT]\r\nTITLE=デモ\r\nTEXT=準備ができました\r\nAPPNAME=" + appName + "\r\n"));
        folder.Write(L"readme.txt", "readme");
    }
};

TEST_F(LookupTest, NotInstalledShowsTheNoticeAndKeepsUpdateDisabled) {
    Prepare(id);
    const std::string before = DumpUninstallKeys();
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main) << "no main window";
    EXPECT_EQ(Utf8(Text(Control(main, IDC_STATUS))), "ゲームが見つかりません。「参照...」でゲームのフォルダーを選んでください。");
    EXPECT_FALSE(IsWindowEnabled(Control(main, IDC_UPDATE)));
    PressCloseBox(main);
    EXPECT_EQ(tool.WaitForExit(), 0u);
    EXPECT_EQ(DumpUninstallKeys(), before) << "the absent key was created or something else changed";
}

TEST_F(LookupTest, InstalledInAnyPlaceShowsTheConfiguredTextAndEnablesUpdate) {
    Prepare(id);
    TempFolder game;  // the folder must exist: one that is gone counts as not found
    game.Write(L"unins000.dat", "uninstall log");  // and hold the game: an empty one is as gone
    for (const Place& place : kPlaces) {
        TestKey key(place, id);
        key.Set(kValue, REG_SZ, Utf8(game.Path()) + std::string(1, '\0'));
        ToolProcess tool(folder / L"tamsork.exe", folder.Path());
        HWND main = tool.WaitForMainWindow();
        ASSERT_TRUE(main) << place.name << ": no main window";
        EXPECT_EQ(Utf8(Text(Control(main, IDC_STATUS))), "準備ができました") << place.name;
        EXPECT_TRUE(IsWindowEnabled(Control(main, IDC_UPDATE))) << place.name;
        PressCloseBox(main);
        EXPECT_EQ(tool.WaitForExit(), 0u);
    }
}

TEST_F(LookupTest, AValueOfTheWrongTypeEndsTheStartUpWithTheExceptionBox) {
    Prepare(id);
    TestKey key(kHklm32, id);
    key.Set(kValue, REG_DWORD, std::string("\x2A\0\0\0", 4));
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND box = tool.WaitForMessageBox();
    ASSERT_TRUE(box) << "no message box";
    MessageBoxView view = ReadMessageBox(box);
    EXPECT_EQ(Utf8(view.text), "'Inno Setup: App Path' のデータ型が不正です.");
    EXPECT_EQ(view.caption, L"tamsork");
    EXPECT_EQ(view.buttons, std::vector<int>{IDOK});
    for (HWND w : tool.TopLevelWindows()) EXPECT_NE(ClassName(w), L"TForm1") << "the main window exists";
    PressMessageBoxButton(box, IDOK);
    EXPECT_EQ(tool.WaitForExit(), 0u);
}

}  // namespace
