// The demo's walk-through on a display nobody watches: starts tamsork in the
// demo's update folder, presses アップデート, answers the backup question with
// はい, waits for the end of the run and closes the window, saving a picture
// of each step next to the demo. The demo script then checks the game files.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "harness.h"
#include "win32/resource.h"

using namespace tamsork::e2e;

namespace {

std::wstring Env(const wchar_t* name) {
    const wchar_t* v = _wgetenv(name);
    return v ? v : L"";
}

std::wstring Status(HWND main) { return Text(Control(main, IDC_STATUS)); }

}  // namespace

TEST(Demo, UpdatesTheGameWithABackupTaken) {
    const std::wstring update = Env(L"DEMO_UPDATE_FOLDER");
    const std::wstring pictures = Env(L"DEMO_PICTURES_FOLDER");
    ASSERT_FALSE(update.empty()) << "DEMO_UPDATE_FOLDER is not set";

    ToolProcess tool(update + L"\\tamsork.exe", update);
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main) << "the window did not come up";
    Sleep(1000);
    SaveScreenshot(pictures + L"\\screenshot.png");
    printf("demo: the window shows \"%s\"\n", Utf8(Status(main)).c_str());

    HWND update_button = Control(main, IDC_UPDATE);
    ASSERT_TRUE(IsWindowEnabled(update_button)) << "the game was not found";
    Click(update_button);

    HWND box = tool.WaitForMessageBox();
    ASSERT_TRUE(box) << "no backup question";
    Sleep(500);
    SaveScreenshot(pictures + L"\\backup-question.png");
    printf("demo: asked \"%s\", answering はい\n", Utf8(ReadMessageBox(box).text).c_str());
    PressMessageBoxButton(box, IDYES);

    ASSERT_TRUE(WaitUntil([&] { return Utf8(Status(main)) == "完了しました。"; }, 60000)) << Utf8(Status(main));
    Sleep(500);
    SaveScreenshot(pictures + L"\\done.png");
    printf("demo: the window shows \"%s\"\n", Utf8(Status(main)).c_str());
    PressCloseBox(main);
    EXPECT_EQ(tool.WaitForExit(), 0u);
}
