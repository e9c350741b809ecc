// The player's way forward where the game isn't found as installed: the
// tool started inside a zip, a game folder moved after installing, a game
// without its uninstall entry; "参照..." and the folder picker, driven from
// outside.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "../win32/test_registry.h"
#include "core/manifest.h"
#include "core/sha256.h"
#include "core/staging.h"
#include "../builds_manifest.h"
#include "harness.h"
#include "win32/resource.h"

using namespace tamsork::e2e;
using namespace tamsork::test;

namespace {

const std::string kPickerTitle = "ゲームのインストール先のフォルダーを選んでください";
const std::string kConfigured = "アップデートを押してください";

std::wstring Status(HWND main) { return Text(Control(main, IDC_STATUS)); }

// Every file and folder under folder with its bytes. The run's staging
// folder is left out while it holds nothing but the lock of a tool that is
// still open.
std::map<std::wstring, std::string> Tree(const std::wstring& folder) {
    std::map<std::wstring, std::string> files = Contents(folder);
    const std::wstring staging = Wide(tamsork::kStagingFolder) + L"\\";
    files.erase(staging + Wide(tamsork::kLockFile));
    auto inside = files.upper_bound(staging);
    if (inside == files.end() || inside->first.rfind(staging, 0) != 0) files.erase(staging);
    return files;
}

// What a window and its children show, for the messages of a failing test.
std::string Describe(HWND top) {
    std::string out = "[" + Utf8(ClassName(top)) + "] \"" + Utf8(Text(top)) + "\"\n";
    std::vector<HWND> children;
    EnumChildWindows(
        top,
        [](HWND w, LPARAM p) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    for (HWND c : children)
        out += "  " + std::to_string(GetDlgCtrlID(c)) + " [" + Utf8(ClassName(c)) + "] \"" + Utf8(Text(c)) + "\"" +
               (IsWindowVisible(c) ? "" : " hidden") + (IsWindowEnabled(c) ? "" : " disabled") + "\n";
    return out;
}

// The tool's visible dialog (class #32770) with the caption given, or null.
HWND FindDialog(const ToolProcess& tool, const std::wstring& caption) {
    for (HWND w : tool.TopLevelWindows())
        if (IsWindowVisible(w) && ClassName(w) == L"#32770" && Text(w) == caption) return w;
    return nullptr;
}

// The name box of the folder picker: its visible edit control.
HWND NameBox(HWND picker) {
    std::vector<HWND> children;
    EnumChildWindows(
        picker,
        [](HWND w, LPARAM p) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    for (HWND c : children)
        if (IsWindowVisible(c) && _wcsicmp(ClassName(c).c_str(), L"Edit") == 0) return c;
    return nullptr;
}

class BrowseTest : public testing::Test {
protected:
    TempFolder folder, game;
    std::wstring id = UniqueAppId();

    // The update folder: init.ini listing game.exe, data\a.dat and b.dat
    // (a backup asked for), their new files.
    void Prepare() {
        folder.CopyTool();
        folder.Write(L"init.ini", IniFile("[INIT]\nTITLE=デモゲーム アップデート\nTEXT=" + kConfigured + "\nAPPNAME=" +
                                          Utf8(id) + "\n[FILES]\nNAME1=game.exe\nNAME2=a.dat\nPATH2=data\\\nNAME3=b.dat\n"));
        folder.Write(L"readme.txt", Sjis("デモゲームの更新です。\n"));
        folder.Write(L"game.exe", "new exe");
        folder.Write(L"a.dat", "new a");
        folder.Write(L"b.dat", "new b");
    }
    // The installed game in game\<sub>.
    std::wstring Install(const std::wstring& sub) {
        game.Write(sub + L"\\game.exe", "old exe");
        game.Write(sub + L"\\data\\a.dat", "old a");
        game.Write(sub + L"\\b.dat", "old b");
        game.Write(sub + L"\\unins000.dat", "uninstall log");
        return game / sub;
    }

    // The window of a game that isn't found: "参照..." enabled beside the
    // buttons, Update disabled.
    HWND WaitForNotFound(ToolProcess& tool, const std::string& status) {
        HWND main = tool.WaitForMainWindow();
        if (!main) {
            ADD_FAILURE() << "no main window";
            return nullptr;
        }
        HWND browse = Control(main, IDC_BROWSE);
        EXPECT_TRUE(browse && IsWindowVisible(browse) && IsWindowEnabled(browse)) << Describe(main);
        EXPECT_EQ(Utf8(Text(browse)), "参照...");
        EXPECT_FALSE(IsWindowEnabled(Control(main, IDC_UPDATE))) << Describe(main);
        EXPECT_EQ(Utf8(Status(main)), status);
        return main;
    }

    // Presses "参照...", types path into the picker's name box (with a
    // picture of the picker first when asked) and presses its OK. Returns
    // false (having failed the test) when the picker isn't there as it
    // should be.
    bool Pick(ToolProcess& tool, HWND main, const std::wstring& path, bool screenshot = false) {
        Click(Control(main, IDC_BROWSE));
        HWND picker = nullptr;
        if (!WaitUntil([&] { return (picker = FindDialog(tool, Wide(kPickerTitle))) != nullptr; })) {
            std::string windows;
            for (HWND w : tool.TopLevelWindows()) windows += Describe(w);
            ADD_FAILURE() << "no folder picker; the tool's windows:\n" << windows;
            return false;
        }
        EXPECT_FALSE(IsWindowEnabled(main)) << "the picker is not modal";
        HWND name = nullptr;
        if (!WaitUntil([&] { return (name = NameBox(picker)) != nullptr; })) {
            ADD_FAILURE() << "no name box in the picker:\n" << Describe(picker);
            return false;
        }
        if (screenshot) {
            EXPECT_TRUE(SaveScreenshot(ArtifactsFolder() + L"\\browse-picker" + DpiSuffix() + L".png"));
        }
        SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
        Click(Control(picker, IDOK));
        if (!WaitUntil([&] { return !IsWindow(picker) || !IsWindowVisible(picker); })) {
            ADD_FAILURE() << "the picker stays open:\n" << Describe(picker);
            return false;
        }
        return true;
    }

    // After a folder was taken: the configured text, Update enabled, no
    // "参照..."; the update completes in folder.
    void ExpectTakenAndUpdate(ToolProcess& tool, HWND main, const std::wstring& installed) {
        ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(Control(main, IDC_UPDATE)) != FALSE; }))
            << Describe(main) << Utf8(Status(main));
        EXPECT_EQ(Utf8(Status(main)), kConfigured);
        // Still there, to pick another folder.
        EXPECT_TRUE(IsWindowVisible(Control(main, IDC_BROWSE)));
        Click(Control(main, IDC_UPDATE));
        ASSERT_TRUE(WaitUntil([&] { return Utf8(Status(main)) == "完了しました。"; }))
            << Utf8(Status(main)) << (tool.FindWindowOfClass(L"#32770") ? Describe(tool.FindWindowOfClass(L"#32770")) : "");
        std::map<std::wstring, std::string> expected = {
            {L"game.exe", "new exe"}, {L"data\\", ""}, {L"data\\a.dat", "new a"},
            {L"b.dat", "new b"},      {L"unins000.dat", "uninstall log"},
        };
        // The kept originals go after the player is told.
        EXPECT_TRUE(WaitUntil([&] { return Tree(installed) == expected; })) << Listing(installed);
        Click(Control(main, IDC_EXIT));
        EXPECT_EQ(tool.WaitForExit(), 0u);
    }
};

TEST(StartedInsideZip, TheBoxSaysToExtractAndTheToolEnds) {
    // As Explorer leaves it: %TEMP%\Temp1_<zip>\<folder in the zip>\, the
    // exe alone, or with the readme that another viewer copied too.
    for (bool withReadme : {false, true}) {
        SCOPED_TRACE(withReadme ? "with readme.txt" : "alone");
        TempFolder temp;
        wchar_t tempPath[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH, tempPath);
        ASSERT_EQ(_wcsnicmp(temp.Path().c_str(), tempPath, wcslen(tempPath)), 0) << "the folder is not in %TEMP%";
        const std::wstring exe = temp.CopyTool(L"Temp1_x.zip\\sub\\tamsork.exe");
        if (withReadme) temp.Write(L"Temp1_x.zip\\sub\\readme.txt", Sjis("まず zip を展開してください。\n"));
        ToolProcess tool(exe, temp / L"Temp1_x.zip\\sub");
        HWND box = tool.WaitForMessageBox();
        ASSERT_TRUE(box) << "no box";
        MessageBoxView view = ReadMessageBox(box);
        EXPECT_EQ(Utf8(view.caption), "tamsork");
        EXPECT_EQ(Utf8(view.text),
                  "tamsork.exe が zip ファイルの中から直接起動されました。このままではアップデートできません。\n\n"
                  "zip ファイルを右クリックして「すべて展開」を選び、中身をすべて展開してください。"
                  "展開してできたフォルダーの中の tamsork.exe を起動すると、アップデートできます。");
        EXPECT_EQ(view.buttons, std::vector<int>{IDOK});
        EXPECT_TRUE(view.hasIcon);
        for (HWND w : tool.TopLevelWindows()) EXPECT_NE(ClassName(w), L"TForm1") << "the main window exists";
        if (!withReadme) {
            EXPECT_TRUE(SaveScreenshot(ArtifactsFolder() + L"\\started-inside-zip.png"));
        }
        PressMessageBoxButton(box, IDOK);
        EXPECT_EQ(tool.WaitForExit(), 0u);
    }
}

// tamsork.exe copied alone to the desktop (outside the temporary folder,
// with a readme beside it or not): the box says to extract the whole zip
// into one folder and start it there, and the tool ends.
TEST(StartedAlone, TheBoxSaysToExtractTheWholeZipIntoOneFolder) {
    wchar_t profile[MAX_PATH] = {};
    ASSERT_GT(GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH), 0u);
    const std::wstring desktop = std::wstring(profile) + L"\\Desktop";
    CreateDirectoryW(desktop.c_str(), nullptr);
    const std::wstring alone = desktop + L"\\tamsork-alone-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(alone.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    const std::wstring exe = alone + L"\\tamsork.exe";
    ASSERT_TRUE(CopyFileW(ToolExe().c_str(), exe.c_str(), FALSE));
    for (bool withReadme : {false, true}) {
        SCOPED_TRACE(withReadme ? "with readme.txt" : "alone");
        if (withReadme) {
            HANDLE f = CreateFileW((alone + L"\\readme.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            ASSERT_NE(f, INVALID_HANDLE_VALUE);
            CloseHandle(f);
        }
        ToolProcess tool(exe, alone);
        HWND box = tool.WaitForMessageBox();
        ASSERT_TRUE(box) << tool.Showing();
        MessageBoxView view = ReadMessageBox(box);
        EXPECT_EQ(Utf8(view.caption), "tamsork");
        EXPECT_EQ(Utf8(view.text),
                  "tamsork.exe と同じフォルダーに、アップデートのファイル（init.ini など）がありません。"
                  "tamsork.exe だけをコピーしたり移動したりしても、アップデートはできません。\n\n"
                  "ダウンロードした zip ファイルの中身をすべて一つのフォルダーに展開し、"
                  "そのフォルダーの中の tamsork.exe を起動してください。");
        EXPECT_EQ(view.buttons, std::vector<int>{IDOK});
        for (HWND w : tool.TopLevelWindows()) EXPECT_NE(ClassName(w), L"TForm1") << "the main window exists";
        if (!withReadme) {
            EXPECT_TRUE(SaveScreenshot(ArtifactsFolder() + L"\\started-alone.png"));
        }
        PressMessageBoxButton(box, IDOK);
        EXPECT_EQ(tool.WaitForExit(), 0u);
    }
    DeleteFileW((alone + L"\\readme.txt").c_str());
    DeleteFileW(exe.c_str());
    RemoveDirectoryW(alone.c_str());
}

TEST_F(BrowseTest, AMovedGameIsPickedAndUpdatedWhereItIsNow) {
    Prepare();
    const std::wstring moved = Install(L"moved");
    InnoSetupEntry entry(id, game / L"old\\place");  // gone since
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, entry.KeyPath().c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &key),
              ERROR_SUCCESS);
    auto value = [&] {
        wchar_t data[1024] = {};
        DWORD size = sizeof data - sizeof(wchar_t);
        RegQueryValueExW(key, L"Inno Setup: App Path", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
        return std::wstring(data);
    };
    const std::wstring before = value();
    const std::string keysBefore = DumpUninstallKeys();

    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = WaitForNotFound(tool, "ゲームのフォルダーが移動されたようです。「参照...」で選んでください。");
    ASSERT_TRUE(main);
    ASSERT_TRUE(Pick(tool, main, moved, true));
    ExpectTakenAndUpdate(tool, main, moved);
    EXPECT_EQ(value(), before);
    EXPECT_EQ(DumpUninstallKeys(), keysBefore);
    EXPECT_FALSE(game.Exists(L"old"));
    RegCloseKey(key);
}

TEST_F(BrowseTest, AGameWithoutItsUninstallEntryIsPickedAndNoKeyIsMade) {
    Prepare();
    const std::wstring installed = Install(L"copied back");
    const std::string keysBefore = DumpUninstallKeys();
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = WaitForNotFound(tool, "ゲームが見つかりません。「参照...」でゲームのフォルダーを選んでください。");
    ASSERT_TRUE(main);
    ASSERT_TRUE(Pick(tool, main, installed));
    ExpectTakenAndUpdate(tool, main, installed);
    EXPECT_EQ(DumpUninstallKeys(), keysBefore) << "a key was created or changed";
}

TEST_F(BrowseTest, AFolderThatIsNotTheGamesGetsTheBoxAndChangesNothing) {
    Prepare();
    const std::wstring installed = Install(L"the game");
    // Another game's folder: its own unins000.dat and a b.dat, but not the
    // files of this update at their places.
    game.Write(L"other\\b.dat", "another game's b");
    game.Write(L"other\\unins000.dat", "another uninstall log");
    game.Write(L"other\\a.dat", "not in data\\");
    const std::map<std::wstring, std::string> other = Tree(game / L"other");
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = WaitForNotFound(tool, "ゲームが見つかりません。「参照...」でゲームのフォルダーを選んでください。");
    ASSERT_TRUE(main);
    ASSERT_TRUE(Pick(tool, main, game / L"other"));
    HWND box = tool.WaitForMessageBox();
    ASSERT_TRUE(box) << Describe(main);
    MessageBoxView view = ReadMessageBox(box);
    EXPECT_EQ(Utf8(view.caption), "tamsork");
    EXPECT_EQ(Utf8(view.text), "このフォルダーはゲームのインストール先ではないようです。\n" + Utf8(game / L"other") +
                                   "\nアップデートするファイル 3 個のうち、このフォルダーにあるのは 1 個です。"
                                   "ゲームの実行ファイルがあるフォルダーを選び直してください。");
    EXPECT_EQ(view.buttons, std::vector<int>{IDOK});
    EXPECT_TRUE(SaveScreenshot(ArtifactsFolder() + L"\\browse-refused" + DpiSuffix() + L".png"));
    PressMessageBoxButton(box, IDOK);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(main) != FALSE; }));
    Sync(main);
    EXPECT_FALSE(IsWindowEnabled(Control(main, IDC_UPDATE)));
    EXPECT_TRUE(IsWindowVisible(Control(main, IDC_BROWSE)));
    EXPECT_EQ(Utf8(Status(main)), "ゲームが見つかりません。「参照...」でゲームのフォルダーを選んでください。");
    EXPECT_EQ(Tree(game / L"other"), other);

    // The player can choose again, and then the right one is taken.
    ASSERT_TRUE(Pick(tool, main, installed));
    ExpectTakenAndUpdate(tool, main, installed);
    EXPECT_EQ(Tree(game / L"other"), other);
}

// An update laid out as tamsork-make lays it out (the new files under
// game\, FROMk, a manifest of the old build) and a game without its
// uninstall entry: the update's own game folder is refused with words that
// say what to pick, the install is taken and updated. Once with the
// manifest, once judged by the file list alone.
TEST_F(BrowseTest, AMakerMadeUpdateTakesTheInstallAndRefusesItsOwnGameFolder) {
    using tamsork::test::Build;
    const Build old = {{"game.exe", "exe 1.0"}, {"data\\a.dat", "a 1.0"}, {"data\\same.dat", "same"},
                       {"unins000.dat", "uninstall log"}};
    const Build fresh = {{"game.exe", "exe 1.1"}, {"data\\a.dat", "a 1.1"}, {"data\\same.dat", "same"},
                         {"data\\new\\c.dat", "c 1.1"}};
    for (bool withManifest : {true, false}) {
        SCOPED_TRACE(withManifest ? "with a manifest" : "without a manifest");
        TempFolder update, installed;
        const tamsork::test::BuildsUpdate between =
            tamsork::test::UpdateBetweenBuilds("1.1", {"data\\", "data\\new\\"}, {{"1.0", old}}, fresh);
        std::string ini = "[INIT]\nTITLE=t\nTEXT=" + kConfigured + "\nAPPNAME=" + Utf8(id) + "\n" +
                          (withManifest ? "MANIFEST=manifest.txt\n" : "") + "[FILES]\n";
        int k = 0;
        for (const std::string& path : between.shipped) {
            const std::string& bytes = fresh.at(path);
            const size_t slash = path.rfind('\\');
            const std::string n = std::to_string(++k);
            ini += "NAME" + n + "=" + path.substr(slash == std::string::npos ? 0 : slash + 1) + "\n";
            if (slash != std::string::npos) ini += "PATH" + n + "=" + path.substr(0, slash + 1) + "\nNEWFOLDER" + n + "=1\n";
            ini += "FROM" + n + "=game\\" + path + "\n";
            update.Write(Wide("game\\" + path), bytes);
        }
        update.CopyTool();
        update.Write(L"init.ini", IniFile(ini));
        update.Write(L"readme.txt", Sjis("1.1 へのアップデートです。\n"));
        if (withManifest) update.Write(L"manifest.txt", tamsork::ManifestText(between.manifest));
        for (const auto& [path, bytes] : old) installed.Write(Wide(path), bytes);

        ToolProcess tool(update / L"tamsork.exe", update.Path());
        HWND main = WaitForNotFound(tool, "ゲームが見つかりません。「参照...」でゲームのフォルダーを選んでください。");
        ASSERT_TRUE(main);
        ASSERT_TRUE(Pick(tool, main, update / L"game"));
        HWND box = tool.WaitForMessageBox();
        ASSERT_TRUE(box) << Describe(main);
        const std::string text = Utf8(ReadMessageBox(box).text);
        EXPECT_EQ(text, "このフォルダーはゲームのインストール先ではないようです。\n" + Utf8(update / L"game") +
                            "\nここはアップデートのフォルダー（tamsork.exe のあるフォルダー）か、その中のフォルダーです。"
                            "アップデートのフォルダーの外にある、ゲームをインストールしたフォルダー（ゲームの実行ファイルがあるフォルダー）を"
                            "選んでください。");
        if (withManifest) {
            EXPECT_TRUE(SaveScreenshot(ArtifactsFolder() + L"\\browse-update-folder" + DpiSuffix() + L".png"));
        }
        PressMessageBoxButton(box, IDOK);
        ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(main) != FALSE; }));
        EXPECT_FALSE(IsWindowEnabled(Control(main, IDC_UPDATE)));
        EXPECT_TRUE(IsWindowVisible(Control(main, IDC_BROWSE)));

        ASSERT_TRUE(Pick(tool, main, installed.Path()));
        ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(Control(main, IDC_UPDATE)) != FALSE; }))
            << Describe(main) << (tool.FindWindowOfClass(L"#32770") ? Describe(tool.FindWindowOfClass(L"#32770")) : "");
        EXPECT_EQ(Utf8(Status(main)), kConfigured);
        Click(Control(main, IDC_UPDATE));
        ASSERT_TRUE(WaitUntil([&] { return Utf8(Status(main)) == "完了しました。"; }))
            << Utf8(Status(main)) << (tool.FindWindowOfClass(L"#32770") ? Describe(tool.FindWindowOfClass(L"#32770")) : "");
        std::map<std::wstring, std::string> expected;
        for (const auto& [path, bytes] : fresh) expected[Wide(path)] = bytes;
        expected[L"data\\"] = "";
        expected[L"data\\new\\"] = "";
        expected[L"unins000.dat"] = "uninstall log";
        EXPECT_TRUE(WaitUntil([&] { return Tree(installed.Path()) == expected; })) << Listing(installed.Path());
        Click(Control(main, IDC_EXIT));
        EXPECT_EQ(tool.WaitForExit(), 0u);
    }
}

// The window with "参照...": laid out by the window's rule (the layout's
// pixels scaled by the font's text height / 12), and its picture.
TEST_F(BrowseTest, TheWindowWithBrowseIsLaidOutAsTheOthers) {
    Prepare();
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = WaitForNotFound(tool, "ゲームが見つかりません。「参照...」でゲームのフォルダーを選んでください。");
    ASSERT_TRUE(main);
    HWND update = Control(main, IDC_UPDATE), browse = Control(main, IDC_BROWSE), exit = Control(main, IDC_EXIT);
    EXPECT_EQ(GetParent(browse), Control(main, IDC_BOTTOM_PANEL));
    RECT u = RectInParent(update), b = RectInParent(browse), e = RectInParent(exit);
    // Beside Update, the size of Exit, on their line, between them.
    EXPECT_EQ(b.top, u.top);
    EXPECT_EQ(b.bottom - b.top, e.bottom - e.top);
    EXPECT_EQ(b.right - b.left, e.right - e.left);
    EXPECT_EQ(b.left - u.right, u.left) << "the gap beside Update is the panel's margin";
    EXPECT_LT(b.right, e.left);
    // Tab goes Update (disabled: skipped), 参照..., 終了.
    EXPECT_EQ(Focus(main), browse);
    PressTab(main);
    EXPECT_EQ(Focus(main), exit);
    PressTab(main, true);
    EXPECT_EQ(Focus(main), browse);
    // The status line is one line, wholly inside the panel.
    RECT status = RectInParent(Control(main, IDC_STATUS));
    EXPECT_LE(status.right, ClientSize(Control(main, IDC_BOTTOM_PANEL)).cx);

    RECT window;
    GetWindowRect(main, &window);
    EXPECT_TRUE(SaveScreenshot(ArtifactsFolder() + L"\\browse" + DpiSuffix() + L".png", &window));
    std::cout << "screen " << ScreenDpi() << " DPI; 参照... at " << b.left << "," << b.top << " size "
              << b.right - b.left << "x" << b.bottom - b.top << "\n";
    Click(exit);
    EXPECT_EQ(tool.WaitForExit(), 0u);
}

// A full disk is one line naming the drive and the space the update needs
// there, after the install folder: on a 1 MiB tmpfs that small-disk.sh mounts.
TEST_F(BrowseTest, AFullDiskNamesTheDriveAndTheSpaceNeededThere) {
    if (std::getenv("TAMSORK_SMALL_DISK_REFUSED")) GTEST_SKIP() << "mounting a 1 MiB tmpfs was refused on this machine";
    const char* unixFolder = std::getenv("TAMSORK_SMALL_DISK");
    if (!unixFolder || !*unixFolder) GTEST_SKIP() << "run by small-disk.sh (ctest e2e_tests.disk_full)";
    const std::wstring installed = FromUnixPath(unixFolder);
    Prepare();
    std::string big(3u << 20, 'n');
    folder.Write(L"b.dat", big);  // 3 MiB for a disk of 1 MiB
    ASSERT_TRUE(CreateDirectoryW((installed + L"\\data").c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    for (const auto& [name, bytes] : std::map<std::wstring, std::string>{
             {L"game.exe", "old exe"}, {L"data\\a.dat", "old a"}, {L"b.dat", "old b"}}) {
        HANDLE f = CreateFileW((installed + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        DWORD n = 0;
        WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
        CloseHandle(f);
    }
    const std::map<std::wstring, std::string> before = Tree(installed);
    InnoSetupEntry entry(id, installed);
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main);
    Click(Control(main, IDC_UPDATE));
    HWND box = tool.WaitForMessageBox();
    ASSERT_TRUE(box) << Describe(main);
    const std::wstring text = ReadMessageBox(box).text;
    std::vector<std::string> lines;
    for (size_t at = 0, next; at <= text.size(); at = next + 1) {
        next = text.find(L'\n', at);
        if (next == std::wstring::npos) next = text.size();
        lines.push_back(Utf8(text.substr(at, (next > at && text[next - 1] == L'\r' ? next - 1 : next) - at)));
    }
    ASSERT_EQ(lines.size(), 4u) << Utf8(text);
    EXPECT_EQ(lines[0], "次のファイルをアップデートできませんでした。");
    EXPECT_EQ(lines[1], "インストール先: " + Utf8(installed));
    // The drive as Windows names the volume, then 3 MB (the new b.dat and
    // the two small files), not a file's name.
    // Wine knows the tmpfs as a volume of its own, mounted at the folder:
    // named as the install folder spells it.
    EXPECT_EQ(lines[2].rfind("ドライブ " + Utf8(installed) + "\\ ", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find(" の空き容量が足りません。このアップデートには、このドライブに 4 MB の空きが必要です。あと "),
              std::string::npos)
        << lines[2];
    EXPECT_EQ(lines[2].find("b.dat"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3], "ファイルは何も変更されていません。");
    std::cout << lines[2] << "\n";
    PressMessageBoxButton(box, IDOK);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(main) != FALSE; }));
    EXPECT_EQ(Tree(installed), before);
    Click(Control(main, IDC_EXIT));
    EXPECT_EQ(tool.WaitForExit(), 0u);
}

// Elevated, an install that only HKCU names decides where the tool writes
// only when its folder is one the player could write anyway; a folder only
// an administrator may write counts as not found. The folder comes from
// readonly-folder.sh.
TEST(ElevatedLookup, AnEntryOnlyInHkcuForAFolderThePlayerCantWriteCountsAsNotFound) {
    const char* unixFolder = std::getenv("TAMSORK_E2E_READONLY_FOLDER");
    if (!unixFolder || !*unixFolder) GTEST_SKIP() << "run by readonly-folder.sh (ctest e2e_tests.user_only_entry)";
    const std::wstring readOnly = FromUnixPath(unixFolder);
    TempFolder folder, writable;
    writable.Write(L"unins000.dat", "uninstall log");  // an installed game, not an empty folder
    const std::string id = Utf8(UniqueAppId());
    folder.CopyTool();
    folder.Write(L"init.ini", IniFile("[INIT]\nTITLE=t\nTEXT=" + kConfigured + "\nAPPNAME=" + id + "\n"));
    folder.Write(L"readme.txt", "readme");
    struct Row {
        const Place& place;
        std::wstring install;
        bool found;
    } rows[] = {
        {kHkcu, readOnly, false},
        {kHkcu, writable.Path(), true},
        {kHklm32, readOnly, true},  // HKLM: only an administrator could have written it
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.place.name) + " " + Utf8(r.install));
        TestKey key(r.place, id);
        key.Set("Inno Setup: App Path", REG_SZ, Utf8(r.install) + std::string(1, '\0'));
        ToolProcess tool(folder / L"tamsork.exe", folder.Path());
        HWND main = tool.WaitForMainWindow();
        ASSERT_TRUE(main);
        // The rule is the elevated tool's: under Wine, as under UAC, the
        // tool asks for highestAvailable and gets the full token.
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, tool.Id());
        HANDLE token = nullptr;
        TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
        DWORD size = 0;
        ASSERT_TRUE(process && OpenProcessToken(process, TOKEN_QUERY, &token));
        GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size);
        CloseHandle(token);
        CloseHandle(process);
        EXPECT_EQ(type, TokenElevationTypeFull);
        EXPECT_EQ(IsWindowEnabled(Control(main, IDC_UPDATE)) != FALSE, r.found) << Describe(main);
        EXPECT_EQ(IsWindowVisible(Control(main, IDC_BROWSE)) != FALSE, !r.found) << Describe(main);
        EXPECT_EQ(Utf8(Status(main)),
                  r.found ? kConfigured : "ゲームが見つかりません。「参照...」でゲームのフォルダーを選んでください。");
        PressCloseBox(main);
        EXPECT_EQ(tool.WaitForExit(), 0u);
    }
}

}  // namespace
