// No library planted in the update folder gets into the tool: the update
// folder is often Downloads, and the tool runs elevated.
//
// Each library that the tool (through the system) loads after it started
// gets a stand-in in the tool's folder that leaves a mark when loaded, and
// Wine is told to prefer a library found on the search path to its own
// (as WINEDLLOVERRIDES name=n,b says), as Windows treats a library outside its list
// of known ones. The libraries resolved when the executable itself is
// loaded (kernel32, user32, gdi32, advapi32, comctl32, msvcrt and what they
// import) are not planted: Wine finds those before the tool runs at all.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "harness.h"
#include "win32/resource.h"

using namespace tamsork::e2e;

namespace {

// What tamsork loads after start-up under Wine (WINEDEBUG=+loaddll): the
// theme library of the common controls, COM (through the input method and
// the theme library) and the drawing helpers; and on demand the Restart
// Manager, which names the program holding a file.
const std::vector<std::wstring> kLoadedLater = {L"uxtheme", L"ole32", L"combase", L"rpcrt4", L"msimg32",
                                                L"rstrtmgr"};

std::wstring PlantedLibrary() { return FromUnixPath(PLANTED_LIBRARY_PATH); }
std::wstring BareLoader() { return FromUnixPath(BARE_LOADER_PATH); }

// For the processes of the program named exe started while it lives, the
// libraries given are looked up on the search path first (Wine's
// HKCU\Software\Wine\AppDefaults\<exe>\DllOverrides, as WINEDLLOVERRIDES
// name=n,b would say; the environment of a process that Wine starts from
// another does not carry WINEDLLOVERRIDES over).
class NativeFirst {
public:
    NativeFirst(const std::wstring& exe, const std::vector<std::wstring>& names)
        : key_(L"Software\\Wine\\AppDefaults\\" + exe) {
        HKEY key;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (key_ + L"\\DllOverrides").c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        for (const std::wstring& name : names) {
            static const wchar_t kOrder[] = L"native,builtin";
            EXPECT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(kOrder), sizeof kOrder),
                      ERROR_SUCCESS);
        }
        RegCloseKey(key);
    }
    ~NativeFirst() { RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str()); }
    NativeFirst(const NativeFirst&) = delete;
    NativeFirst& operator=(const NativeFirst&) = delete;

private:
    std::wstring key_;
};

class PlantedLibraryTest : public testing::Test {
protected:
    TempFolder folder, game;
    std::wstring id = UniqueAppId();

    void Plant() {
        for (const std::wstring& name : kLoadedLater)
            ASSERT_TRUE(CopyFileW(PlantedLibrary().c_str(), (folder / (name + L".dll")).c_str(), FALSE))
                << Utf8(name);
    }
    // The planted libraries that some process loaded.
    std::vector<std::wstring> Marks() const {
        std::vector<std::wstring> loaded;
        for (const std::wstring& name : kLoadedLater)
            if (folder.Exists(name + L".dll.loaded")) loaded.push_back(name);
        return loaded;
    }
};

TEST_F(PlantedLibraryTest, TheToolLoadsNoneThroughAStartAnUpdateAndTheEnd) {
    InnoSetupEntry entry(id, game.Path());
    game.Write(L"a.dat", "old a");
    folder.Write(L"a.dat", "new a");
    folder.CopyTool();
    folder.Write(L"init.ini", IniFile("[INIT]\nTITLE=デモゲーム アップデート\nTEXT=アップデートを押してください\nAPPNAME=" +
                                      Utf8(id) + "\n[FILES]\nNAME1=a.dat\nBACKUP1=1\n"));
    folder.Write(L"readme.txt", Sjis("デモゲームの更新です。\r\n"));
    Plant();
    NativeFirst overrides(L"tamsork.exe", kLoadedLater);

    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main) << "the tool did not start with the libraries planted";
    Click(Control(main, IDC_UPDATE));
    HWND box = tool.WaitForMessageBox();  // the backup question
    ASSERT_TRUE(box);
    PressMessageBoxButton(box, IDYES);
    ASSERT_TRUE(WaitUntil([&] { return Utf8(Text(Control(main, IDC_STATUS))) == "完了しました。"; }));
    EXPECT_EQ(game.Read(L"a.dat"), "new a");
    EXPECT_EQ(game.Read(L"backup.a.dat"), "old a");
    Click(Control(main, IDC_EXIT));
    EXPECT_EQ(tool.WaitForExit(), 0u);

    EXPECT_EQ(Marks(), std::vector<std::wstring>{});
}

// A file held by another program: the check asks the Restart Manager who
// holds it, loaded on demand, and still from the system folder.
TEST_F(PlantedLibraryTest, TheToolLoadsNoneWhenItAsksWhoHoldsAFile) {
    InnoSetupEntry entry(id, game.Path());
    game.Write(L"a.dat", "old a");
    folder.Write(L"a.dat", "new a");
    folder.CopyTool();
    folder.Write(L"init.ini", IniFile("[INIT]\nAPPNAME=" + Utf8(id) + "\n[FILES]\nNAME1=a.dat\n"));
    folder.Write(L"readme.txt", Sjis("デモゲームの更新です。\r\n"));
    Plant();
    NativeFirst overrides(L"tamsork.exe", kLoadedLater);

    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main);
    {
        LockedFile running(game / L"a.dat");
        ASSERT_TRUE(running.Locked());
        Click(Control(main, IDC_UPDATE));
        HWND box = tool.WaitForMessageBox();
        ASSERT_TRUE(box);
        EXPECT_NE(Utf8(ReadMessageBox(box).text).find("ほかのプログラムが使用中です。"), std::string::npos);
        PressMessageBoxButton(box, IDOK);
    }
    EXPECT_EQ(game.Read(L"a.dat"), "old a");
    ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(main) && IsWindowEnabled(Control(main, IDC_EXIT)); }));
    Click(Control(main, IDC_EXIT));
    EXPECT_EQ(tool.WaitForExit(), 0u);

    EXPECT_EQ(Marks(), std::vector<std::wstring>{});
}

// The same stand-ins, the same overrides, a program that loads them by bare
// name: each is loaded from the folder. Without this, no mark above would
// prove nothing.
TEST_F(PlantedLibraryTest, AProgramWithoutTheRestrictionLoadsEveryOne) {
    Plant();
    const std::wstring loader = folder / L"bare_loader.exe";
    ASSERT_TRUE(CopyFileW(BareLoader().c_str(), loader.c_str(), FALSE));
    NativeFirst overrides(L"bare_loader.exe", kLoadedLater);
    std::wstring command = L"\"" + loader + L"\"";
    for (const std::wstring& name : kLoadedLater) command += L" " + name + L".dll";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    ASSERT_TRUE(CreateProcessW(loader.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               folder.Path().c_str(), &startup, &info));
    ASSERT_EQ(WaitForSingleObject(info.hProcess, kExitTimeout), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);

    EXPECT_EQ(code, 0u) << "libraries that failed to load";
    EXPECT_EQ(Marks(), kLoadedLater);
}

}  // namespace
